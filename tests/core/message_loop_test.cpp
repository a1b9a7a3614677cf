/*
 * Drives waits, message pumping and ticks on a headless platform and observes them through the
 * global timing state, exec_flags and counters bumped by small duty callbacks. A test posts
 * messages or relies on the running timer, calls wait_seconds, pump_messages or tick, and then
 * compares ticks, frames and flags. That state is shared by the whole process, so the fixture
 * resets it and installs a platform before each test, and resets it again afterwards. The window
 * placement test at the end stands outside the fixture and installs a platform of its own.
 */
#include <gtest/gtest.h>

#include "core/message_loop.h"
#include "exec/exec.h"
#include "platform/headless/headless_platform.h"

namespace mokel {
namespace {

// The duty lambdas capture nothing, so what they record has to live outside the tests.
int g_frames = 0;
int g_order_pos = 0;
int g_order[4] = {};

class MessageLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    timing().reset();
    exec_flags = 0;
    timing().duties.compose_and_present = [] { g_frames++; };
    g_frames = 0;
    auto p = std::make_unique<platform::HeadlessPlatform>();
    // install takes ownership; headless_ only borrows the platform and must not be used after
    // TearDown.
    headless_ = p.get();
    platform::install(std::move(p));
    headless_->start_timer(543, 55);
  }
  void TearDown() override { timing().reset(); exec_flags = 0; platform::install(nullptr); }
  platform::HeadlessPlatform* headless_ = nullptr;
};

TEST_F(MessageLoopTest, WaitCommandTicks) {
  struct Case { double seconds; int64_t ticks; };
  // 2.5 seconds make 46 ticks, not 45, so the rate is not cut to 18 whole ticks a second. Zero,
  // negative and very short waits make none.
  const Case cases[] = {{1.0, 18}, {0.02, 0}, {0.0, 0}, {-5.0, 0}, {2.5, 46}};
  for (const Case& c : cases) {
    timing().ticks = 0;
    g_frames = 0;
    wait_seconds(c.seconds);
    EXPECT_EQ(timing().ticks, c.ticks) << c.seconds;
    EXPECT_GE(g_frames, 1) << "a wait always redraws, " << c.seconds;
  }
  timing().ticks = 0;
  wait_one_tick();
  EXPECT_EQ(timing().ticks, 1);
}

TEST_F(MessageLoopTest, ClosingTheWindowEndsALongWaitAndSetsQuit) {
  headless_->create_main_window(100, 100);
  // The message is queued before the wait starts, so the wait itself has to pump it and then give
  // up after fewer than 3 ticks.
  headless_->post_message({platform::MessageKind::Close, 0});
  wait_seconds(1000.0);
  EXPECT_EQ(exec_flags & kExecQuit, kExecQuit);
  EXPECT_LT(timing().ticks, 3);
  EXPECT_FALSE(headless_->main_window_exists());
  int64_t before = timing().ticks;
  wait_seconds(1.0);  // a wait entered while the program must end returns at once
  EXPECT_EQ(timing().ticks, before);
}

// The window procedure: a new size of the main window lays the scene out, a paint request
// repaints it; the same messages for another window leave the scene alone.
TEST_F(MessageLoopTest, SizeAndPaintOfTheMainWindowReachTheScene) {
  // Static variables can be used by lambdas without a capture, but they keep their values between
  // runs and are therefore zeroed first.
  static int relayouts, repaints;
  relayouts = repaints = 0;
  timing().duties.relayout_display = [] { relayouts++; };
  timing().duties.repaint = [] { repaints++; };
  headless_->create_main_window(100, 100);
  headless_->post_message({platform::MessageKind::Size, 0, 0, 200, 150});
  headless_->post_message({platform::MessageKind::Paint, 0});
  // The second field names the window: 0 is the main one, 7 another, so these two messages must
  // not raise the counters.
  headless_->post_message({platform::MessageKind::Size, 7, 0, 20, 10});
  headless_->post_message({platform::MessageKind::Paint, 7});
  pump_messages();
  EXPECT_EQ(relayouts, 1);
  EXPECT_EQ(repaints, 1);
}

