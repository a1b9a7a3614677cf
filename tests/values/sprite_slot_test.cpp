// Sprite slots: moves, directions, visibility, definitions, phases and the sprite lists.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "base/runtime_error.h"
#include "values/value_store.h"

namespace mokel {
namespace {

// Checks the slot operations by calling them on real slots in the sprite buffer and then reading
// back the slot's fields, the shared lists and the rectangles reported for redrawing. Rectangles
// reach the tests through a scene hook that appends to a global vector, so a test can tell a
// silent change from one that repaints. The fixture installs that hook before a test and resets
// the value store after it, which lets tests compare whole lists. Ticks are never run here: a
// started move is judged by the plan stored in the slot.
struct Rect {
  int32_t left, bottom, right, top;
  bool operator==(const Rect&) const = default;
};
// Kept at namespace scope because the hook is a plain function and has no object to carry state.
std::vector<Rect> dirty;
void record_dirty(int32_t l, int32_t b, int32_t r, int32_t t) { dirty.push_back({l, b, r, t}); }

// Pointers can't become int32_t elements, so these braces pick vector's range constructor; an
// empty buffer gives an empty vector.
std::vector<int32_t> items(const IntBuf& b) { return {b.data(), b.data() + b.count()}; }

// A definition of p phases (r resting) and d directions, with 40 x 20 pictures.
SpriteDef make_def(int32_t p, int32_t d, int32_t r = 1, double steps = 8.0, int32_t level = 1000) {
  SpriteDef def;
  def.new_def(p, d);
  def.set_rest_phases(r);
  def.set_steps(steps);
  def.set_level(level);
  Picture pic;
  pic.new_blank(40, 20);
  // All pictures share one size, so a sprite's rectangle is 40 x 20 in whatever phase or direction
  // it stands.
  for (int64_t i = 0; i < def.picture_count(); i++) def.set_picture(i, pic);
  return def;
}

class SpriteSlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    internal_error_log().reset();
    // A box that does nothing lets a test provoke an internal error without a dialog; the log
    // still counts it.
    set_error_box([](std::string_view, std::string_view, BoxIcon) {});
    set_sprite_scene_hooks({record_dirty});
    dirty.clear();
  }
  void TearDown() override {
    value_store().reset();
    set_sprite_scene_hooks({});
    set_error_box(nullptr);
    internal_error_log().reset();
  }
  // A new slot showing def, standing at (x, y).
  static int32_t add_slot(const SpriteDef& def, double x = 1, double y = 1, bool visible = true) {
    // Order matters: the slot is placed while hidden, so it jumps instead of starting a move, and
    // is shown afterwards. The traces of that setup are then wiped, with the queued flag cleared
    // alongside the queue so the two agree. The wipe empties the whole queue but resets only the
    // new slot's flag, so add every slot a test needs before queuing any.
    Sprite s;
    s.def = def;
    const int32_t a = sprite_buf().append_value(s);
    sprites::move_to(a, x, y);  // hidden: jumps there
    if (visible) sprites::set_visible(a, true);
    dirty.clear();
    sprite_lists().queue.clear();
    sprite_lists().queue_levels.clear();
    sprite_buf().find(a)->queued = 0;
    return a;
  }
  // Dereferences the lookup unchecked, so the slot must exist.
  static Sprite& at(int32_t a) { return *sprite_buf().find(a); }
};

TEST_F(SpriteSlotTest, HiddenSpriteJumpsAndIsDrawnAtTheTargetWhenShown) {
  const int32_t a = add_slot(make_def(5, 4), 0, 0, false);
  sprites::move_to(a, 2.5, 1);
  const Sprite& s = at(a);
  EXPECT_EQ(s.pos_x, 2.5);
  EXPECT_EQ(s.pos_y, 1);
  // A field is 32 pixels wide: 2.5 * 32 = 80, and with a 40 pixel picture the rectangle below ends
  // at 120.
  EXPECT_EQ(s.x_pixel, 80);
  EXPECT_EQ(s.y_pixel, 32);
  EXPECT_EQ(s.moving, 0);
  EXPECT_EQ(sprite_lists().moving.count(), 0);
  EXPECT_TRUE(dirty.empty());  // nothing shown, nothing to redraw
  sprites::set_visible(a, true);
  EXPECT_EQ(dirty, (std::vector<Rect>{{80, 32, 120, 52}}));  // both corners included
  EXPECT_EQ(items(sprite_lists().visible), std::vector<int32_t>{a});
}

