// The key, character, lock, mouse and joystick elements run as item trees. Input arrives as
// the platform's messages, queued before the element runs, and reaches the input state through
// the message loop and the input filter the first time the element lets messages through.
#include "functions/input_rows.h"

#include "graphics_run_fixture.h"
#include "input/input_state.h"
#include "input/joystick.h"
#include "ui/console.h"

namespace mokel::test {
namespace {

using platform::Message;
using platform::MessageKind;

class InputRows : public GraphicsRun {
 protected:
  void post(MessageKind kind, int32_t code, int32_t x = 0, int32_t y = 0, uint32_t flags = 0) {
    Message m;
    m.kind = kind;
    m.code = code;
    m.x = x;
    m.y = y;
    m.flags = flags;
    platform::display().post_message(m);
  }
  void key_down(int32_t vk) { post(MessageKind::KeyDown, vk); }
  void key_up(int32_t vk) { post(MessageKind::KeyUp, vk); }
  void type(uint8_t c) { post(MessageKind::Char, c); }
  // Lets the queued messages through, without a tick.
  void pump() { pump_messages(); }
};

TEST_F(InputRows, KeyWaitTakesTheNextKeyLettingTicksThroughUntilOneComes) {
  start(2, 2);
  EXPECT_EQ(eval_number(item("key_read")), 0);  // empty: no wait
  key_down(65);
  key_up(65);
  key_down(66);
  int64_t before = timing().ticks;
  EXPECT_EQ(eval_number(item("key_wait")), 65);
  EXPECT_EQ(timing().ticks - before, 1);
  EXPECT_TRUE(eval_logic(item("key_pressed", {n(66)})));
  EXPECT_FALSE(eval_logic(item("key_pressed", {n(65)})));
  EXPECT_FALSE(eval_logic(item("key_pressed", {n(0)})));
  EXPECT_FALSE(eval_logic(item("key_pressed", {n(256)})));
  EXPECT_EQ(run(item("key_wait")), 0);  // 66 was there: dropped without waiting
  EXPECT_EQ(eval_number(item("key_read")), 0);
  key_up(66);
  pump();
  EXPECT_TRUE(eval_logic(item("key_pressed", {n(0)})));
}

TEST_F(InputRows, CharactersComeFromTheirOwnRing) {
  start(2, 2);
  EXPECT_EQ(eval_text(item("char_read")), "");
  type('a');
  type(0xE8);  // code page 1250
  type('z');
  EXPECT_EQ(eval_text(item("char_wait")), "a");
  EXPECT_EQ(eval_text(item("char_read")), "\xE8");
  EXPECT_EQ(eval_number(item("key_read")), 0);  // typing presses no key
  run(item("char_wait"));                        // drops the z
  EXPECT_EQ(eval_text(item("char_read")), "");
  type('q');
  EXPECT_EQ(run(item("char_wait")), 1);
  EXPECT_EQ(eval_text(item("char_read")), "");
}

TEST_F(InputRows, WaitsDoNotWaitWhenNoKeyCanCome) {
  start(2, 2);
  console_state().console_mode = true;
  EXPECT_EQ(run(item("key_wait")), 0);
  EXPECT_EQ(eval_number(item("key_wait")), 0);
  EXPECT_EQ(eval_text(item("char_wait")), "");
  console_state().console_mode = false;

  scene().item_mode = true;
  EXPECT_EQ(run(item("char_wait")), 0);
  scene().item_mode = false;

  // A program that must end takes what is there, and waits for nothing.
  key_down(70);
  key_down(71);
  pump();
  exec_flags = kExecQuit;
  EXPECT_EQ(eval_number(item("key_wait")), 70);
  EXPECT_EQ(run(item("key_wait")), 0);
  EXPECT_EQ(eval_number(item("key_wait")), 0);
  exec_flags = 0;
}

TEST_F(InputRows, LockCommandsChangeTheStateNowAndThePlatformAtTheNextMessages) {
  start(2, 2);
  run(item("caps_lock", {item("true")}));
  run(item("insert_mode", {item("true")}));
  EXPECT_TRUE(eval_logic(item("caps_lock")));
  EXPECT_TRUE(eval_logic(item("insert_mode")));
  EXPECT_FALSE(eval_logic(item("num_lock")));
  EXPECT_FALSE(platform::display().lock_state(20));
  pump();
  EXPECT_TRUE(platform::display().lock_state(20));
  EXPECT_TRUE(platform::display().lock_state(45));
  run(item("caps_lock", {item("false")}));
  run(item("scroll_lock", {item("true")}));
  pump();
  EXPECT_FALSE(platform::display().lock_state(20));
  EXPECT_TRUE(platform::display().lock_state(145));
  EXPECT_TRUE(eval_logic(item("scroll_lock")));
}

TEST_F(InputRows, MouseQueriesReadThePositionInFieldsButtonsAndLatches) {
  start(4, 2);  // 128 x 64 pixels at scale 1
  settle();     // the first frame shows the window and lays out the display
  post(MessageKind::MouseMove, 0, 48, 63);
  post(MessageKind::MouseDown, 1, 48, 63, platform::kFlagLeftHeld);
  wait_one_tick();
  EXPECT_EQ(eval_number(item("mouse_x")), 1.5);
  EXPECT_EQ(eval_number(item("mouse_y")), 1.0 / 32);
  EXPECT_TRUE(eval_logic(item("mouse_left")));
  EXPECT_FALSE(eval_logic(item("mouse_right")));
  EXPECT_TRUE(eval_logic(item("mouse_left_click")));
  EXPECT_FALSE(eval_logic(item("mouse_left_click")));  // read once
  EXPECT_FALSE(eval_logic(item("mouse_left_double")));
  auto area = [](double x, double y, double w, double h) {
    return item("mouse_in_area", {param("mouse_in_area_x", {n(x)}), param("mouse_in_area_y", {n(y)}),
                                  param("mouse_in_area_width", {n(w)}), param("mouse_in_area_height", {n(h)})});
  };
  EXPECT_TRUE(eval_logic(item("mouse_in_area")));
  EXPECT_TRUE(eval_logic(area(1.5, 0, 1, 1)));
  EXPECT_FALSE(eval_logic(area(0.5, 0, 1, 1)));  // the right edge is outside
  EXPECT_FALSE(eval_logic(area(0, 0.5, 4, 1)));

  post(MessageKind::MouseUp, 1, 48, 63);
  post(MessageKind::MouseDown, 2, 48, 63, platform::kFlagRightHeld);
  post(MessageKind::MouseDoubleClick, 2, 48, 63, platform::kFlagRightHeld);
  wait_one_tick();
  EXPECT_FALSE(eval_logic(item("mouse_left")));
  EXPECT_TRUE(eval_logic(item("mouse_right")));
  EXPECT_TRUE(eval_logic(item("mouse_right_click")));
  EXPECT_TRUE(eval_logic(item("mouse_right_double")));
  EXPECT_FALSE(eval_logic(item("mouse_right_double")));
}

// A joystick the test controls: its raw position, range and buttons, and whether it reads.
class JoystickPlatform : public platform::HeadlessPlatform {
 public:
  platform::JoystickState stick;
  bool works = true;
  int32_t reads = 0;
  bool read_joystick(int32_t index, platform::JoystickState& out) override {
    reads++;
    out = stick;
    return works && index == 1;
  }
};

TEST_F(InputRows, JoysticksAreReadOncePerTickWithADeadBandAndRetriedLate) {
  auto owned = std::make_unique<JoystickPlatform>();
  JoystickPlatform* js = owned.get();
  platform::install(std::move(owned));
  start(2, 2);
  js->stick.present = true;
  js->stick.x = 32767;
  js->stick.y = 0;
  js->stick.buttons = 0b0101;
  EXPECT_EQ(eval_number(item("joystick_x", {n(1)})), 0.0);  // the centre of 0 .. 65535
  EXPECT_EQ(eval_number(item("joystick_y", {n(1)})), 1.0);  // y grows upward
  EXPECT_EQ(js->reads, 1);                                    // once in this tick
  EXPECT_TRUE(eval_logic(item("joystick_button1", {n(1)})));
  EXPECT_FALSE(eval_logic(item("joystick_button2", {n(1)})));
  EXPECT_TRUE(eval_logic(item("joystick_button3", {n(1)})));
  EXPECT_EQ(eval_number(item("joystick_z", {n(1)})), 0.0);  // no z axis

  js->stick.x = 32767 + 128;  // inside the dead band
  wait_one_tick();
  EXPECT_EQ(eval_number(item("joystick_x", {n(1)})), 0.0);
  js->stick.x = 32767 + 129;
  wait_one_tick();
  EXPECT_EQ(eval_number(item("joystick_x", {n(1)})), 0.004);
  js->stick.x = 70000;  // clamped to the range
  wait_one_tick();
  EXPECT_EQ(eval_number(item("joystick_x", {n(1)})), 1.0);

  // Numbers outside 0 .. 3 read nothing; joystick 0 (the default) cannot be read here.
  const int32_t reads = js->reads;
  EXPECT_EQ(eval_number(item("joystick_x", {n(4)})), 0.0);
  EXPECT_FALSE(eval_logic(item("joystick_button1", {n(-1)})));
  EXPECT_EQ(js->reads, reads);
  EXPECT_EQ(eval_number(item("joystick_x")), 0.0);
  EXPECT_EQ(js->reads, reads + 1);
  for (int i = 0; i < 90; i++) {  // not tried again for 90 ticks
    wait_one_tick();
    eval_number(item("joystick_x"));
  }
  EXPECT_EQ(js->reads, reads + 1);
  wait_one_tick();
  eval_number(item("joystick_x"));
  EXPECT_EQ(js->reads, reads + 2);

  js->works = false;  // a failure centres the joystick and drops its buttons
  wait_one_tick();
  EXPECT_EQ(eval_number(item("joystick_x", {n(1)})), 0.0);
  EXPECT_FALSE(eval_logic(item("joystick_button1", {n(1)})));
}

}  // namespace
}  // namespace mokel::test
