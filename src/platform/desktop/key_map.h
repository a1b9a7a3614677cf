// Keys as the runtime knows them: virtual-key codes with the extended flag and the set-1
// scan code, taken from the key's position on the keyboard (the X keycode), not from the
// symbol the keyboard layout gives it. So the keypad and the cursor block, right Ctrl, AltGr
// and right Shift come out the same on every layout; the core's input filter makes the codes
// of keys that share one unique.
#pragma once

#include <cstdint>

namespace mokel::platform::desktop {

struct KeyCode {
  int32_t vk = 0;         // virtual-key code; 0: a key the runtime has no code for
  int32_t scan = 0;       // set-1 scan code
  bool extended = false;  // from the extended block (right Ctrl and Alt, cursor block ...)
};

// The key at X keycode `keycode` (evdev code + 8, what xcb reports as the native scan code).
// The keypad's digit keys give the digit codes while NumLock is on and Shift is not held,
// otherwise their navigation codes without the extended flag, as the keyboard driver of the
// system the programs were written for does.
KeyCode key_for_x_keycode(uint32_t keycode, bool numlock_on, bool shift_held);

// Letter keys follow the layout (the key labelled Z gives the code of Z on a QWERTZ
// keyboard): a key of the typing block whose layout symbol is a letter A..Z takes that
// letter's code. `layout_letter` is the symbol's upper-case letter, or 0.
KeyCode with_layout_letter(KeyCode key, int32_t layout_letter);

}  // namespace mokel::platform::desktop
