/*
 * Polls up to four joysticks on demand through SDL. Each read starts the subsystem if needed, lets
 * SDL notice devices that came or went, then takes the slot's cached handle, or opens one, and
 * copies its axes and buttons.
 */
#include "platform/desktop/joysticks.h"

#include <SDL.h>

namespace mokel::platform::desktop {

Joysticks::~Joysticks() {
  if (!started_) return;
  for (SDL_Joystick*& j : open_) {
    if (j) SDL_JoystickClose(j);
    j = nullptr;
  }
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  SDL_Quit();
}

bool Joysticks::start() {
  // A failed start is remembered, so later reads return at once instead of trying SDL again.
  if (started_ || failed_) return started_;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // There is no SDL window whose focus could matter.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    failed_ = true;
    return false;
  }
  started_ = true;
  return true;
}

SDL_Joystick* Joysticks::open(int32_t index) {
  SDL_Joystick*& j = open_[index];
  // A handle outlives its unplugged device; dropping it frees the slot for whatever device SDL now
  // lists at this index.
  if (j && !SDL_JoystickGetAttached(j)) {
    SDL_JoystickClose(j);
    j = nullptr;
  }
  if (!j && index < SDL_NumJoysticks()) j = SDL_JoystickOpen(index);
  return j;
}

bool Joysticks::read(int32_t index, JoystickState& out) {
  out = {};
  if (index < 0 || index >= kCount || !start()) return false;
  // Devices come and go with the events; SDL's event queue itself is not used.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_JoystickUpdate();
  SDL_Joystick* j = open(index);
  if (!j) return false;
  out.present = true;
  out.x_min = out.y_min = out.z_min = -32768;
  out.x_max = out.y_max = out.z_max = 32767;
  const int axes = SDL_JoystickNumAxes(j);
  out.x = axes > 0 ? SDL_JoystickGetAxis(j, 0) : 0;
  out.y = axes > 1 ? SDL_JoystickGetAxis(j, 1) : 0;
  out.has_z = axes > 2;
  out.z = out.has_z ? SDL_JoystickGetAxis(j, 2) : 0;
  const int buttons = SDL_JoystickNumButtons(j);
  // Shifting 1u by 32 or more is undefined, so buttons from index 32 on are ignored; button 3 sets
  // 0x8.
  for (int b = 0; b < buttons && b < 32; b++)
    if (SDL_JoystickGetButton(j, b)) out.buttons |= 1u << b;
  return true;
}

}  // namespace mokel::platform::desktop
