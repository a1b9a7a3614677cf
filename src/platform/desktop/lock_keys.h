// The toggle states of NumLock, CapsLock, ScrollLock and Insert.
//
// On an X server the first three are its keyboard indicators, read and set through XKB, so
// they agree with the keyboard's lights and with other programs. Insert has no state in the
// window system, and where there is no X server (the offscreen platform of the tests) every
// state is kept here, flipped by each press of its key.
#pragma once

#include <cstdint>

namespace mokel::platform::desktop {

class LockKeys {
 public:
  LockKeys();  // finds the X display when the window system is X
  bool state(int32_t vk);
  void set_state(int32_t vk, bool on);
  // A lock key was pressed: its kept state flips (the X server flips its own).
  void key_pressed(int32_t vk);

 private:
  static int index_of(int32_t vk);  // -1: not a lock key
  void* x_display_ = nullptr;       // the X server's connection, owned by the toolkit
  bool kept_[4] = {};               // NumLock, CapsLock, ScrollLock, Insert
};

}  // namespace mokel::platform::desktop
