#include "values/sprite_slot.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "base/runtime_error.h"
#include "text/number_text.h"
#include "values/value_store.h"

namespace mokel {

namespace {

enum : int { kBadSlot = 30 };

void no_dirty(int32_t, int32_t, int32_t, int32_t) {}
SpriteSceneHooks g_scene{no_dirty};

// The slot, or null (reported) when a is not one.
Sprite* slot(int32_t a) {
  Sprite* s = sprite_buf().find(a);
  if (s == nullptr) internal_error(SpriteDefRefTraits::kModule, kBadSlot);
  return s;
}

// Scene pixels of a position in fields.
int32_t to_pixel(double fields) { return nearest_int(32.0 * fields); }

// k brought into 0 .. n - 1 (n >= 1).
int32_t reduce(int64_t k, int32_t n) {
  k %= n;
  return static_cast<int32_t>(k < 0 ? k + n : k);
}

// The direction of the definition nearest to an angle.
int32_t nearest_direction(double angle, int32_t directions) {
  const double u = 2 * std::numbers::pi / directions;
  return reduce(nearest_int(angle / u), directions);
}

double direction_angle(int32_t direction, int32_t directions) {
  return 2 * std::numbers::pi / directions * direction;
}

// Ends a move where it is going: no steps left, out of the move list.
void end_move(int32_t a, Sprite& s) {
  s.steps_left = -1;
  s.moving = 0;
  sprite_lists().moving.remove_all(a);
}

// Snaps the position and the drawing position onto the target.
void jump_to_target(Sprite& s) {
  s.pos_x = s.target_x;
  s.pos_y = s.target_y;
  s.x_pixel = to_pixel(s.target_x);
  s.y_pixel = to_pixel(s.target_y);
}

// The number of steps a move of `distance` fields takes: steps per field times the distance,
// rounded; a product that is not a number or negative counts as 0 and one past the int32
// range as the largest int32.
int32_t move_steps(double steps, double distance) {
  double n = steps * distance;
  if (!(n >= 0)) n = 0;
  if (n > std::numeric_limits<int32_t>::max()) n = std::numeric_limits<int32_t>::max();
  return nearest_int(n);
}

// A move that shows no change: the sprite just stands where it asked to go.
void stand_at_target(int32_t a, Sprite& s) {
  s.pos_x = s.target_x;
  s.pos_y = s.target_y;
  if (s.moving) end_move(a, s);
  if (s.def.rest_phases() == 1) s.phase = 0;
  sprites::queue_redraw(a);
  sprites::start_rest(a);
}

// A move with `steps` 0 happens at once.
void finish_at_once(int32_t a, Sprite& s) {
  sprites::mark_dirty(a);
  jump_to_target(s);
  end_move(a, s);
  sprites::queue_redraw(a);
  sprites::start_rest(a);
}

// The phase that keeps its meaning under a new definition: a walking phase stays the same
// walking phase counted from the first walking one, a resting phase stays when the new
// definition has it.
int32_t mapped_phase(int32_t phase, const SpriteDef& from, const SpriteDef& to) {
  const int32_t r = from.rest_phases();
  if (phase >= r) {
    phase += to.rest_phases() - r;
    if (phase >= to.phases()) phase = to.rest_phases();
  } else if (phase >= to.rest_phases()) {
    phase = 0;
  }
  return phase;
}

}  // namespace

void SpriteLists::clear() {
  visible.clear();
  moving.clear();
  resting.clear();
  queue.clear();
  queue_levels.clear();
}

void set_sprite_scene_hooks(const SpriteSceneHooks& hooks) {
  g_scene.mark_dirty = hooks.mark_dirty ? hooks.mark_dirty : no_dirty;
}

int32_t delay_ticks(int32_t delay_ms) {
  return static_cast<int32_t>((int64_t{delay_ms} + 22) / 55);
}

namespace sprites {

void mark_dirty(int32_t a) {
  Sprite* s = slot(a);
  if (s == nullptr || !s->visible) return;
  const Picture& p = s->def.picture_at(0);  // the size is known while still packed
  g_scene.mark_dirty(s->x_pixel, s->y_pixel, s->x_pixel + p.width(), s->y_pixel + p.height());
}

void queue_redraw(int32_t a) {
  Sprite* s = slot(a);
  if (s == nullptr || s->queued) return;
  s->queued = 1;
  SpriteLists& lists = sprite_lists();
  const int32_t level = s->def.level();
  int32_t at = lists.queue_levels.count();
  while (at > 0 && lists.queue_levels.get(at - 1) < level) at--;
  lists.queue_levels.insert_at(at, level);
  lists.queue.insert_at(at, a);
}

void start_rest(int32_t a) {
  Sprite* s = slot(a);
  if (s == nullptr || s->resting || s->def.rest_phases() < 2) return;
  s->resting = 1;
  sprite_lists().resting.append_value(a);
  s->countdown = delay_ticks(s->def.delay());
}

void stop_rest(int32_t a) {
  Sprite* s = slot(a);
  if (s == nullptr || !s->resting) return;
  s->resting = 0;
  sprite_lists().resting.remove_all(a);
}

void move_to(int32_t a, double x, double y) {
  Sprite* s = slot(a);
  if (s == nullptr) return;
  s->target_x = x;
  s->target_y = y;
  const int32_t px = to_pixel(x), py = to_pixel(y);
  if (!s->visible) return jump_to_target(*s);  // hidden sprites jump
  if (px == s->x_pixel && py == s->y_pixel) return stand_at_target(a, *s);

  stop_rest(a);
  const double dx = x - s->pos_x, dy = y - s->pos_y;
  const int32_t directions = s->def.directions();
  s->direction = nearest_direction(std::atan2(dy, dx), directions);
  s->angle = direction_angle(s->direction, directions);
  if (!s->moving) {
    s->moving = 1;
    s->countdown = 1;  // the first step comes on the next tick
    sprite_lists().moving.append_value(a);
  }
  const int32_t rest = s->def.rest_phases();
  if (s->phase < rest && rest < s->def.phases()) s->phase = rest - 1;  // next: first walking phase

  int32_t n = move_steps(s->def.steps(), std::sqrt(dx * dx + dy * dy));
  if (n == 0) {
    if (s->def.steps() == 0) return finish_at_once(a, *s);
    n = 1;
  }
  s->steps_left = n;
  s->step_x = dx / n;
  s->step_y = dy / n;
}

void set_direction(int32_t a, double angle) {
  Sprite* s = slot(a);
  if (s == nullptr) return;
  const int32_t directions = s->def.directions();
  const int32_t k = nearest_direction(angle, directions);
  if (k == s->direction) return;
  s->direction = k;
  s->angle = direction_angle(k, directions);
  mark_dirty(a);
}

void set_visible(int32_t a, bool visible) {
  Sprite* s = slot(a);
  if (s == nullptr || (s->visible != 0) == visible) return;
  SpriteLists& lists = sprite_lists();
  if (visible) {
    s->visible = 1;
    lists.visible.append_value(a);
    start_rest(a);
    mark_dirty(a);
    return;
  }
  mark_dirty(a);
  s->visible = 0;
  lists.visible.remove_all(a);
  stop_rest(a);
  if (s->moving) {
    jump_to_target(*s);
    end_move(a, *s);
  }
}

void set_def(int32_t a, const SpriteDef& def) {
  Sprite* s = slot(a);
  if (s == nullptr || s->def.same_record(def)) return;
  if (s->visible) {
    if (s->def.rest_phases() > 1 && def.rest_phases() == 1) stop_rest(a);
    mark_dirty(a);  // the old picture's area
  }
  s->phase = mapped_phase(s->phase, s->def, def);
  s->def = def;
  if (s->phase >= s->def.phases()) s->phase = 0;
  set_direction(a, s->angle);
  if (s->visible) start_rest(a);
}

void request_phase(int32_t a, double phase) {
  Sprite* s = slot(a);
  if (s == nullptr) return;
  s->next_phase = nearest_int(phase);
  mark_dirty(a);
}

int32_t upcoming_phase(int32_t a) {
  Sprite* s = slot(a);
  if (s == nullptr) return 0;
  const int32_t p = s->def.phases(), r = s->def.rest_phases();
  if (s->next_phase >= 0 && s->next_phase < p) return s->next_phase;
  if (!s->moving) return r > 1 ? reduce(int64_t{s->phase} + 1, r) : s->phase;
  if (s->steps_left <= 0) return reduce(s->phase < r ? int64_t{s->phase} + 1 : int64_t{s->phase} - r + 1, r);
  if (s->phase + 1 < p) return s->phase + 1;
  return r < p ? r : 0;
}

}  // namespace sprites
}  // namespace mokel
