// The message loop hands every message to the input filter before dispatching it.
#include <gtest/gtest.h>

#include "core/message_loop.h"
#include "exec/exec.h"
#include "input/input_state.h"
#include "platform/headless/headless_platform.h"

namespace mokel {
namespace {

using platform::Message;
using platform::MessageKind;

int g_dispatched = 0;

class MessageLoopInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    timing().reset();
    input_state().reset();
    exec_flags = 0;
    g_dispatched = 0;
    // The lambda captures nothing, so it counts in a global, which SetUp sets back to zero for
    // every test.
    timing().duties.dispatch = [](const Message&) { g_dispatched++; };
    auto p = std::make_unique<platform::HeadlessPlatform>();
    // The raw pointer is taken before the move, since p is empty once install has the platform.
    headless_ = p.get();
    platform::install(std::move(p));
    headless_->create_main_window(480, 320);
  }
  void TearDown() override {
    timing().reset();
    input_state().reset();
    exec_flags = 0;
    platform::install(nullptr);
  }
  platform::HeadlessPlatform* headless_ = nullptr;
};

TEST_F(MessageLoopInputTest, KeysPauseAndConsumedMessagesGoThroughTheFilter) {
  headless_->post_message({MessageKind::KeyDown, 0, 65});
  headless_->post_message({MessageKind::KeyDown, 0, 18});  // Alt: consumed, never dispatched
  headless_->post_message({MessageKind::KeyDown, 0, 19});
  pump_messages();
  EXPECT_TRUE(timing().paused);
  // Of the three key-downs only Alt is held back; the pause key is dispatched like the letter.
  EXPECT_EQ(g_dispatched, 2);
  EXPECT_EQ(take_key(), 65);
  // Consumed means not dispatched, yet Alt's code is still recorded. The pause key leaves no code,
  // so the next read gives 0.
  EXPECT_EQ(take_key(), 18);
  EXPECT_EQ(take_key(), 0);
  headless_->post_message({MessageKind::KeyDown, 0, 66});
  pump_messages();
  EXPECT_FALSE(timing().paused);
  // The key that ends the pause is swallowed: 66 resumes but is not recorded.
  EXPECT_FALSE(key_waiting());
}

TEST_F(MessageLoopInputTest, LockChangesReachThePlatformAndTheMouseIsMeasuredInFields) {
  set_lock(20, true);
  // In a client area 320 pixels high with 32 pixels to a field, x is 64 / 32 = 2 and y, counted
  // upwards, is (320 - 319) / 32.
  Message move{MessageKind::MouseMove, 0, 0, 64, 319};
  headless_->post_message(move);
  pump_messages();
  EXPECT_TRUE(headless_->lock_state(20));
  // Headless: the scene fills the client area at scale 1.
  EXPECT_DOUBLE_EQ(input_state().mouse_fx, 2.0);
  EXPECT_DOUBLE_EQ(input_state().mouse_fy, 1.0 / 32);
}

}  // namespace
}  // namespace mokel
