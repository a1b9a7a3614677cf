#include "ui/console.h"

#include <string>

#include "platform/platform.h"

namespace mokel {
namespace {

void no_layout() {}
void no_update() {}

ConsoleHooks installed_hooks{no_layout, no_update};

// A text as far as its first CR.
void cut_at_cr(Text& t) {
  const int cr = t.find_char('\r');
  if (cr >= 0) t = t.left(cr);
}

}  // namespace

ConsoleState& console_state() {
  static ConsoleState state;
  return state;
}

void set_console_hooks(const ConsoleHooks& hooks) {
  installed_hooks.layout_main_window = hooks.layout_main_window ? hooks.layout_main_window : no_layout;
  installed_hooks.update_display = hooks.update_display ? hooks.update_display : no_update;
}

const ConsoleHooks& console_hooks() { return installed_hooks; }

void console_switch(bool on) {
  ConsoleState& s = console_state();
  if (s.console_mode == on) return;
  s.console_mode = on;
  platform::Platform& p = platform::current();
  if (on) {
    if (s.main_shown) {
      p.show_main_window(false);
      s.main_shown = false;
    }
    if (!s.streams_open) s.streams_open = p.console_open();
    // The caption becomes the console's title.
    s.caption_pending = true;
    apply_window_texts();
    return;
  }
  if (!s.main_shown) {
    installed_hooks.layout_main_window();
    p.show_main_window(true);
    s.main_shown = true;
  }
}

void console_write(const Text& text, bool to_error) {
  if (!console_state().console_mode || text.empty()) return;
  platform::current().console_write(text.view(), to_error);
}

void console_read(Text& out) {
  out.clear();
  if (!console_state().console_mode) return;
  std::string line;
  platform::current().console_read_line(line, kConsoleReadLimit);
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
  platform::Platform& p = platform::current();
  if (s.caption_pending) {
    s.caption_pending = false;
    cut_at_cr(s.caption);
    p.set_caption(s.caption.view());
  }
  if (s.status_pending) {
    s.status_pending = false;
    cut_at_cr(s.status);
    p.set_status_text(s.status.view());
  }
}

void console_shutdown() {
  ConsoleState& s = console_state();
  if (s.streams_open) platform::current().console_close();
  s.streams_open = false;
}

}  // namespace mokel
