// The desktop backend's pieces without a window: the key table, the sizing rules and the
// joysticks (through an SDL virtual device, so no hardware is needed).
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/desktop/joysticks.h"
#include "platform/desktop/key_map.h"
#include "platform/desktop/window_sizing.h"

namespace mokel::platform::desktop {
namespace {

TEST(DesktopKeyMap, RawCodesScanCodesAndExtendedFlags) {
  struct Case { uint32_t x_keycode; bool numlock, shift; int32_t vk, scan; bool extended; };
  const Case cases[] = {
      {36, false, false, 13, 0x1C, false},   // main Enter
      {104, false, false, 13, 0x1C, true},   // keypad Enter
      {37, false, false, 17, 0x1D, false},   // left Ctrl
      {105, false, false, 17, 0x1D, true},   // right Ctrl
      {64, false, false, 18, 0x38, false},   // left Alt
      {108, false, false, 18, 0x38, true},   // AltGr
      {50, false, false, 16, 0x2A, false},   // left Shift
      {62, false, false, 16, 0x36, false},   // right Shift: scan code 54
      {111, false, false, 38, 0x48, true},   // cursor Up
      {80, false, false, 38, 0x48, false},   // keypad 8, NumLock off
      {80, true, false, 104, 0x48, false},   // keypad 8, NumLock on
      {80, true, true, 38, 0x48, false},     // ... with Shift
      {90, true, false, 96, 0x52, false},    // keypad 0
      {91, true, false, 110, 0x53, false},   // keypad point
      {82, true, false, 109, 0x4A, false},   // keypad minus is no digit
      {77, false, false, 144, 0x45, true},   // NumLock
      {127, false, false, 19, 0x45, false},  // Pause
      {95, false, false, 122, 0x57, false},  // F11
      {133, false, false, 91, 0x5B, true},   // left Windows key
      {94, false, false, 226, 0x56, false},  // the key beside left Shift
      {7, false, false, 0, 0, false},        // below the X range
      {255, false, false, 0, 0, false},      // a key with no code
      {92, false, false, 0, 0x54, false},    // a hole in the table: no code
  };
  for (const Case& c : cases) {
    const KeyCode k = key_for_x_keycode(c.x_keycode, c.numlock, c.shift);
    EXPECT_EQ(k.vk, c.vk) << c.x_keycode;
    EXPECT_EQ(k.scan, c.scan) << c.x_keycode;
    EXPECT_EQ(k.extended, c.extended) << c.x_keycode;
  }
}

TEST(DesktopKeyMap, OnlyTypingKeysTakeTheLayoutsLetter) {
  EXPECT_EQ(with_layout_letter(key_for_x_keycode(24, false, false), 'A').vk, 'A');    // Q key
  EXPECT_EQ(with_layout_letter(key_for_x_keycode(47, false, false), 'M').vk, 'M');    // ; key (AZERTY M)
  EXPECT_EQ(with_layout_letter(key_for_x_keycode(111, false, false), 'A').vk, 38);    // never the cursor block
  EXPECT_EQ(with_layout_letter(key_for_x_keycode(80, true, false), 'A').vk, 104);     // nor the keypad
  EXPECT_EQ(with_layout_letter(key_for_x_keycode(11, false, false), 0).vk, '2');
}

TEST(DesktopSizing, DragsSettleOnTheProportionsAtSixteenthSteps) {
  struct Case { int32_t cw, ch, w, h; ClientSize settled; };
  const Case cases[] = {
      {700, 500, 480, 320, {720, 480}},  // mean scale 1.51 -> 24/16
      {480, 320, 480, 320, {480, 320}},
      {960, 100, 480, 320, {540, 360}},  // (2 + 0.3125) / 2 x 16 = 18.5 -> 18 (ties to even)
      {1, 1, 480, 320, {30, 20}},        // never below 1/16
      {100, 100, 0, 0, {100, 100}},      // no scene yet: left alone
  };
  for (const Case& c : cases) EXPECT_EQ(snapped_client_size(c.cw, c.ch, c.w, c.h), c.settled) << c.cw << "x" << c.ch;
}

TEST(DesktopSizing, TheFirstWindowIsTheZoomedSceneWithinTheScreen) {
  EXPECT_EQ(first_client_size(480, 320, 2, 1920, 1080), (ClientSize{960, 640}));
  EXPECT_EQ(first_client_size(640, 480, 3, 1920, 1080), (ClientSize{1920, 1080}));
  EXPECT_EQ(first_client_size(640, 480, 0, 1920, 1080), (ClientSize{640, 480}));
}

TEST(DesktopJoysticks, AVirtualDeviceReadsItsAxesAndButtons) {
  Joysticks sticks;
  JoystickState s;
  sticks.read(0, s);  // starts the subsystem
  const int before = SDL_NumJoysticks();
  if (before >= Joysticks::kCount) GTEST_SKIP() << "every joystick slot is taken by a real device";
  EXPECT_FALSE(sticks.read(before, s));
  EXPECT_FALSE(s.present);
  const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 4, 0);
  ASSERT_EQ(device, before) << SDL_GetError();
  SDL_Joystick* handle = SDL_JoystickOpen(device);
  ASSERT_NE(handle, nullptr);
  SDL_JoystickSetVirtualAxis(handle, 0, 32767);
  SDL_JoystickSetVirtualAxis(handle, 1, -32768);
  SDL_JoystickSetVirtualAxis(handle, 2, 100);
  SDL_JoystickSetVirtualButton(handle, 0, 1);
  SDL_JoystickSetVirtualButton(handle, 2, 1);
  ASSERT_TRUE(sticks.read(device, s));
  EXPECT_TRUE(s.present);
  EXPECT_EQ(s.x, 32767);
  EXPECT_EQ(s.y, -32768);
  EXPECT_TRUE(s.has_z);
  EXPECT_EQ(s.z, 100);
  EXPECT_EQ(s.x_min, -32768);
  EXPECT_EQ(s.x_max, 32767);
  EXPECT_EQ(s.buttons, 0b101u);
  SDL_JoystickClose(handle);
  SDL_JoystickDetachVirtual(device);
  EXPECT_FALSE(sticks.read(device, s));
  EXPECT_FALSE(sticks.read(Joysticks::kCount, s));
  EXPECT_FALSE(sticks.read(-1, s));
}

}  // namespace
}  // namespace mokel::platform::desktop
