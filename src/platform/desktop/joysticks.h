// Joysticks through SDL's joystick subsystem alone (no SDL video or audio here, and SDL
// installs no signal handlers). Started on the first read, so a program that never asks for a
// joystick costs nothing; with no device a read just reports none.
#pragma once

#include <cstdint>

#include "platform/display.h"

struct _SDL_Joystick;

namespace mokel::platform::desktop {

class Joysticks {
 public:
  static constexpr int32_t kCount = 4;
  ~Joysticks();
  // Joystick `index` (0..3, the devices in the order SDL lists them): raw axes in SDL's range
  // -32768..32767 and the button bits. False, with `out` cleared, when there is no such device.
  bool read(int32_t index, JoystickState& out);

 private:
  bool start();
  _SDL_Joystick* open(int32_t index);

  bool started_ = false, failed_ = false;
  _SDL_Joystick* open_[kCount] = {};
};

}  // namespace mokel::platform::desktop
