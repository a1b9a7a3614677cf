#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "input/input_filter.h"
#include "input/input_state.h"
#include "platform/headless/headless_platform.h"

namespace mokel {
namespace {

using platform::Message;
using platform::MessageKind;

constexpr uint32_t kExt = platform::kFlagExtended;

class InputFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input_state().reset();
    set_input_hooks({});
    auto p = std::make_unique<platform::HeadlessPlatform>();
    headless_ = p.get();
    platform::install(std::move(p));
  }
  void TearDown() override {
    input_state().reset();
    set_input_hooks({});
    platform::install(nullptr);
  }

  bool send(const Message& m) { return input_filter(m, paused_, from_messages_); }
  bool key_down(int32_t vk, uint32_t flags = 0, int32_t scan = 0) {
    Message m{MessageKind::KeyDown, 0, vk};
    m.flags = flags;
    m.scan_code = scan;
    return send(m);
  }
  bool key_up(int32_t vk, uint32_t flags = 0, int32_t scan = 0) {
    Message m{MessageKind::KeyUp, 0, vk};
    m.flags = flags;
    m.scan_code = scan;
    return send(m);
  }
  bool mouse(MessageKind kind, int32_t button, int32_t x, int32_t y, uint32_t held) {
    Message m{kind, 0, button, x, y};
    m.flags = held;
    return send(m);
  }
  std::vector<int32_t> drain_keys() {
    std::vector<int32_t> out;
    while (key_waiting()) out.push_back(take_key());
    return out;
  }

  platform::HeadlessPlatform* headless_ = nullptr;
  bool paused_ = false;
  bool from_messages_ = false;
};

// Every key message of the table goes through the filter as a press and a release: the code
// it records, whether the window system may see the message, and that the release frees it.
TEST_F(InputFilterTest, KeyCodeTable) {
  struct Case { int32_t vk; uint32_t flags; int32_t scan; int32_t code; bool consumed; };
  const Case cases[] = {
      {13, 0, 28, 13, false},       // main Enter
      {13, kExt, 28, 173, false},   // keypad Enter
      {17, 0, 29, 17, false},       // left Ctrl
      {17, kExt, 29, 163, false},   // right Ctrl
      {18, 0, 56, 18, true},        // left Alt: consumed
      {18, kExt, 56, 165, false},   // AltGr
      {16, 0, 42, 16, false},       // left Shift
      {16, 0, 54, 161, false},      // right Shift
      {160, 0, 0, 16, false},       // a backend that tells left from right
      {162, 0, 0, 17, false},
      {164, 0, 0, 18, true},
      {121, 0, 68, 121, true},      // F10: consumed
      {112, 0, 59, 112, false},     // F1
      {65, 0, 30, 65, false},       // A
      // The keypad with NumLock off: navigation codes without the extended flag.
      {45, 0, 82, 96, false}, {35, 0, 79, 97, false}, {40, 0, 80, 98, false},
      {34, 0, 81, 99, false}, {37, 0, 75, 100, false}, {12, 0, 76, 101, false},
      {39, 0, 77, 102, false}, {36, 0, 71, 103, false}, {38, 0, 72, 104, false},
      {33, 0, 73, 105, false}, {46, 0, 83, 110, false},
      // The cursor block: the same codes with the extended flag keep them.
      {45, kExt, 82, 45, false}, {35, kExt, 79, 35, false}, {40, kExt, 80, 40, false},
      {34, kExt, 81, 34, false}, {37, kExt, 75, 37, false}, {39, kExt, 77, 39, false},
      {36, kExt, 71, 36, false}, {38, kExt, 72, 38, false}, {33, kExt, 73, 33, false},
      {46, kExt, 83, 46, false},
      // The keypad with NumLock on already sends the digit codes.
      {96, 0, 82, 96, false}, {105, 0, 73, 105, false}, {110, 0, 83, 110, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "vk " << c.vk << " flags " << c.flags << " scan " << c.scan);
    input_state().reset();
    EXPECT_EQ(key_down(c.vk, c.flags, c.scan), c.consumed);
    EXPECT_TRUE(key_held(c.code));
    EXPECT_EQ(input_state().keys_down, 1);
    EXPECT_EQ(drain_keys(), std::vector<int32_t>{c.code});
    EXPECT_EQ(key_up(c.vk, c.flags, c.scan), c.consumed);
    EXPECT_FALSE(key_held(c.code));
    EXPECT_TRUE(key_pressed(0, false));
  }
}

