// A rectangle in pixels, shared by the display and the window items.
#pragma once

#include <cstdint>

namespace mokel::platform {

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

}  // namespace mokel::platform
