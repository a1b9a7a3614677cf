// Placing windows: centring one over another or over the desktop's work area.
#pragma once

#include <cstdint>
#include <optional>

namespace mokel {

// Centres `window` over the window `over`, or over the work area when there is none; keeps
// its size. Divisions truncate toward zero, as the original placement did.
void center_window(int32_t window, std::optional<int32_t> over);

}  // namespace mokel
