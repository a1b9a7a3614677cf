// The keyboard, mouse and joystick elements: the key and character queries and waits, the lock
// keys, the mouse position, buttons and click latches, the joystick axes and buttons.
//
// The waits take the next key or character, letting ticks through until one comes; they do
// not wait in console mode or while the window items have the keyboard, and stop at once when
// the program must end (taking an entry when there is one).
#pragma once

namespace mokel {

// Adds these rows to the command, number, logic and text tables.
void add_input_rows();

}  // namespace mokel