TEST_F(InputFilterTest, RingsKeepTheLast19Entries) {
  for (int32_t k = 1; k <= 21; ++k) key_down(64 + k);
  std::vector<int32_t> expected;
  for (int32_t k = 3; k <= 21; ++k) expected.push_back(64 + k);
  EXPECT_EQ(drain_keys(), expected);
  EXPECT_EQ(take_key(), 0);

  for (int32_t k = 0; k < 25; ++k) send({MessageKind::Char, 0, 0xC0 + k});
  send({MessageKind::Char, 0, 256});  // not a code page character: ignored
  send({MessageKind::Char, 0, -1});
  std::vector<int32_t> chars;
  uint8_t c = 0;
  while (take_char(c)) chars.push_back(c);
  ASSERT_EQ(chars.size(), 19u);
  EXPECT_EQ(chars.front(), 0xC0 + 6);
  EXPECT_EQ(chars.back(), 0xC0 + 24);
  // The ring wraps: after reading everything it fills again from where it stands.
  send({MessageKind::Char, 0, 'x'});
  ASSERT_TRUE(take_char(c));
  EXPECT_EQ(c, 'x');
}

TEST_F(InputFilterTest, RepeatsAreRecordedButCountedDownOnce) {
  key_down(65);
  key_down(65, platform::kFlagRepeat);
  key_down(66);
  EXPECT_EQ(input_state().keys_down, 2);
  EXPECT_EQ(drain_keys(), (std::vector<int32_t>{65, 65, 66}));
  key_up(65);
  key_up(65);  // a second release of a key that is up changes nothing
  EXPECT_EQ(input_state().keys_down, 1);
  EXPECT_FALSE(key_pressed(0, false));
  key_up(66);
  EXPECT_TRUE(key_pressed(0, false));
  EXPECT_FALSE(key_pressed(0, true));  // paused: "no key" is false
}

TEST_F(InputFilterTest, AltGrDropsTheCtrlTheWindowSystemSendsBeforeIt) {
  // AltGr then a letter: 165 and the letter, and Ctrl is not held.
  key_down(17, 0, 29);
  key_down(18, kExt, 56);
  key_down(69);
  EXPECT_EQ(drain_keys(), (std::vector<int32_t>{165, 69}));
  EXPECT_FALSE(key_held(17));
  EXPECT_TRUE(key_held(165));
  EXPECT_EQ(input_state().keys_down, 2);
  // While AltGr repeats, each repeated Ctrl is dropped again.
  key_down(17, platform::kFlagRepeat, 29);
  key_down(18, kExt | platform::kFlagRepeat, 56);
  EXPECT_EQ(drain_keys(), std::vector<int32_t>{165});
  EXPECT_FALSE(key_held(17));

  // Ctrl really held before AltGr stays held; only the window system's extra one goes.
  input_state().reset();
  key_down(17, 0, 29);
  key_down(17, platform::kFlagRepeat, 29);
  key_down(18, kExt, 56);
  EXPECT_EQ(drain_keys(), (std::vector<int32_t>{17, 165}));
  EXPECT_TRUE(key_held(17));

  // AltGr with no Ctrl before it (a read emptied the ring) takes nothing away.
  input_state().reset();
  key_down(65);
  key_down(18, kExt, 56);
  EXPECT_EQ(drain_keys(), (std::vector<int32_t>{65, 165}));
}

TEST_F(InputFilterTest, PauseKeyPausesAndTheNextPressOnlyResumes) {
  EXPECT_FALSE(key_down(19));
  EXPECT_TRUE(paused_);
  EXPECT_TRUE(key_pressed(19, paused_));
  EXPECT_FALSE(key_held(19));
  EXPECT_FALSE(key_down(18));  // ends the pause; not recorded, not consumed
  EXPECT_FALSE(paused_);
  EXPECT_FALSE(key_held(18));
  EXPECT_FALSE(key_waiting());
  key_up(18);
  key_down(65);
  EXPECT_EQ(drain_keys(), std::vector<int32_t>{65});
}

