/*
 * Checks how the scene is laid out, marked, composed and presented. Layout sizes the buffers from
 * the scene map and marks all blocks; compose_and_present() then redraws marked blocks, empties
 * the redraw queue and hands the changed band to a recording display. Tests read the composed
 * frame, whose rows count from the bottom, or the recorded bands, whose rows count from the top.
 * Some write straight into the shared scene state, and must then mark blocks or set the update
 * rectangle themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/runtime_error.h"
#include "scene/scene.h"
#include "scene_fixture.h"

namespace mokel {
namespace {

constexpr uint8_t kBg = kSceneBackgroundIndex;

TEST_F(SceneTest, LayoutFillsTheBackgroundAndMarksEveryBlock) {
  make_scene(3, 2);
  SceneState& s = scene();
  EXPECT_EQ(s.width, 96);
  EXPECT_EQ(s.height, 64);
  // Stops at the first wrong pixel instead of reporting thousands.
  for (int32_t i = 0; i < 96 * 64; i++) ASSERT_EQ(s.background[i], kBg) << i;
  for (int32_t i = 0; i < 6; i++) EXPECT_EQ(s.dirty[i], 1);
  compose_and_present();
  for (int32_t i = 0; i < 6; i++) EXPECT_EQ(s.dirty[i], 0) << "the icon pass clears every flag";
}

TEST_F(SceneTest, MarkRectMarksEveryBlockItMeetsClippedToTheGrid) {
  make_scene(4, 3);
  struct Case { int32_t x1, y1, x2, y2; const char* rows; };  // rows top first, one char per block
  // Blocks are 32 pixels wide, so x 31 falls in block 0 and x 32 in block 1, and the first case
  // marks both. The third case guards the clipping: were both negative ends simply raised to 0,
  // the rectangle would wrongly mark the left column.
  const Case cases[] = {
      {31, 0, 32, 0, "...." "...." "XX.."},    // both corners included
      {-40, -40, 5, 33, "...." "X..." "X..."},  // negative starts become 0
      {-70, 10, -33, 20, "...." "...." "...."}, // wholly left of the scene: nothing
      {100, 70, 9999, 9999, "...X" "...." "...."},
  };
  SceneState& s = scene();
  for (const Case& c : cases) {
    std::memset(s.dirty, 0, 12);
    mark_rect(c.x1, c.y1, c.x2, c.y2);
    std::string got;
    // Block row 0 is the bottom of the scene, so the rows are walked downwards to match the
    // expected strings.
    for (int32_t by = 2; by >= 0; by--)
      for (int32_t bx = 0; bx < 4; bx++) got += s.dirty[bx + by * 4] ? 'X' : '.';
    EXPECT_EQ(got, c.rows) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
  std::memset(s.dirty, 0, 12);
  // Column 4 is just off this grid. Without a range check its index 4 would be the first block of
  // the next row, which the count below would reveal.
  mark_block(4, 0);
  mark_block(-1, 0);
  mark_block(3, 2);
  EXPECT_EQ(s.dirty[11], 1);
  EXPECT_EQ(std::count(s.dirty, s.dirty + 12, 1), 1);
}

// Bottom to top: background, negative levels, icons, levels 0 and above.
TEST_F(SceneTest, DrawingOrderPutsNegativeLevelsUnderTheIcons) {
  make_scene(2, 1);
  set_cell_icon(0, 0, filled<Icon>(32, 32, 5));      // opaque
  set_cell_icon(1, 0, filled<Icon>(32, 32, 6, 16));  // left half transparent
  // A lone background pixel in the transparent half of the second cell, which spans columns 32 to
  // 47.
  scene().background_row(20)[40] = 7;
  add_sprite(sprite_def(64, 8, 9, -1), 0, 0);       // under the icons
  add_sprite(sprite_def(4, 4, 11, 0), 60, 28);      // over them
  // Writing to the background directly marks nothing, so the blocks are marked here.
  mark_all();
  compose_and_present();
  EXPECT_EQ(frame_at(3, 3), 5) << "an opaque icon hides a sprite of level -1";
  EXPECT_EQ(frame_at(40, 3), 9) << "a transparent icon pixel shows the sprite below";
  EXPECT_EQ(frame_at(40, 20), 7) << "... or the background where no sprite is";
  EXPECT_EQ(frame_at(41, 20), kBg);
  EXPECT_EQ(frame_at(50, 3), 6) << "the icon's own pixels cover the sprite";
  EXPECT_EQ(frame_at(61, 29), 11) << "level 0 is drawn over the icons";
  // The level 0 sprite starts at row 28, so one row lower the icon shows again.
  EXPECT_EQ(frame_at(61, 27), 6);
}

TEST_F(SceneTest, OfTwoOverlappingSpritesOfOneLevelTheOneQueuedFirstIsOnTop) {
  make_scene(2, 2);
  // This sprite covers 10 to 29 and the next one 20 to 39 in both directions, so (25, 25) lies in
  // the overlap, and (12, 12) and (35, 35) belong to one sprite each.
  const int32_t a = add_sprite(sprite_def(20, 20, 30, 1000), 10, 10);
  const int32_t b = add_sprite(sprite_def(20, 20, 40, 1000), 20, 20);
  // Empties the queue that adding the sprites filled, so the order below is decided by the two
  // calls in the loop alone.
  compose_and_present();
  for (bool a_first : {true, false}) {
    sprites::queue_redraw(a_first ? a : b);
    sprites::queue_redraw(a_first ? b : a);
    compose_and_present();
    EXPECT_EQ(frame_at(25, 25), a_first ? 30 : 40) << a_first;
    EXPECT_EQ(frame_at(12, 12), 30);
    EXPECT_EQ(frame_at(35, 35), 40);
    // Composing must clear both the queue and the sprites' queued marks, or the second round could
    // not queue them again in the other order.
    EXPECT_EQ(sprite_lists().queue.count(), 0);
    EXPECT_EQ(sprite_buf().get(a).queued + sprite_buf().get(b).queued, 0);
  }
}

TEST_F(SceneTest, TheSpriteAreaCutsSpritesAndAnEmptyAreaHidesThem) {
  make_scene(2, 1);
  add_sprite(sprite_def(30, 10, 50, 1000), 5, 5);
  struct Case { SpriteArea area; int32_t first, last; };  // drawn columns, -1: none
  // The sprite covers columns 5 to 34. The area's upper bound is excluded: 10 to 20 draws columns
  // 10 to 19, and equal bounds leave nothing.
  const Case cases[] = {
      {{}, 5, 34},
      {{10, 0, 20, 32}, 10, 19},
      {{20, 32, 10, 0}, 10, 19},  // each pair is put in order
      {{12, 0, 12, 32}, -1, -1},  // ax1 = ax2
      {{-100, -5, 100000, 100000}, 5, 34},
  };
  for (const Case& c : cases) {
    scene().area = c.area;
    // Assigning the area marks no block, so without this the frame would keep the previous case's
    // picture.
    mark_all();
    compose_and_present();
    for (int32_t x = 0; x < 64; x++) {
      const bool drawn = c.first >= 0 && x >= c.first && x <= c.last;
      ASSERT_EQ(frame_at(x, 8), drawn ? 50 : kBg) << "column " << x << " of area " << c.area.ax1;
    }
  }
}

TEST_F(SceneTest, TheUpdateRectangleIsPresentedWidenedToSixteenPixelSteps) {
  make_scene(3, 2);  // 96 x 64
  compose_and_present();
  display_->bands.clear();
  struct Case { UpdateRect u; int32_t x1, x2, t1, t2; };
  // The rectangle lists x from and to, then the rows from the top. Starts go down to a multiple of
  // 16 and ends go up to the next one, even when already on a multiple: x 16 to 32 becomes 16 to
  // 48. In the last case the scene's edge stops the end at 96.
  const Case cases[] = {
      {{5, 6, 5, 6}, 0, 16, 0, 16},
      {{16, 32, 17, 40}, 16, 48, 16, 48},
      {{81, 96, 50, 64}, 80, 96, 48, 64},  // limited to the scene
  };
  for (const Case& c : cases) {
    PresentedBand b = widened_band(c.u, 96, 64, scene().display);
    EXPECT_EQ(b.x1, c.x1);
    EXPECT_EQ(b.x2, c.x2);
    EXPECT_EQ(b.t1, c.t1);
    EXPECT_EQ(b.t2, c.t2);
  }
  // Through the platform: the band's top row first, at its place on the screen.
  scene().frame_row(63)[3] = 77;  // top row of the scene
  scene().frame_row(48)[15] = 78; // row 15 from the top
  // Set by hand because the two pixels were written straight into the frame, past the code that
  // tracks changes.
  scene().update = UpdateRect{5, 6, 5, 6};
  compose_and_present();
  ASSERT_EQ(display_->bands.size(), 1u);
  const Band& got = display_->bands[0];
  EXPECT_EQ(got.band.width, 16);
  EXPECT_EQ(got.band.height, 16);
  EXPECT_EQ(got.band.x, 0);
  EXPECT_EQ(got.band.y, 0);
  EXPECT_EQ(got.band.scene_w, 96);
  EXPECT_EQ(got.band.scene_h, 64);
  EXPECT_EQ(got.at(3, 0), 77);
  EXPECT_EQ(got.at(15, 15), 78);
  // One for each of the two compositions so far.
  EXPECT_EQ(display_->ended_frames, 2);
  EXPECT_TRUE(scene().update.empty());
  compose_and_present();
  EXPECT_EQ(display_->bands.size(), 1u) << "nothing changed, nothing presented";
}

TEST_F(SceneTest, TheDisplayScaleStepsBySixteenths) {
  make_scene(20, 15);  // 640 x 480
  struct Case { int32_t cw, ch; double scale; int32_t dw, dh, off_x, off_y; };
  // Four pixels are added to the client size before dividing, which is why 636 still gives scale
  // 1. The offset centres the picture and turns negative when it is larger than the window: (964 -
  // 960) / 2 = 2, but (10 - 40) / 2 = -15.
  const Case cases[] = {
      {964, 724, 1.5, 960, 720, 2, 2},       // 968 / 640 = 1.5125, truncated to 24/16
      {640, 480, 1.0, 640, 480, 0, 0},
      {636, 600, 1.0, 640, 480, -2, 60},     // 4 pixels short still shows scale 1
      {10, 10, 1.0 / 16, 40, 30, -15, -10},  // below 1/16: 1/16
  };
  for (const Case& c : cases) {
    display_->cw = c.cw;
    display_->ch = c.ch;
    relayout_display();
    const DisplayMapping& m = scene().display;
    // Exact comparison works because sixteenths have an exact binary form.
    EXPECT_EQ(m.scale, c.scale) << c.cw;
    EXPECT_EQ(m.dw, c.dw) << c.cw;
    EXPECT_EQ(m.dh, c.dh) << c.cw;
    EXPECT_EQ(m.off_x, c.off_x) << c.cw;
    EXPECT_EQ(m.off_y, c.off_y) << c.cw;
  }
  // At 1.5 the repaint presents the whole scene at 960 x 720 inside the margins, and a band
  // lands on whole screen pixels, shifted by the offsets.
  display_->cw = 964;
  display_->ch = 724;
  // Drops the strips recorded by the cases above.
  display_->greys.clear();
  relayout_display();
  // The strips come in the order top, bottom, left, right, and the top and bottom ones span the
  // full client width.
  const std::vector<platform::Rect> margins = {
      {0, 0, 964, 2}, {0, 721, 964, 724}, {0, 0, 2, 724}, {961, 0, 964, 724}};
  ASSERT_EQ(display_->greys.size(), margins.size());
  for (size_t i = 0; i < margins.size(); i++) {
    EXPECT_EQ(display_->greys[i].left, margins[i].left) << i;
    EXPECT_EQ(display_->greys[i].top, margins[i].top) << i;
    EXPECT_EQ(display_->greys[i].right, margins[i].right) << i;
    EXPECT_EQ(display_->greys[i].bottom, margins[i].bottom) << i;
  }
  const platform::FrameBand& whole = display_->bands.back().band;
  EXPECT_EQ(whole.width, 640);
  EXPECT_EQ(whole.height, 480);
  EXPECT_EQ(whole.dest.left, 2);
  EXPECT_EQ(whole.dest.top, 2);
  EXPECT_EQ(whole.dest.right, 962);
  EXPECT_EQ(whole.dest.bottom, 722);
  // Columns 20 to 40 widen to 16 to 48 and rows 100 to 101 to 96 to 112. At scale 1.5 that is 48
  // by 24 screen pixels. Multiples of 16 times a scale in sixteenths are whole numbers, so bands
  // meet without gaps.
  PresentedBand b = widened_band(UpdateRect{20, 40, 100, 101}, 640, 480, scene().display);
  EXPECT_EQ(b.left, 16 * 1.5 + 2);
  EXPECT_EQ(b.width, 72 - 24);
  EXPECT_EQ(b.top, 96 * 1.5 + 2);
  EXPECT_EQ(b.height, 24);
}

TEST_F(SceneTest, ReplacingTheSceneMapRefillsTheBackgroundOnlyWhenTheSizeChanges) {
  make_scene(4, 3);
  // The window's outer size is the 128 x 96 scene plus the fixture's frame, 16 wide and 38 high.
  display_->rect = {100, 100, 100 + 128 + 16, 100 + 96 + 38};
  // A marker that a refill of the background would erase.
  scene().background_row(10)[10] = 9;
  uint8_t* buffer = scene().background;

  Map same;
  same.new_map(4, 3);
  map_buf().set(0, same);
  scene_map_replaced();
  EXPECT_EQ(scene().background_row(10)[10], 9) << "the same size keeps the background";
  // The stored map no longer shares its record with the local one, so a later change to the scene
  // map cannot reach the variable it came from.
  EXPECT_FALSE(map_buf().get(0).same_record(same)) << "the scene map is made private";

  Map smaller;
  smaller.new_map(2, 2);
  map_buf().set(0, smaller);
  scene_map_replaced();
  EXPECT_EQ(scene().width, 64);
  EXPECT_EQ(scene().height, 64);
  EXPECT_EQ(scene().background, buffer) << "a smaller scene keeps its buffers";
  for (int32_t i = 0; i < 64 * 64; i++) ASSERT_EQ(scene().background[i], kBg) << i;
  // The window keeps its centre and scale; its display area becomes the scene.
  EXPECT_EQ(display_->cw, 64);
  EXPECT_EQ(display_->ch, 64);
  const platform::Rect r = display_->rect;
  // The centre is (172, 167). The new window is 80 by 102, so it runs from 132 to 212 across and
  // from 116 to 218 down.
  EXPECT_EQ((r.left + r.right) / 2, (100 + 244) / 2);
  EXPECT_EQ((r.top + r.bottom) / 2, (100 + 234) / 2);
  // Everything is drawn again.
  ASSERT_FALSE(display_->bands.empty());
  EXPECT_EQ(display_->bands.back().band.width, 64);
  EXPECT_EQ(display_->bands.back().band.height, 64);
}

TEST_F(SceneTest, AWindowNotYetShownIsShownAndTheWholeScenePresented) {
  make_scene(2, 2);
  // The fixture starts with the window marked as shown, so the first-show path has to be armed
  // here.
  console_state().main_shown = false;
  compose_and_present();
  EXPECT_TRUE(display_->shown);
  EXPECT_TRUE(console_state().main_shown);
  ASSERT_EQ(display_->bands.size(), 1u);
  EXPECT_EQ(display_->bands[0].band.width, 64);
  EXPECT_EQ(display_->bands[0].at(0, 0), kBg);
}

TEST_F(SceneTest, ConsoleModeComposesNothingButStartsTheFrameCountdown) {
  // The hook lambda captures nothing, so its counter must be static. It is set to 0 separately
  // because a static keeps its value when the test is repeated in one process.
  static int frames_done;
  frames_done = 0;
  set_scene_hooks(SceneHooks{[] { frames_done++; }});
  make_scene(2, 2);
  console_state().console_mode = true;
  compose_and_present();
  EXPECT_EQ(frames_done, 1);
  EXPECT_TRUE(display_->bands.empty());
  // The skipped composition leaves the flags set, so the first one after console mode still draws
  // the scene.
  EXPECT_EQ(scene().dirty[0], 1);
  console_state().console_mode = false;
  compose_and_present();
  EXPECT_EQ(frames_done, 2);
  EXPECT_EQ(display_->bands.size(), 1u);
}

TEST_F(SceneTest, InItemModeTheSceneIsNeitherComposedNorPresented) {
  make_scene(2, 2);
  display_->cw = 200;
  display_->ch = 100;
  scene().item_mode = true;
  relayout_display();
  // One rectangle covers the whole 200 x 100 client area instead of four margins around a picture.
  ASSERT_EQ(display_->greys.size(), 1u);
  EXPECT_EQ(display_->greys[0].right, 200);
  EXPECT_EQ(display_->greys[0].bottom, 100);
  EXPECT_TRUE(display_->bands.empty());
  EXPECT_EQ(scene().dirty[0], 1) << "the blocks wait for the scene to come back";
  scene().item_mode = false;
  compose_and_present();
  EXPECT_EQ(display_->bands.size(), 1u);
}

TEST_F(SceneTest, AnEmptyMapBufIsReportedAndLaidOutAsOneCell) {
  // The log is shared by the whole process, so entries from earlier tests would spoil the count.
  internal_error_log().reset();
  // No map was made, so the buffer is still empty after the fixture's reset. Layout must report
  // this once and fall back to a single 32 x 32 cell.
  layout_scene();
  EXPECT_EQ(internal_error_log().count, 1);
  EXPECT_EQ(scene().width, 32);
  EXPECT_EQ(scene().height, 32);
}

}  // namespace
}  // namespace mokel