TEST_F(SpriteSlotTest, MoveShorterThanHalfAPixelStartsNothing) {
  const int32_t a = add_slot(make_def(5, 4));
  at(a).phase = 3;
  // 0.4 / 32 of a field is 0.4 pixel on each axis. The exact position is still stored, while the
  // drawn pixel stays at 32.
  sprites::move_to(a, 1 + 0.4 / 32, 1 - 0.4 / 32);
  const Sprite& s = at(a);
  EXPECT_EQ(s.moving, 0);
  EXPECT_EQ(s.phase, 0);  // one rest phase: back to it
  EXPECT_EQ(s.pos_x, 1 + 0.4 / 32);
  EXPECT_EQ(s.x_pixel, 32);
  EXPECT_EQ(s.queued, 1);
  EXPECT_EQ(items(sprite_lists().queue), std::vector<int32_t>{a});

  // The same move ends one in progress.
  sprites::move_to(a, 3, 1);
  ASSERT_EQ(at(a).moving, 1);
  // No tick has run, so the sprite is still drawn at pixel 32 and this target is no distance away;
  // the pending move is dropped and steps_left returns to -1.
  sprites::move_to(a, 1, 1);
  EXPECT_EQ(at(a).moving, 0);
  EXPECT_EQ(at(a).steps_left, -1);
  EXPECT_EQ(sprite_lists().moving.count(), 0);
}

TEST_F(SpriteSlotTest, StepsOfAMove) {
  struct Case { double steps, dx, dy; int32_t steps_left; bool moving; const char* what; };
  // The step count is distance times steps per field, rounded, at least 1 and capped at INT32_MAX.
  // The offset (3, 4) is 5 fields long, hence 5 * 8 = 40.
  const Case cases[] = {
      {8, 1, 0, 8, true, "one field at 8 steps a field"},
      {8, 0.01 * 32, 0, 3, true, "0.32 fields: 2.56 rounds to 3"},
      {8, 0.05, 0, 1, true, "0.4 steps rounds to 0, taken as 1"},
      {8, 3, 4, 40, true, "a distance of 5 fields"},
      {0, 7, 2, -1, false, "steps 0: at once"},
      {1e300, 1e10, 0, INT32_MAX, true, "more steps than an int32 holds"},
  };
  for (const Case& c : cases) {
    const int32_t a = add_slot(make_def(5, 4, 1, c.steps));
    sprites::move_to(a, 1 + c.dx, 1 + c.dy);
    const Sprite& s = at(a);
    EXPECT_EQ(s.steps_left, c.steps_left) << c.what;
    EXPECT_EQ(s.moving, c.moving) << c.what;
    if (c.moving) {
      EXPECT_EQ(s.countdown, 1) << c.what;
      // The expected value is (1 + dx) - 1 rather than dx because the target was itself rounded
      // when 1 was added.
      EXPECT_DOUBLE_EQ(s.step_x * s.steps_left, (1 + c.dx) - 1) << c.what;
      EXPECT_EQ(s.pos_x, 1) << c.what;  // the tick does the moving
    } else {
      EXPECT_EQ(s.pos_x, 1 + c.dx) << c.what;
      EXPECT_EQ(s.x_pixel, 32 * (1 + c.dx)) << c.what;
      EXPECT_EQ(s.queued, 1) << c.what;
      EXPECT_EQ(dirty.size(), 1u) << c.what;  // the old place
    }
  }
  // A move of 0.01 field is less than half a pixel... 0.32 pixels: no motion at all.
  const int32_t b = add_slot(make_def(5, 4));
  sprites::move_to(b, 1.01, 1);
  EXPECT_EQ(at(b).moving, 0);
  // ... while 0.02 field (0.64 pixels) moves in one step.
  sprites::move_to(b, 1.02, 1);
  EXPECT_EQ(at(b).steps_left, 1);
  const IntBuf& moving = sprite_lists().moving;
  // Slots from the loop above are still moving, so only the last entry belongs to this one.
  EXPECT_EQ(moving.get(moving.count() - 1), b);
}

TEST_F(SpriteSlotTest, MoveTurnsTowardsTheTargetAndShowsTheFirstWalkingPhase) {
  struct Case { int32_t directions; double dx, dy; int32_t direction; };
  // Directions count counterclockwise from the right, with y growing upwards. Among 8, the offset
  // (1, -1) points to 315 degrees, and 315 / 45 = 7.
  const Case cases[] = {{4, 0, 1, 1}, {4, -1, 0, 2}, {4, 0, -1, 3}, {8, 1, 1, 1}, {8, 1, -1, 7}, {1, -1, 0, 0}};
  for (const Case& c : cases) {
    const int32_t a = add_slot(make_def(6, c.directions, 2));
    sprites::move_to(a, 1 + c.dx, 1 + c.dy);
    const Sprite& s = at(a);
    EXPECT_EQ(s.direction, c.direction) << c.directions << " " << c.dx << " " << c.dy;
    // The angle snaps to the chosen direction instead of keeping the exact heading.
    EXPECT_DOUBLE_EQ(s.angle, c.direction * 2 * std::numbers::pi / c.directions);
    EXPECT_EQ(s.phase, 1);      // rest_phases - 1: the next step shows phase 2
    EXPECT_EQ(s.resting, 0);
  }
  EXPECT_EQ(sprite_lists().resting.count(), 0);
}

