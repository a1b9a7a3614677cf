/*
 * Advances sprites one tick per animate() call and checks position, phase and list membership
 * after it. A move is set up with sprites::move_to, runs through its steps, and needs one more
 * tick to arrive, when the sprite leaves the moving list. Where pixels matter,
 * compose_and_present() is called after the ticks to draw the marked blocks into the frame. The
 * scene, the sprite buffer and the lists are shared state that the fixture resets around each
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "scene/animation.h"
#include "scene/scene.h"
#include "scene_fixture.h"
#include "text/number_text.h"

namespace mokel {
namespace {

using AnimationTest = SceneTest;

TEST_F(AnimationTest, AThreeFieldMoveTakesTwentyFourStepsAndAnArrivalTick) {
  make_scene(6, 2);
  SpriteDef def = sprite_def(32, 32, 20, 1000, 6, 2);  // walking phases 2 .. 5
  const int32_t a = add_sprite(def, 0, 0);
  sprites::move_to(a, 3.0, 0.0);
  // A reference, so the checks below see the state after each tick.
  const Sprite& s = sprite_buf().get(a);
  // Three cells are 96 pixels, so 24 steps move the sprite 4 pixels each: after step 6 it stands
  // at x 24.
  ASSERT_EQ(s.steps_left, 24);
  for (int32_t t = 1; t <= 24; t++) {
    animate();
    ASSERT_EQ(s.steps_left, 24 - t);
    ASSERT_EQ(s.x_pixel, nearest_int(32.0 * 3.0 * t / 24)) << "step " << t;
    ASSERT_GE(s.phase, 2) << "a walking phase, step " << t;
    ASSERT_TRUE(s.moving);
  }
  // The last step reached the target pixel with steps_left at 0 and the sprite still marked as
  // moving. This extra tick ends the move and sets steps_left to -1.
  animate();  // arrival
  EXPECT_FALSE(s.moving);
  EXPECT_EQ(s.steps_left, -1);
  EXPECT_EQ(s.pos_x, 3.0);
  EXPECT_EQ(s.pos_y, 0.0);
  EXPECT_EQ(s.x_pixel, 96);
  EXPECT_LT(s.phase, 2) << "back to a rest phase";
  EXPECT_EQ(sprite_lists().moving.count(), 0);
  EXPECT_TRUE(s.resting) << "with two rest phases the arrival makes it rest";
  EXPECT_EQ(sprite_lists().resting.count(), 1);
}

TEST_F(AnimationTest, TheDelaySetsTheTicksBetweenSteps) {
  make_scene(6, 2);
  struct Case { int32_t delay; const char* steps; };  // per tick: step or not
  // The patterns follow from 55 per tick: 110 steps on every second tick and 165 on every third,
  // while 20 cannot go faster than one step a tick. The first tick after the move begins is a step
  // in all four cases.
  const Case cases[] = {{110, "X.X.X.X."}, {20, "XXXXXXXX"}, {55, "XXXXXXXX"}, {165, "X..X..X."}};
  for (const Case& c : cases) {
    SpriteDef def = sprite_def(8, 8, 20, 1000);
    def.set_delay(c.delay);
    const int32_t a = add_sprite(def, 0, 0);
    sprites::move_to(a, 4.0, 0.0);
    std::string got;
    for (int i = 0; i < 8; i++) {
      const int32_t before = sprite_buf().get(a).x_pixel;
      animate();
      got += sprite_buf().get(a).x_pixel != before ? 'X' : '.';
    }
    EXPECT_EQ(got, c.steps) << c.delay;
    sprites::set_visible(a, false);
  }
}

TEST_F(AnimationTest, RestingSpritesCycleTheirRestPhasesAndTakeRequestedOnes) {
  make_scene(2, 2);
  SpriteDef def = sprite_def(8, 8, 20, 1000, 5, 3);
  def.set_delay(110);  // a step every 2 ticks
  const int32_t a = add_sprite(def, 0, 0);
  const Sprite& s = sprite_buf().get(a);
  ASSERT_TRUE(s.resting);
  std::string phases;
  for (int i = 0; i < 8; i++) {
    // Phases change on ticks 2, 4, 6 and 8. The request comes just before tick 6, which shows
    // phase 4, although the rest phases are 0 to 2, and the step on tick 8 returns to a rest
    // phase.
    if (i == 5) sprites::request_phase(a, 4);
    animate();
    phases += static_cast<char>('0' + s.phase);
  }
  EXPECT_EQ(phases, "01122442");
}

TEST_F(AnimationTest, AMovingSpriteIsDrawnAtItsNewPlaceAndLeavesTheBackground) {
  make_scene(3, 1);
  SpriteDef def = sprite_def(8, 8, 20, 1000);
  def.set_steps(1.0);
  const int32_t a = add_sprite(def, 0, 0);
  compose_and_present();
  EXPECT_EQ(frame_at(2, 2), 20);
  sprites::move_to(a, 1.5, 0.0);  // two steps of 24 pixels, then the arrival
  for (int i = 0; i < 3; i++) animate();
  compose_and_present();
  EXPECT_EQ(frame_at(2, 2), kSceneBackgroundIndex) << "the old place was recomposed";
  EXPECT_EQ(frame_at(50, 2), 20);
  // The target 1.5 is pixel 48, so the sprite covers columns 48 to 55: 50 is inside and 47 is just
  // left of it.
  EXPECT_EQ(frame_at(47, 2), kSceneBackgroundIndex);
}

TEST_F(AnimationTest, TheStartOfARunShowsFigureOneOverAWholeScene) {
  map_buf().append_default();
  map_buf().at(0).new_map(3, 2);
  sprites::set_def(0, sprite_def(8, 8, 20, 1000));
  start_scene_run();
  EXPECT_EQ(scene().width, 96);
  EXPECT_TRUE(sprite_buf().get(0).visible);
  EXPECT_EQ(std::count(scene().dirty, scene().dirty + 6, 1), 6);
  // From here on a sprite's change marks the blocks it covers.
  compose_and_present();
  sprites::move_to(0, 2.0, 1.0);
  animate();
  EXPECT_EQ(scene().dirty[0], 1);
  // The composition above cleared all six flags. After one step the small sprite is still within
  // the lower-left block, so no other block is marked.
  EXPECT_EQ(std::count(scene().dirty, scene().dirty + 6, 1), 1);
}

}  // namespace
}  // namespace mokel
