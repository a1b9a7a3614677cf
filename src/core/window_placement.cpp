/*
 * Reads two rectangles from the display, derives the top-left corner that makes their centres meet
 * and moves the window there.
 */
#include "core/window_placement.h"

#include "platform/display.h"

namespace mokel {

void center_window(int32_t window, std::optional<int32_t> over) {
  platform::Display& os = platform::display();
  const platform::Rect ref = over ? os.window_rect(*over) : os.work_area();
  const platform::Rect own = os.window_rect(window);
  const int32_t width = own.right - own.left, height = own.bottom - own.top;
  // Edges 0 and 1025, width 301: 512 - 150 = 362.
  const int32_t left = (ref.left + ref.right) / 2 - width / 2;
  const int32_t top = (ref.top + ref.bottom) / 2 - height / 2;
  os.move_window(window, left, top);
}

}  // namespace mokel