TEST_F(InputFilterTest, ShiftReleaseFreesTheOtherShiftWhenThePlatformSeesNone) {
  // Without the platform's view, each release frees only its own key.
  key_down(16, 0, 42);
  key_down(16, 0, 54);
  key_up(16, 0, 42);
  EXPECT_TRUE(key_held(161));
  EXPECT_FALSE(key_held(16));

  static bool shift_held_now;
  InputHooks hooks;
  hooks.shift_held = [] { return shift_held_now; };
  set_input_hooks(hooks);
  input_state().reset();
  key_down(16, 0, 42);
  key_down(16, 0, 54);
  shift_held_now = true;  // one Shift is still held: only the released one goes
  key_up(16, 0, 54);
  EXPECT_TRUE(key_held(16));
  EXPECT_FALSE(key_held(161));
  key_down(16, 0, 54);
  shift_held_now = false;  // both went up, the window system reported one release
  key_up(16, 0, 54);
  EXPECT_FALSE(key_held(16));
  EXPECT_FALSE(key_held(161));
  EXPECT_EQ(input_state().keys_down, 0);
}

TEST_F(InputFilterTest, LockKeysFollowThePlatformUnlessTheProgramSetThem) {
  headless_->set_lock_state(20, true);
  key_down(20);  // the keyboard has toggled Caps Lock before the message comes
  EXPECT_TRUE(lock_on(20));
  // Keypad 0 with NumLock off is not the Insert key.
  headless_->set_lock_state(45, true);
  key_down(45);
  EXPECT_FALSE(lock_on(45));
  key_down(45, kExt);
  EXPECT_TRUE(lock_on(45));

  // A change the program made wins until it reaches the platform.
  set_lock(144, true);
  key_down(144);
  EXPECT_TRUE(lock_on(144));
  EXPECT_FALSE(headless_->lock_state(144));
  apply_lock_changes();
  EXPECT_TRUE(headless_->lock_state(144));
  headless_->set_lock_state(144, false);
  key_down(144);
  EXPECT_FALSE(lock_on(144));
  EXPECT_FALSE(lock_on(65));
}

TEST_F(InputFilterTest, FocusClearsTheKeyTableAndGainingItRereadsTheLocks) {
  key_down(65);
  key_down(17, kExt);
  headless_->set_lock_state(145, true);
  set_lock(20, true);
  headless_->set_lock_state(20, false);
  send({MessageKind::Focus, 0, 0});  // lost: held keys would never see their release
  EXPECT_FALSE(key_held(65));
  EXPECT_EQ(input_state().keys_down, 0);
  EXPECT_FALSE(lock_on(145));
  key_down(66);
  send({MessageKind::Focus, 0, 1});
  EXPECT_FALSE(key_held(66));
  EXPECT_TRUE(lock_on(145));
  EXPECT_TRUE(lock_on(20));  // pending: the platform's state is not taken
  EXPECT_EQ(drain_keys(), (std::vector<int32_t>{65, 163, 66}));  // the ring keeps what was typed
  key_down(67);
  send({MessageKind::Focus, 5, 1});  // another window's focus leaves the main window's table
  EXPECT_TRUE(key_held(67));
}

TEST_F(InputFilterTest, KeyMessagesOutsideTheCodeRangeAreIgnored) {
  for (int32_t vk : {0, 256, 1000, -5}) {
    EXPECT_FALSE(key_down(vk));
    EXPECT_FALSE(key_up(vk));
  }
  EXPECT_FALSE(key_waiting());
  EXPECT_EQ(input_state().keys_down, 0);
  EXPECT_FALSE(key_held(0));
  EXPECT_FALSE(key_held(256));
  EXPECT_FALSE(key_pressed(-1, false));
  EXPECT_FALSE(key_pressed(300, false));
}

