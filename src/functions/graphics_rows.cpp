/*
 * Routes sprite property assignments to the sprites functions through the assignment hooks, and
 * registers the figure and scene rows.
 */
#include "functions/graphics_rows.h"

#include "exec/exec.h"
#include "functions/figure_rows.h"
#include "functions/scene_rows.h"
#include "values/sprite_slot.h"
#include "values/value_store.h"

namespace mokel {

void graphics_sprite_property(int32_t code, int32_t slot, double value) {
  const Sprite* s = sprite_buf().find(slot);
  if (s == nullptr) return;
  switch (code) {
    // move_to takes both coordinates, so the one not assigned is passed again from the current
    // target.
    case 250: sprites::move_to(slot, value, s->target_y); break;
    case 251: sprites::move_to(slot, s->target_x, value); break;
    case 252: sprites::set_direction(slot, value); break;
    case 254: sprites::set_visible(slot, value != 0); break;
    case 636: sprites::request_phase(slot, value); break;
    default: break;
  }
}

void add_graphics_rows() {
  // Starts from the installed hooks so that those not set here survive.
  AssignHooks hooks = assign_hooks();
  hooks.sprite_property = graphics_sprite_property;
  hooks.sprite_assigned = sprites::set_def;
  set_assign_hooks(hooks);
  add_figure_rows();
  add_scene_rows();
}

}  // namespace mokel
