/*
 * Pure size arithmetic: one function fits a proposed area to the scene's proportions, the other
 * caps a zoomed size to the screen.
 */
#include "platform/desktop/window_sizing.h"

#include <algorithm>
#include <cmath>

namespace mokel::platform::desktop {

ClientSize snapped_client_size(int32_t cw, int32_t ch, int32_t scene_w, int32_t scene_h) {
  if (scene_w < 1 || scene_h < 1) return {cw, ch};
  const double mean = (static_cast<double>(ch) / scene_h + static_cast<double>(cw) / scene_w) / 2;
  // 1000 x 700 for a 640 x 480 scene: mean 1.51, rounded to 24/16, giving 960 x 720.
  const double scale = std::max(std::nearbyint(mean * 16.0), 1.0) / 16.0;
  return {static_cast<int32_t>(scene_w * scale + 0.01), static_cast<int32_t>(scene_h * scale + 0.01)};
}

ClientSize first_client_size(int32_t client_w, int32_t client_h, int32_t zoom, int32_t screen_w, int32_t screen_h) {
  zoom = std::max(zoom, 1);
  // Widened first, so a large zoom cannot overflow 32 bits.
  const int64_t w = int64_t{client_w} * zoom, h = int64_t{client_h} * zoom;
  // std::clamp needs low <= high, hence the inner max for a screen size below 1.
  return {static_cast<int32_t>(std::clamp<int64_t>(w, 1, std::max(screen_w, 1))),
          static_cast<int32_t>(std::clamp<int64_t>(h, 1, std::max(screen_h, 1)))};
}

}  // namespace mokel::platform::desktop
