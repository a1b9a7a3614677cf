// Placing windows: centring one over another or over the desktop's work area.
#pragma once

#include <cstdint>
#include <optional>

namespace mokel {

// Centres `window` over the window `over`, or over the work area when there is none; keeps
// its size. The centre of `over` and half the window's size are each divided truncating
// toward zero, which fixes where an odd pixel goes (the tests hold the positions).
void center_window(int32_t window, std::optional<int32_t> over);

}  // namespace mokel
