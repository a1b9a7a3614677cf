// The platform boundary: everything the runtime asks of the operating system.
//
// The core never includes a toolkit header and never chooses its backend: the command line
// tool creates one and installs it (backend.h). The interface comes in parts, one header
// each; code includes the parts it uses and asks the accessors (platform::display(),
// platform::console() ...). This header gathers them all.
//
// Texts crossing this boundary are code page 1250 bytes, the runtime's character set; the
// backend converts them to and from what its toolkit speaks (UTF-8 for terminals and files).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/cd_audio.h"
#include "platform/console.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/sequencer.h"
#include "platform/wave_output.h"
#include "platform/widgets.h"

namespace mokel::platform {

// Transitional: the whole interface as one object, each call forwarded to its part's
// accessor, for code written before the parts existed. New code asks the parts.
class Platform {
 public:
  int32_t screen_width() { return host().screen_width(); }
  int32_t screen_height() { return host().screen_height(); }
  LocalTime local_time() { return host().local_time(); }
  int64_t clock_ms() { return host().clock_ms(); }
  uint32_t version() { return host().version(); }

  bool peek_message(Message& out) { return display().peek_message(out); }
  void wait_message(Message& out) { display().wait_message(out); }
  bool timer_message_queued() { return display().timer_message_queued(); }
  bool start_timer(int32_t id, int32_t period_ms) { return display().start_timer(id, period_ms); }
  void stop_timer(int32_t id) { display().stop_timer(id); }
  void post_message(const Message& m) { display().post_message(m); }
  bool create_main_window(int32_t w, int32_t h) { return display().create_main_window(w, h); }
  void destroy_main_window() { display().destroy_main_window(); }
  bool main_window_exists() { return display().main_window_exists(); }
  void show_main_window(bool visible) { display().show_main_window(visible); }
  void set_caption(std::string_view text) { display().set_caption(text); }
  void set_status_text(std::string_view text) { display().set_status_text(text); }
  void client_size(int32_t& w, int32_t& h) { display().client_size(w, h); }
  void set_client_size(int32_t w, int32_t h) { display().set_client_size(w, h); }
  Rect window_rect(int32_t window) { return display().window_rect(window); }
  void move_window(int32_t window, int32_t left, int32_t top) { display().move_window(window, left, top); }
  Rect work_area() { return display().work_area(); }
  void set_palette(const uint32_t* colours, int32_t count) { display().set_palette(colours, count); }
  void present(const FrameBand& band) { display().present(band); }
  void fill_grey(const Rect& rect) { display().fill_grey(rect); }
  void end_frame() { display().end_frame(); }
  void set_cursor(Cursor cursor) { display().set_cursor(cursor); }
  bool lock_state(int32_t vk) { return display().lock_state(vk); }
  void set_lock_state(int32_t vk, bool on) { display().set_lock_state(vk, on); }
  bool read_joystick(int32_t index, JoystickState& out) { return display().read_joystick(index, out); }

  // Window items: ask widgets() (widgets.h).

  Answer message_box(std::string_view caption, std::string_view text, Buttons buttons, BoxIcon icon,
                     int32_t default_button = 1) {
    return dialogs().message_box(caption, text, buttons, icon, default_button);
  }
  bool input_dialog(const InputDialogTexts& texts, std::string& text) { return dialogs().input_dialog(texts, text); }

  bool console_open() { return console().console_open(); }
  void console_close() { console().console_close(); }
  void console_write(std::string_view text, bool to_error) { console().console_write(text, to_error); }
  bool console_read_line(std::string& line, int32_t max_bytes) { return console().console_read_line(line, max_bytes); }

  bool wave_open(int32_t rate, int32_t channels, int32_t bits) { return wave_output().wave_open(rate, channels, bits); }
  void wave_close() { wave_output().wave_close(); }
  bool wave_write(int32_t block, const uint8_t* data, int32_t bytes) { return wave_output().wave_write(block, data, bytes); }
  bool wave_block_done(int32_t block) { return wave_output().wave_block_done(block); }
  void wave_reset() { wave_output().wave_reset(); }
};

// Transitional: the forwarding object above.
Platform& current();

}  // namespace mokel::platform
