// The graphics side of assignments: what a sprite property command does to its slot.
//
// The engine compiles the sprite property commands (sprite_x 250, sprite_y 251,
// sprite_direction 252, sprite_visible 254, sprite_phase 636) and finds the slot; this module
// gives them their effect through the engine's assign hooks. add_graphics_rows() installs it
// and adds the rows of the figures and of the scene's maps and sprites (figure_rows.h,
// scene_rows.h); the start-up calls it once with the other subsystems' rows.
#pragma once

#include <cstdint>

namespace mokel {

void add_graphics_rows();

// A sprite property command's effect on SpriteBuf slot `slot` (already checked):
//   250 moves to the new x at the y it is going to, 251 the same for y,
//   252 turns to the nearest direction, 254 shows (non-zero) or hides,
//   636 requests a phase (rounded to the nearest integer).
void graphics_sprite_property(int32_t code, int32_t slot, double value);

}  // namespace mokel
