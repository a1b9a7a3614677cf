// Sizes of the main window's display area: proportions of the scene kept and a scale that is
// a multiple of 1/16, so that every scene pixel covers whole screen pixels.
#pragma once

#include <cstdint>

namespace mokel::platform::desktop {

struct ClientSize {
  int32_t w = 0, h = 0;
  bool operator==(const ClientSize&) const = default;
};

// The display area a resize by the user settles on, for a proposed cw x ch and a scene of
// scene_w x scene_h pixels: the scale is the mean of the two quotients rounded to 1/16 (at
// least 1/16), and the area is the scene at that scale.
ClientSize snapped_client_size(int32_t cw, int32_t ch, int32_t scene_w, int32_t scene_h);

// The first display area: the client size the runtime asks for at `zoom`, limited to the
// space the screen has.
ClientSize first_client_size(int32_t client_w, int32_t client_h, int32_t zoom, int32_t screen_w, int32_t screen_h);

}  // namespace mokel::platform::desktop