TEST_F(InputFilterTest, MouseButtonsLatchesAndPosition) {
  using platform::kFlagLeftHeld;
  using platform::kFlagRightHeld;
  EXPECT_FALSE(mouse(MessageKind::MouseMove, 0, 10, 20, 0));
  EXPECT_TRUE(from_messages_);
  EXPECT_EQ(input_state().mouse_x, 10);
  EXPECT_EQ(input_state().mouse_y, 20);
  mouse(MessageKind::MouseDown, 1, 11, 21, kFlagLeftHeld);
  EXPECT_TRUE(input_state().left);
  EXPECT_FALSE(input_state().right);
  mouse(MessageKind::MouseUp, 1, 11, 21, 0);
  EXPECT_FALSE(input_state().left);
  mouse(MessageKind::MouseDoubleClick, 1, 11, 21, kFlagLeftHeld);
  EXPECT_TRUE(input_state().left);
  mouse(MessageKind::MouseUp, 1, 11, 21, 0);
  // Read once after the event: true, then false.
  EXPECT_TRUE(take_mouse_latch(MouseLatch::LeftClick));
  EXPECT_FALSE(take_mouse_latch(MouseLatch::LeftClick));
  EXPECT_TRUE(take_mouse_latch(MouseLatch::LeftDouble));
  EXPECT_FALSE(take_mouse_latch(MouseLatch::LeftDouble));
  EXPECT_FALSE(take_mouse_latch(MouseLatch::RightClick));

  // A press holds its button even when the message's flags leave it out; a move takes the
  // flags as they are.
  mouse(MessageKind::MouseDown, 2, 0, 0, 0);
  EXPECT_TRUE(input_state().right);
  EXPECT_TRUE(take_mouse_latch(MouseLatch::RightClick));
  mouse(MessageKind::MouseMove, 0, 5, 5, kFlagLeftHeld | kFlagRightHeld);
  EXPECT_TRUE(input_state().left);
  mouse(MessageKind::MouseUp, 2, 5, 5, kFlagLeftHeld | kFlagRightHeld);
  EXPECT_FALSE(input_state().right);
  EXPECT_TRUE(input_state().left);
  mouse(MessageKind::MouseDoubleClick, 2, 5, 5, kFlagRightHeld);
  EXPECT_TRUE(take_mouse_latch(MouseLatch::RightDouble));
  EXPECT_FALSE(take_mouse_latch(MouseLatch::RightClick));
  // The middle button sets no latch.
  mouse(MessageKind::MouseDown, 3, 5, 5, platform::kFlagMiddleHeld);
  for (MouseLatch l : {MouseLatch::LeftClick, MouseLatch::LeftDouble, MouseLatch::RightClick,
                       MouseLatch::RightDouble}) {
    EXPECT_FALSE(take_mouse_latch(l));
  }
}

TEST_F(InputFilterTest, OtherWindowsPositionsAreConvertedToTheMainWindow) {
  InputHooks hooks;
  hooks.to_main_client = [](int32_t window, int32_t& x, int32_t& y) {
    x += 100 * window;
    y += 10 * window;
  };
  set_input_hooks(hooks);
  send({MessageKind::MouseMove, 2, 0, 5, 6});
  EXPECT_EQ(input_state().mouse_x, 205);
  EXPECT_EQ(input_state().mouse_y, 26);
  send({MessageKind::MouseMove, 0, 0, 5, 6});
  EXPECT_EQ(input_state().mouse_x, 5);
  EXPECT_EQ(input_state().mouse_y, 6);
}

TEST_F(InputFilterTest, MousePositionInFields) {
  struct Case { int32_t x, y; SceneMapping map; double fx, fy; };
  const Case cases[] = {
      // The bottom-left pixel of a 10-field-high scene at scale 2: one pixel above the bottom.
      {0, 639, {2.0, 0, 0, 640}, 0.0, 1.0 / 2 / 32},
      {0, 319, {1.0, 0, 0, 320}, 0.0, 1.0 / 32},
      {64, 0, {1.0, 0, 0, 320}, 2.0, 10.0},
      // Offsets of a scene centred in a larger display area.
      {2 + 48, 2 + 720 - 48, {1.5, 2, 2, 720}, 1.0, 1.0},
      {0, 0, {1.5, 2, 2, 720}, -2.0 / 1.5 / 32, 722.0 / 1.5 / 32},
  };
  for (const Case& c : cases) {
    send({MessageKind::MouseMove, 0, 0, c.x, c.y});
    update_mouse_fields(c.map);
    EXPECT_DOUBLE_EQ(input_state().mouse_fx, c.fx) << c.x << "," << c.y;
    EXPECT_DOUBLE_EQ(input_state().mouse_fy, c.fy) << c.x << "," << c.y;
  }
  update_mouse_fields({0.0, 0, 0, 0});  // a mapping without a scale does not divide by zero
  EXPECT_TRUE(std::isfinite(input_state().mouse_fx));
}

TEST_F(InputFilterTest, OtherMessagesPassUntouched) {
  for (MessageKind k : {MessageKind::Timer, MessageKind::MouseWheel, MessageKind::Size,
                        MessageKind::Paint, MessageKind::Close, MessageKind::ControlNotify,
                        MessageKind::MusicEnd}) {
    EXPECT_FALSE(send({k, 0, 65, 3, 4}));
  }
  EXPECT_FALSE(from_messages_);
  EXPECT_FALSE(key_waiting());
  EXPECT_EQ(input_state().mouse_x, 0);
}

}  // namespace
}  // namespace mokel
