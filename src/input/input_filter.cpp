#include "input/input_filter.h"

#include "input/input_state.h"

namespace mokel {
namespace {

using platform::Message;
using platform::MessageKind;

constexpr int32_t kShift = 16, kCtrl = 17, kAlt = 18, kPause = 19, kF10 = 121;
constexpr int32_t kRightShift = 161, kRightCtrl = 163, kRightAlt = 165, kKeypadEnter = 173;
constexpr int32_t kRightShiftScanCode = 54;

InputHooks installed_hooks;

// With NumLock off the keypad sends the navigation keys without the extended flag; the
// separate cursor block sends them with it. The keypad ones become the digit codes.
int32_t keypad_digit(int32_t vk) {
  switch (vk) {
    case 45: return 96;    // Insert -> keypad 0
    case 35: return 97;    // End
    case 40: return 98;    // Down
    case 34: return 99;    // Page Down
    case 37: return 100;   // Left
    case 12: return 101;   // Clear (keypad 5)
    case 39: return 102;   // Right
    case 36: return 103;   // Home
    case 38: return 104;   // Up
    case 33: return 105;   // Page Up
    case 46: return 110;   // Delete -> keypad decimal point
    default: return vk;
  }
}

bool valid_code(int32_t code) { return code >= 1 && code <= 255; }

void mark_down(InputState& s, int32_t code) {
  if (s.key_down[code]) return;
  s.key_down[code] = 1;
  s.keys_down++;
}

void mark_up(InputState& s, int32_t code) {
  if (!s.key_down[code]) return;
  s.key_down[code] = 0;
  s.keys_down--;
}

bool consumed_key(int32_t code) { return code == kAlt || code == kF10; }

// The window system sends a Ctrl key-down before every AltGr key-down; that Ctrl was never
// pressed, so it leaves the key ring and, unless Ctrl really was down, the key-down table.
void drop_altgr_ctrl(InputState& s) {
  int32_t last = 0;
  if (!s.keys.last(last) || last != kCtrl) return;
  s.keys.drop_last();
  if (!s.ctrl_was_down) mark_up(s, kCtrl);
}

bool key_down(const Message& m, bool& paused) {
  int32_t code = normalise_key(m);
  if (!valid_code(code)) return false;
  if (paused) {
    paused = false;
    return false;
  }
  InputState& s = input_state();
  switch (code) {
    case kCtrl: s.ctrl_was_down = s.key_down[kCtrl] != 0; break;
    case kPause: paused = true; return false;
    case kRightAlt: drop_altgr_ctrl(s); break;
    default: {
      int32_t lock = lock_index(code);
      if (lock >= 0 && !s.lock_pending[lock]) {
        s.locks[lock] = platform::display().lock_state(code) ? 1 : 0;
      }
    }
  }
  mark_down(s, code);
  s.keys.push(code);
  return consumed_key(code);
}

bool key_up(const Message& m) {
  int32_t code = normalise_key(m);
  if (!valid_code(code)) return false;
  InputState& s = input_state();
  mark_up(s, code);
  bool shift_gone = installed_hooks.shift_held && !installed_hooks.shift_held();
  if (shift_gone && code == kShift) mark_up(s, kRightShift);
  if (shift_gone && code == kRightShift) mark_up(s, kShift);
  return consumed_key(code);
}

void record_char(const Message& m) {
  if (m.code >= 0 && m.code <= 255) input_state().chars.push(static_cast<uint8_t>(m.code));
}

void record_mouse(const Message& m, bool& mouse_from_messages) {
  InputState& s = input_state();
  bool left = (m.flags & platform::kFlagLeftHeld) != 0;
  bool right = (m.flags & platform::kFlagRightHeld) != 0;
  bool press = m.kind == MessageKind::MouseDown || m.kind == MessageKind::MouseDoubleClick;
  bool dbl = m.kind == MessageKind::MouseDoubleClick;
  // A press holds its button and a release frees it whatever the flags say.
  if (m.code == 1 && press) {
    left = true;
    s.latches[static_cast<int>(dbl ? MouseLatch::LeftDouble : MouseLatch::LeftClick)] = true;
  } else if (m.code == 2 && press) {
    right = true;
    s.latches[static_cast<int>(dbl ? MouseLatch::RightDouble : MouseLatch::RightClick)] = true;
  } else if (m.kind == MessageKind::MouseUp) {
    if (m.code == 1) left = false;
    if (m.code == 2) right = false;
  }
  s.left = left;
  s.right = right;
  int32_t x = m.x, y = m.y;
  if (m.window != 0 && installed_hooks.to_main_client) installed_hooks.to_main_client(m.window, x, y);
  s.mouse_x = x;
  s.mouse_y = y;
  mouse_from_messages = true;
}

// Keys released while another window has the focus never reach this one, so the table is
// cleared whenever the focus comes or goes; coming back also re-reads the lock keys.
void focus_changed(const Message& m) {
  if (m.window != 0) return;
  InputState& s = input_state();
  for (uint8_t& k : s.key_down) k = 0;
  s.keys_down = 0;
  if (m.code != 0) read_lock_states();
}

}  // namespace

void set_input_hooks(const InputHooks& hooks) { installed_hooks = hooks; }

int32_t normalise_key(const Message& m) {
  bool extended = (m.flags & platform::kFlagExtended) != 0;
  switch (m.code) {
    case 13: return extended ? kKeypadEnter : 13;
    case kCtrl: return extended ? kRightCtrl : kCtrl;
    case kAlt: return extended ? kRightAlt : kAlt;
    case kShift: return m.scan_code == kRightShiftScanCode ? kRightShift : kShift;
    // Backends that already tell left from right: the left keys keep the shared codes.
    case 160: return kShift;
    case 162: return kCtrl;
    case 164: return kAlt;
    default: return extended ? m.code : keypad_digit(m.code);
  }
}

bool input_filter(const Message& m, bool& paused, bool& mouse_from_messages) {
  switch (m.kind) {
    case MessageKind::KeyDown: return key_down(m, paused);
    case MessageKind::KeyUp: return key_up(m);
    case MessageKind::Char: record_char(m); return false;
    case MessageKind::MouseMove:
    case MessageKind::MouseDown:
    case MessageKind::MouseUp:
    case MessageKind::MouseDoubleClick: record_mouse(m, mouse_from_messages); return false;
    case MessageKind::Focus: focus_changed(m); return false;
    default: return false;
  }
}

}  // namespace mokel
