// Console mode and the main window's two texts.
//
// In console mode the program talks to the user through the terminal it was started from:
// the main window is hidden, console_write and console_error write texts to standard output
// and standard error, console_read reads one line from standard input. Outside console mode
// writes do nothing and reads give the empty text. Texts stay code page 1250 here; the
// platform converts them for the terminal.
//
// The caption and the status text are stored by their commands and marked pending; the
// display update applies them (apply_window_texts). In console mode the caption is applied at
// once, since no display update runs then, and becomes the console's title as well.
#pragma once

#include <cstdint>

#include "text/text.h"

namespace mokel {

inline constexpr int32_t kConsoleReadLimit = 8192;  // bytes of one console line

struct ConsoleState {
  bool console_mode = false;
  bool main_shown = false;     // the main window is shown; the display sets it when it first shows it
  bool streams_open = false;   // the platform's console streams have been asked for
  Text caption;
  bool caption_pending = false;
  Text status;
  bool status_pending = false;
  void reset() { *this = ConsoleState{}; }
};
ConsoleState& console_state();

// What the console asks of the main window; the display installs the real ones. The defaults
// only show or hide the platform's main window.
struct ConsoleHooks {
  void (*layout_main_window)();  // fits the window to the scene again before it is shown
  void (*update_display)();      // brings the display up to date (before a modal box)
};
void set_console_hooks(const ConsoleHooks& hooks);
const ConsoleHooks& console_hooks();

// Switches console mode on or off; asking for the current mode does nothing. On: hides the
// main window and opens the console streams (once). Off: shows the main window again.
void console_switch(bool on);

// Writes the text's bytes as they are, no line end added; only in console mode.
void console_write(const Text& text, bool to_error);
// One line from standard input, without the CR and LF characters at its end; the empty text
// outside console mode and at the end of the input.
void console_read(Text& out);

// The caption and status commands: store the text and mark it pending.
void set_caption_text(const Text& text);
void set_status_text(const Text& text);
// Applies the pending texts, each cut at its first CR: the caption to the main window (and
// the console's title), the status text to the status bar, which an empty text hides.
void apply_window_texts();
// In console mode, sets the console's title from the caption again (after another program
// may have changed it).
void refresh_console_title();

// Releases the console streams at the end of the run. When writing to standard output
// failed, reports it on standard error and makes the run's exit status 1 (a code the program
// set itself is kept).
void console_shutdown();

}  // namespace mokel
