// The four joysticks as the program's joystick queries see them.
//
// A joystick is read at most once per tick, and only when a query asks for it. A joystick that
// cannot be read reads as centred with no buttons and is not tried again for 90 ticks (about
// five seconds), so a program polling a missing device costs nothing. Each axis is -1 .. 1 in
// steps of 0.001 (y positive upward) and moves only when the raw position changes by more than
// 1/512 of the axis range: a dead band against jitter.
#pragma once

#include <cstdint>
#include <limits>

namespace mokel {

inline constexpr int32_t kJoystickCount = 4;
inline constexpr int32_t kJoystickRetryTicks = 90;

struct Joystick {
  double axes[3] = {};          // x, y, z
  bool buttons[4] = {};         // buttons 1 .. 4
  int64_t last_raw[3] = {kNoRaw, kNoRaw, kNoRaw};  // the raw positions the axes were taken from
  bool polled = false;          // read in this tick already
  int32_t retry = -1;           // ticks until the next try after a failure; below 0: try

  // No joystick reports it, so the first reading is always taken.
  static constexpr int64_t kNoRaw = std::numeric_limits<int64_t>::min();
};

struct JoystickStates {
  Joystick sticks[kJoystickCount];
  void reset() { *this = JoystickStates{}; }
};
JoystickStates& joysticks();

// The tick's duty: every joystick may be read again, and a failed one's wait counts down.
void joystick_countdowns();
// Refreshes joystick j (0 .. 3) through the platform, unless it was read in this tick or is
// waiting after a failure.
void poll_joystick(int32_t j);

}  // namespace mokel