TEST_F(SpriteSlotTest, SetDirection) {
  const int32_t a = add_slot(make_def(1, 4));
  sprites::set_direction(a, 0.1);  // still direction 0
  EXPECT_TRUE(dirty.empty());
  // About -1.87 radians wraps to 4.41, which is 2.81 quarter turns and rounds to direction 3.
  sprites::set_direction(a, -std::numbers::pi / 2 - 0.3);
  EXPECT_EQ(at(a).direction, 3);
  EXPECT_DOUBLE_EQ(at(a).angle, 1.5 * std::numbers::pi);
  EXPECT_EQ(dirty.size(), 1u);
  sprites::set_direction(a, 9 * std::numbers::pi);  // four and a half turns: facing left
  EXPECT_EQ(at(a).direction, 2);
}

TEST_F(SpriteSlotTest, HidingAMovingSpriteJumpsToItsTarget) {
  const int32_t a = add_slot(make_def(5, 4, 2));
  EXPECT_EQ(at(a).resting, 1);
  // The offset (3, 2) lies about 34 degrees up, nearest to direction 0, so the sprite doesn't turn
  // and hiding it accounts for the single rectangle below.
  sprites::move_to(a, 4, 3);
  sprites::set_visible(a, false);
  const Sprite& s = at(a);
  EXPECT_EQ(s.pos_x, 4);
  EXPECT_EQ(s.y_pixel, 96);
  EXPECT_EQ(s.moving, 0);
  EXPECT_EQ(s.steps_left, -1);
  EXPECT_EQ(s.resting, 0);
  EXPECT_EQ(sprite_lists().moving.count(), 0);
  EXPECT_EQ(sprite_lists().visible.count(), 0);
  EXPECT_EQ(dirty, (std::vector<Rect>{{32, 32, 72, 52}}));  // where it was drawn
}

TEST_F(SpriteSlotTest, SetDefKeepsThePhaseMeaningful) {
  struct Case { int32_t p0, r0, phase, p1, r1, expect; const char* what; };
  // A walking phase keeps its distance from the first walking one: phase 2 after 1 rest phase is
  // offset 1, giving 3 + 1 = 4. Phase 8 after 3 is offset 5, giving 1 + 5 = 6, which 5 phases
  // don't have, so it falls back to 1.
  const Case cases[] = {
      {5, 1, 2, 9, 3, 4, "walking phase 2 stays the second walking phase"},
      {5, 1, 0, 9, 3, 0, "a resting phase the new definition has"},
      {9, 3, 2, 5, 1, 0, "a resting phase it lacks"},
      {9, 3, 8, 5, 1, 1, "a walking phase past the new phases: the first walking one"},
      {5, 5, 4, 3, 3, 0, "a resting phase past the new rest phases"},
      {5, 1, 3, 3, 3, 0, "walking into a definition without walking phases"},
  };
  for (const Case& c : cases) {
    const int32_t a = add_slot(make_def(c.p0, 4, c.r0));
    at(a).phase = c.phase;
    sprites::set_def(a, make_def(c.p1, 4, c.r1));
    EXPECT_EQ(at(a).phase, c.expect) << c.what;
  }
}

TEST_F(SpriteSlotTest, SetDefKeepsTheAngleAndTheRestList) {
  const int32_t a = add_slot(make_def(4, 4, 2));
  sprites::set_direction(a, std::numbers::pi / 2);
  ASSERT_EQ(at(a).resting, 1);
  // The turn above recorded a rectangle of its own, which would upset the count below.
  dirty.clear();
  const SpriteDef eight = make_def(4, 8, 1);
  sprites::set_def(a, eight);
  EXPECT_TRUE(at(a).def.same_record(eight));
  EXPECT_EQ(at(a).direction, 2);  // up, among 8 directions
  EXPECT_EQ(at(a).resting, 0);    // nothing to cycle through any more
  EXPECT_EQ(sprite_lists().resting.count(), 0);
  EXPECT_EQ(dirty.size(), 2u);    // the old picture and the turned one
  dirty.clear();
  sprites::set_def(a, eight);     // the same record: nothing at all
  EXPECT_TRUE(dirty.empty());
  sprites::set_def(a, make_def(4, 8, 3));
  EXPECT_EQ(at(a).resting, 1);
  EXPECT_EQ(items(sprite_lists().resting), std::vector<int32_t>{a});
}