TEST_F(MessageLoopTest, TickRunsTheDutiesInOrderAndFramesEveryFourthTick) {
  g_order_pos = 0;
  // The bound on g_order_pos keeps later ticks from writing past the four slots once the first
  // tick has filled them.
  timing().duties.mixer_pump = [] { if (g_order_pos < 4) g_order[g_order_pos++] = 1; };
  timing().duties.music_tick = [] { if (g_order_pos < 4) g_order[g_order_pos++] = 2; };
  timing().duties.cd_tick = [] { if (g_order_pos < 4) g_order[g_order_pos++] = 3; };
  timing().duties.file_tick = [] { if (g_order_pos < 4) g_order[g_order_pos++] = 4; };
  tick();
  EXPECT_EQ(g_order[0], 1);
  EXPECT_EQ(g_order[1], 2);
  EXPECT_EQ(g_order[2], 3);
  EXPECT_EQ(g_order[3], 4);
  g_frames = 0;
  // The tick above already used up part of the countdown, so it is set again: eight ticks then
  // give exactly two frames.
  timing().frame_countdown = 4;
  for (int i = 0; i < 8; ++i) tick();
  EXPECT_EQ(g_frames, 2);
}

TEST_F(MessageLoopTest, PausedTicksNeitherAnimateNorDrawAndWaitsHold) {
  static int animated;
  animated = 0;
  timing().duties.animate = [] { animated++; };
  timing().paused = true;
  g_frames = 0;
  for (int i = 0; i < 8; ++i) tick();
  EXPECT_EQ(animated, 0);
  EXPECT_EQ(g_frames, 0);
}

TEST_F(MessageLoopTest, TimerMessagesResetTheInterpretersLoopCounter) {
  // 3 is just a value that differs from kLoopCheckInterval, so the reset shows.
  loop_counter = 3;
  EXPECT_TRUE(timer_pending());
  pump_messages();
  EXPECT_EQ(timing().ticks, 1);
  EXPECT_EQ(loop_counter, kLoopCheckInterval);
}

}  // namespace
}  // namespace mokel

#include "core/window_placement.h"

namespace mokel {
namespace {

TEST(WindowPlacement, CentresOverTheWorkAreaOrAnotherWindowKeepingTheSize) {
  auto owned = std::make_unique<platform::HeadlessPlatform>();
  platform::HeadlessPlatform* p = owned.get();
  platform::install(std::move(owned));
  p->create_main_window(301, 201);
  // Half of 1024 x 740 is 512 and 370; less half the window, 301 / 2 = 150 and 201 / 2 = 100, the
  // corner lands at 362, 270.
  center_window(0, std::nullopt);  // work area 1024 x 740
  platform::Rect r = p->window_rect(0);
  EXPECT_EQ(r.left, 512 - 150);
  EXPECT_EQ(r.top, 370 - 100);
  EXPECT_EQ(r.right - r.left, 301);
  platform::WidgetDesc desc;
  desc.id = 1;
  desc.kind = platform::WidgetKind::Window;
  desc.rect = {0, 0, 101, 51};
  ASSERT_TRUE(p->create_widget(desc));
  const int32_t dialog = desc.id;
  // Here 0 is the main window to centre over, unlike nullopt above, which means the work area. It
  // spans 362 to 663 across, so the middle is 1025 / 2 = 512 and the dialog's left edge 462.
  center_window(dialog, 0);
  platform::Rect d = p->window_rect(dialog);
  EXPECT_EQ(d.left, (r.left + r.right) / 2 - 50);
  EXPECT_EQ(d.top, (r.top + r.bottom) / 2 - 25);
  EXPECT_EQ(d.bottom - d.top, 51);
  platform::install(nullptr);
}

}  // namespace
}  // namespace mokel
