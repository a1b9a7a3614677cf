// The sprites' part of a tick: moving sprites step towards their targets, resting sprites
// cycle through their rest phases.
#include "scene/animation.h"

#include "exec/exec.h"
#include "scene/scene.h"
#include "scene/scene_internal.h"
#include "text/number_text.h"
#include "ui/console.h"
#include "values/sprite_slot.h"
#include "values/value_store.h"

namespace mokel {
namespace {

int32_t to_pixel(double fields) { return nearest_int(32.0 * fields); }

// v mod n brought into 0 .. n - 1 (n >= 1).
int32_t wrap(int32_t v, int32_t n) {
  const int32_t r = v % n;
  return r < 0 ? r + n : r;
}

// A phase the program asked for, taken when it is one of the definition's; true when taken.
bool take_requested_phase(Sprite& s) {
  if (s.next_phase < 0 || s.next_phase >= s.def.phases()) return false;
  s.phase = s.next_phase;
  s.next_phase = -1;
  return true;
}

// The tick after the last step: exactly on the target, back to a rest phase, out of the move
// list and, with rest phases to cycle, into the rest list (whose walk below sets its flag).
void arrive(int32_t a, Sprite& s) {
  s.pos_x = s.target_x;
  s.pos_y = s.target_y;
  s.x_pixel = to_pixel(s.target_x);
  s.y_pixel = to_pixel(s.target_y);
  const int32_t r = s.def.rest_phases();
  if (!take_requested_phase(s)) {
    if (s.phase >= r) s.phase -= r;
    s.phase = wrap(s.phase + 1, r);
  }
  // A new definition given during the move may already have made the slot rest; a second
  // entry would animate it twice per tick.
  if (r > 1 && !s.resting) sprite_lists().resting.append_value(a);
  sprite_lists().moving.remove_all(a);
  s.moving = 0;
}

// One movement step with the next walking phase.
void step(Sprite& s) {
  s.pos_x += s.step_x;
  s.pos_y += s.step_y;
  s.x_pixel = to_pixel(s.pos_x);
  s.y_pixel = to_pixel(s.pos_y);
  s.countdown = delay_ticks(s.def.delay());
  if (take_requested_phase(s)) return;
  const int32_t p = s.def.phases(), r = s.def.rest_phases();
  if (++s.phase >= p) s.phase = r < p ? r : 0;
}

void move_sprites() {
  IntBuf& moving = sprite_lists().moving;
  for (int32_t i = moving.count() - 1; i >= 0; i--) {
    const int32_t a = moving.get(i);
    Sprite* s = sprite_buf().find(a);
    if (s == nullptr || !s->moving) {  // a slot dropped with its function's locals
      moving.remove_at(i);
      continue;
    }
    if (--s->countdown > 0) continue;
    sprites::mark_dirty(a);
    if (--s->steps_left < 0) {
      arrive(a, *s);
    } else {
      step(*s);
    }
    sprites::queue_redraw(a);
  }
}

void rest_sprites() {
  IntBuf& resting = sprite_lists().resting;
  for (int32_t i = resting.count() - 1; i >= 0; i--) {
    const int32_t a = resting.get(i);
    Sprite* s = sprite_buf().find(a);
    if (s == nullptr) {
      resting.remove_at(i);
      continue;
    }
    if (!s->resting) {  // arrived in this tick
      s->resting = 1;
      s->countdown = delay_ticks(s->def.delay());
      continue;
    }
    if (--s->countdown > 0) continue;
    sprites::mark_dirty(a);
    if (!take_requested_phase(*s)) s->phase = wrap(s->phase + 1, s->def.rest_phases());
    s->countdown = delay_ticks(s->def.delay());
  }
}

}  // namespace

void animate() {
  move_sprites();
  rest_sprites();
}

void start_scene_run() {
  install_scene_value_hooks(true);
  set_console_hooks(ConsoleHooks{relayout_display, compose_and_present});
  AssignHooks assign = assign_hooks();
  assign.scene_map_assigned = scene_map_replaced;
  set_assign_hooks(assign);

  layout_scene();
  if (sprite_buf().count() > 0) sprites::set_visible(0, true);  // figure 1
  mark_all();
}

}  // namespace mokel