TEST_F(SpriteSlotTest, UpcomingPhase) {
  struct Case { int32_t p, r, phase, next, moving, steps_left, expect; const char* what; };
  // A next of -1 means no request. The rejected request for phase 6 falls through to the standing
  // rule, where phase 1 of 2 rest phases wraps to 0.
  const Case cases[] = {
      {6, 2, 1, 4, 0, 0, 4, "a requested phase"},
      {6, 2, 1, 6, 0, 0, 0, "a request past the phases is ignored"},
      {6, 3, 2, -1, 0, 0, 0, "standing: the rest phases cycle"},
      {6, 1, 4, -1, 0, 0, 4, "standing with one rest phase: unchanged"},
      {6, 2, 3, -1, 1, 0, 0, "a move ending on a walking phase goes back to resting"},
      {6, 2, 0, -1, 1, 0, 1, "a move ending on a resting phase"},
      {6, 2, 3, -1, 1, 5, 4, "walking on"},
      {6, 2, 5, -1, 1, 5, 2, "past the last walking phase: the first again"},
      {3, 3, 2, -1, 1, 5, 0, "no walking phases"},
  };
  for (const Case& c : cases) {
    const int32_t a = add_slot(make_def(c.p, 4, c.r));
    Sprite& s = at(a);
    s.phase = c.phase;
    s.next_phase = c.next;
    // Set directly, without entering the moving list, since the result here depends on the slot's
    // own fields.
    s.moving = static_cast<uint8_t>(c.moving);
    s.steps_left = c.steps_left;
    EXPECT_EQ(sprites::upcoming_phase(a), c.expect) << c.what;
  }
  const int32_t a = add_slot(make_def(6, 4, 2));
  sprites::request_phase(a, 2.5);
  EXPECT_EQ(at(a).next_phase, 2);
  EXPECT_EQ(dirty.size(), 1u);
}

TEST_F(SpriteSlotTest, RedrawQueueIsSortedByDescendingLevel) {
  const int32_t levels[] = {5, 10, 5, 1, 10};
  std::vector<int32_t> slots;
  for (int32_t level : levels) slots.push_back(add_slot(make_def(1, 1, 1, 8, level)));
  for (int32_t a : slots) sprites::queue_redraw(a);
  sprites::queue_redraw(slots[0]);  // already queued: no second entry
  // Slots of equal level keep the order they were queued in, and queue_levels runs parallel to the
  // queue, so both must change together.
  EXPECT_EQ(items(sprite_lists().queue), (std::vector<int32_t>{slots[1], slots[4], slots[0], slots[2], slots[3]}));
  EXPECT_EQ(items(sprite_lists().queue_levels), (std::vector<int32_t>{10, 10, 5, 5, 1}));
}

TEST_F(SpriteSlotTest, RestingAndItsCountdown) {
  struct Case { int32_t delay, ticks; };
  // The results fit adding 22 and dividing by 55, rounding down: 32 gives 54 / 55 = 0 and 33 gives
  // 55 / 55 = 1. For INT32_MAX that sum no longer fits 32 bits.
  for (const Case c : {Case{55, 1}, Case{32, 0}, Case{33, 1}, Case{0, 0}, Case{110, 2}, Case{INT32_MAX, 39045157}}) {
    EXPECT_EQ(delay_ticks(c.delay), c.ticks) << c.delay;
  }
  SpriteDef def = make_def(4, 1, 3);
  def.set_delay(200);
  const int32_t a = add_slot(def);
  EXPECT_EQ(at(a).resting, 1);
  // A delay of 200 gives 222 / 55, so 4 ticks.
  EXPECT_EQ(at(a).countdown, 4);
  sprites::start_rest(a);  // no second entry
  sprite_lists().resting.append_value(a);  // the tick may push one of its own
  // Must remove every entry of the slot, not just the first: the list holds it twice here.
  sprites::stop_rest(a);
  EXPECT_EQ(sprite_lists().resting.count(), 0);
  EXPECT_EQ(at(a).resting, 0);
}

TEST_F(SpriteSlotTest, BadSlotIsReported) {
  add_slot(make_def(1, 1));
  // Only one slot exists, so 7 is out of range; the call logs one error and returns normally.
  sprites::move_to(7, 1, 1);
  EXPECT_EQ(internal_error_log().count, 1);
  EXPECT_EQ(internal_error_log().last_file, "BufSprt");
  EXPECT_EQ(internal_error_log().last_line, 30);
  // A bad slot yields phase 0 as a fallback.
  EXPECT_EQ(sprites::upcoming_phase(-1), 0);
}

}  // namespace
}  // namespace mokel
