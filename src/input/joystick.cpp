#include "input/joystick.h"

#include <algorithm>
#include <cmath>

#include "platform/display.h"

namespace mokel {
namespace {

// The axis value of a raw position p in [lo, hi] (more than 2 positions): x and z grow with p,
// y falls with it; -1 .. 1 in steps of 0.001.
double axis_value(int64_t p, int64_t lo, int64_t hi, bool upward) {
  const double twice = upward ? double(lo + hi - 2 * p + 1) : double(2 * p - lo - hi - 1);
  return std::nearbyint(twice / double(hi - lo + 1) * 1000.0) * 0.001;
}

// Takes the raw position of one axis when it moved past the dead band.
void take_axis(Joystick& j, int axis, int64_t raw, int64_t lo, int64_t hi) {
  if (hi - lo + 1 <= 2) {
    j.axes[axis] = 0.0;
    return;
  }
  const int64_t p = std::clamp(raw, lo, hi);
  const int64_t band = (hi - lo + 1) / 512;
  const int64_t last = j.last_raw[axis];
  if (last != Joystick::kNoRaw && std::llabs(p - last) <= band) return;
  j.last_raw[axis] = p;
  j.axes[axis] = axis_value(p, lo, hi, axis == 1);
}

}  // namespace

JoystickStates& joysticks() {
  static JoystickStates s;
  return s;
}

void joystick_countdowns() {
  for (Joystick& j : joysticks().sticks) {
    j.polled = false;
    if (j.retry >= 0) j.retry--;  // stays at -1 once it may be tried
  }
}

void poll_joystick(int32_t index) {
  if (index < 0 || index >= kJoystickCount) return;
  Joystick& j = joysticks().sticks[index];
  if (j.polled) return;
  j.polled = true;
  if (j.retry >= 0) return;
  platform::JoystickState st;
  if (!platform::display().read_joystick(index, st)) {
    for (double& a : j.axes) a = 0.0;
    for (bool& b : j.buttons) b = false;
    j.retry = kJoystickRetryTicks;
    return;
  }
  take_axis(j, 0, st.x, st.x_min, st.x_max);
  take_axis(j, 1, st.y, st.y_min, st.y_max);
  if (st.has_z) take_axis(j, 2, st.z, st.z_min, st.z_max);
  else j.axes[2] = 0.0;
  for (int b = 0; b < 4; b++) j.buttons[b] = (st.buttons >> b & 1u) != 0;
}

}  // namespace mokel
