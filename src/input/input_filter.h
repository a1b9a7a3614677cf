// The input filter: every message the message loop takes passes here before it is
// dispatched, and the keyboard and mouse messages are recorded into the input state.
//
// Key codes are the platform's virtual-key codes made unique for keys that share one: keypad
// Enter 173, right Ctrl 163, right Alt (AltGr) 165, right Shift 161, and the keypad's digit and
// decimal-point keys 96..105 and 110 when they arrive as navigation keys without the extended
// flag (NumLock off). The Pause key pauses the program instead of being recorded, and the next
// key press only ends the pause.
#pragma once

#include <cstdint>

#include "platform/display.h"

namespace mokel {

// What the filter asks of the window system beyond the messages; a platform that cannot tell
// leaves the hook empty.
struct InputHooks {
  // Whether the platform sees either Shift key down now. When two Shift keys are held some
  // window systems report only one release; this lets the filter release the other too.
  bool (*shift_held)() = nullptr;
  // Converts a position in the client pixels of window `window` (not the main window) to the
  // main window's client pixels. Without it such positions are taken as they are.
  void (*to_main_client)(int32_t window, int32_t& x, int32_t& y) = nullptr;
};
void set_input_hooks(const InputHooks& hooks);

// The unique key code of a key message (see above).
int32_t normalise_key(const platform::Message& m);

// Records a message into the input state. `paused` is the message loop's pause state (the
// Pause key sets it, the next key press clears it); `mouse_from_messages` is set when a mouse
// message gave the mouse position. Returns true when the message is consumed: Alt and F10
// are, so the window system does not open the window menu for them.
bool input_filter(const platform::Message& m, bool& paused, bool& mouse_from_messages);

}  // namespace mokel
