// The main window's own icon, as the bytes of a 32 x 32, 256-colour .ICO file made in memory
// (the display part makes every icon from such bytes).
#pragma once

#include <cstdint>
#include <vector>

namespace mokel::platform::desktop {

inline constexpr int32_t kWindowIcoSize = 2238;

std::vector<uint8_t> window_icon_ico();

}  // namespace mokel::platform::desktop
