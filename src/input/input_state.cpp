/*
 * Holds the one shared record of keyboard and mouse state that the input filter writes and the
 * queries read. Rings and latches are used up by reading, while held keys are not. Lock changes
 * run the other way: set_lock alters the record at once, and apply_lock_changes passes them to the
 * platform later.
 */
#include "input/input_state.h"

#include "platform/display.h"

namespace mokel {

InputState& input_state() {
  static InputState state;
  return state;
}

int32_t take_key() {
  // pop leaves this untouched on an empty ring, so 0 means no key; the filter pushes codes from 1
  // to 255.
  int32_t code = 0;
  input_state().keys.pop(code);
  return code;
}

bool key_waiting() { return !input_state().keys.empty(); }

bool take_char(uint8_t& c) { return input_state().chars.pop(c); }

bool key_held(int32_t code) { return code >= 1 && code <= 255 && input_state().key_down[code] != 0; }

bool key_pressed(int32_t code, bool paused) {
  // The filter never marks Pause down, so key_down cannot answer for it.
  if (code == 19) return paused;
  if (code == 0) return input_state().keys_down == 0 && !paused;
  return key_held(code);
}

bool take_mouse_latch(MouseLatch latch) {
  bool& l = input_state().latches[static_cast<int>(latch)];
  bool was = l;
  l = false;
  return was;
}

int32_t lock_index(int32_t vk) {
  for (int32_t i = 0; i < 4; ++i) {
    if (kLockKeys[i] == vk) return i;
  }
  return -1;
}

bool lock_on(int32_t vk) {
  int32_t i = lock_index(vk);
  return i >= 0 && input_state().locks[i] != 0;
}

void set_lock(int32_t vk, bool on) {
  int32_t i = lock_index(vk);
  if (i < 0) return;
  input_state().locks[i] = on ? 1 : 0;
  // Until this is cleared, read_lock_states skips the lock and cannot overwrite the new value with
  // the platform's old one.
  input_state().lock_pending[i] = 1;
}

void apply_lock_changes() {
  InputState& s = input_state();
  // Called before every batch of messages; a lock change is rare.
  if ((s.lock_pending[0] | s.lock_pending[1] | s.lock_pending[2] | s.lock_pending[3]) == 0) return;
  for (int32_t i = 0; i < 4; ++i) {
    if (!s.lock_pending[i]) continue;
    s.lock_pending[i] = 0;
    platform::display().set_lock_state(kLockKeys[i], s.locks[i] != 0);
  }
}

void read_lock_states() {
  InputState& s = input_state();
  for (int32_t i = 0; i < 4; ++i) {
    if (!s.lock_pending[i]) s.locks[i] = platform::display().lock_state(kLockKeys[i]) ? 1 : 0;
  }
}

void update_mouse_fields(const SceneMapping& m) {
  InputState& s = input_state();
  // This runs on every tick; the fields change only with the mouse or the mapping.
  const InputState::FieldsSource source{s.mouse_x, s.mouse_y, m.scale, m.off_x, m.off_y, m.dh};
  if (s.fields_known && s.fields_source == source) return;
  s.fields_source = source;
  s.fields_known = true;
  // A display too small to measure still has a scale; never divide by zero.
  double scale = m.scale > 0.0 ? m.scale : 1.0 / 16.0;
  s.mouse_fx = (static_cast<double>(s.mouse_x) - m.off_x) / scale / 32.0;
  // Measured up from the scene's bottom edge: off_y 20, dh 640, mouse_y 532 and scale 2 give 128 /
  // 2 / 32 = 2.0.
  s.mouse_fy = (static_cast<double>(m.off_y) + m.dh - s.mouse_y) / scale / 32.0;
}

}  // namespace mokel
