/*
 * Keeps one shared state that decides whether texts go to the terminal and whether the main window
 * is visible. The setters store a text and raise its pending flag; apply_window_texts lowers the
 * flag, cuts the text and hands it to the platform. A mode switch starts from that same state, and
 * console_shutdown belongs at the end of the run because it closes the streams and may change the
 * exit status.
 */
#include "ui/console.h"

#include <string>

#include "exec/exec.h"
#include "platform/console.h"
#include "platform/display.h"

namespace mokel {
namespace {

void no_layout() {}
void no_update() {}

ConsoleHooks installed_hooks{no_layout, no_update};

// A text as far as its first CR.
void cut_at_cr(Text& t) {
  // For "Ready\rmore" cr is 5 and "Ready" remains; without a CR the result is -1 and the text
  // stays whole.
  const int cr = t.find_char('\r');
  if (cr >= 0) t = t.left(cr);
}

}  // namespace

ConsoleState& console_state() {
  static ConsoleState state;
  return state;
}

void set_console_hooks(const ConsoleHooks& hooks) {
  // A null hook falls back to an empty function, so callers can call through the hooks unchecked.
  installed_hooks.layout_main_window = hooks.layout_main_window ? hooks.layout_main_window : no_layout;
  installed_hooks.update_display = hooks.update_display ? hooks.update_display : no_update;
}

const ConsoleHooks& console_hooks() { return installed_hooks; }

void console_switch(bool on) {
  ConsoleState& s = console_state();
  if (s.console_mode == on) return;
  s.console_mode = on;
  platform::Display& display = platform::display();
  if (on) {
    if (s.main_shown) {
      display.show_main_window(false);
      s.main_shown = false;
    }
    // The flag survives switching off, so later switches reuse the streams; a false result is
    // tried again next time.
    if (!s.streams_open) s.streams_open = platform::console().console_open();
    // The caption becomes the console's title.
    s.caption_pending = true;
    // This also sends a status text that is still pending.
    apply_window_texts();
    return;
  }
  if (!s.main_shown) {
    installed_hooks.layout_main_window();
    display.show_main_window(true);
    s.main_shown = true;
  }
}

void console_write(const Text& text, bool to_error) {
  if (!console_state().console_mode || text.empty()) return;
  platform::console().console_write(text.view(), to_error);
}

void console_read(Text& out) {
  out.clear();
  if (!console_state().console_mode) return;
  std::string line;
  platform::console().console_read_line(line, kConsoleReadLimit);
  // "ab\r\n" shrinks from 4 to 2; a bare line end gives the empty text.
  size_t n = line.size();
  while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) --n;
  out.assign(line.data(), int(n));
}

void set_caption_text(const Text& text) {
  ConsoleState& s = console_state();
  s.caption = text;
  s.caption_pending = true;
  if (s.console_mode) apply_window_texts();
}

void set_status_text(const Text& text) {
  ConsoleState& s = console_state();
  s.status = text;
  s.status_pending = true;
}

void apply_window_texts() {
  ConsoleState& s = console_state();
  platform::Display& p = platform::display();
  if (s.caption_pending) {
    s.caption_pending = false;
    // The cut is stored back, so refresh_console_title can send the caption as it stands.
    cut_at_cr(s.caption);
    p.set_caption(s.caption.view());
    if (s.console_mode) platform::console().console_title(s.caption.view());
  }
  if (s.status_pending) {
    s.status_pending = false;
    cut_at_cr(s.status);
    p.set_status_text(s.status.view());
  }
}

void refresh_console_title() {
  const ConsoleState& s = console_state();
  if (s.console_mode) platform::console().console_title(s.caption.view());
}

void console_shutdown() {
  ConsoleState& s = console_state();
  platform::Console& console = platform::console();
  if (s.streams_open) console.console_close();
  s.streams_open = false;
  // Output that never reached standard output (closed, disk full) fails the run: exit
  // status 1, unless the program set a failure code of its own.
  const std::string error = console.console_write_error();
  if (error.empty()) return;
  console.console_write("mokel: write error on standard output: " + error + "\n", true);
  if (run_state().return_code == 0) run_state().return_code = 1;
}

}  // namespace mokel
