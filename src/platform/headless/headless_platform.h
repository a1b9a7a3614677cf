// The headless backend: no window, no devices, virtual time. The test bed.
//
// Time is a virtual clock: when the program waits for a message and none is queued, the next
// timer message is delivered at once and virtual time moves on by one timer period. Nothing
// sleeps, so a run is as fast as the machine and the same on every machine. Console streams
// are standard input and output; message boxes and error reports go to standard error.
// A failed write to standard output (closed, full) is remembered for the runtime to report.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/cd_audio.h"
#include "platform/console.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/headless/posix_files.h"
#include "platform/host.h"
#include "platform/sequencer.h"
#include "platform/wave_output.h"
#include "platform/widgets.h"

namespace mokel::platform {

struct HeadlessOptions {
  int64_t max_ticks = -1;       // after this many ticks the main window is closed; -1: no limit
  int64_t start_time_ms = -1;   // virtual local time at start, ms since 1601-01-01; -1: real clock
};

// Implements every part; a test fake may derive from it and override single calls.
class HeadlessPlatform : public Backend, public Display, public Widgets, public Dialogs, public WaveOutput,
                         public Sequencer, public CdAudio, public PosixFiles, public Host, public Console {
 public:
  explicit HeadlessPlatform(HeadlessOptions options = {});
  const char* name() const override { return "headless"; }
  Parts parts() override;

  int32_t screen_width() override { return 1024; }
  int32_t screen_height() override { return 740; }
  uint32_t version() override { return kNtVersionWord; }
  LocalTime local_time() override;
  int64_t clock_ms() override { return virtual_ms_; }
  std::string own_executable_path() override;

  bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, std::string& error) override;

  bool peek_message(Message& out) override;
  void wait_message(Message& out) override;
  bool timer_message_queued() override;
  bool start_timer(int32_t id, int32_t period_ms) override;
  void stop_timer(int32_t id) override;
  void post_message(const Message& m) override { queue_.push_back(m); }

  bool create_main_window(int32_t client_w, int32_t client_h) override;
  void destroy_main_window() override { window_exists_ = false; }
  bool main_window_exists() override { return window_exists_; }
  void show_main_window(bool visible) override { window_visible_ = visible; }
  void set_caption(std::string_view text) override { caption_ = text; }
  void set_status_text(std::string_view text) override { status_ = text; }
  void client_size(int32_t& w, int32_t& h) override { w = client_w_; h = client_h_; }
  void set_client_size(int32_t w, int32_t h) override { client_w_ = w; client_h_ = h; }
  Rect window_rect(int32_t window) override;
  void move_window(int32_t window, int32_t left, int32_t top) override;
  Rect work_area() override { return {0, 0, screen_width(), screen_height()}; }
  void set_palette(const uint32_t* colours, int32_t count) override;
  void present(const FrameBand& band) override;
  void fill_grey(const Rect&) override {}
  void end_frame() override {}
  void set_cursor(Cursor) override {}

  bool lock_state(int32_t vk) override { return locks_[vk]; }
  void set_lock_state(int32_t vk, bool on) override { locks_[vk] = on; }
  bool read_joystick(int32_t, JoystickState& out) override { out = {}; return false; }

  int32_t create_widget(const WidgetDesc& desc) override;
  void destroy_widget(int32_t id) override { widgets_.erase(id); }
  void set_widget_text(int32_t id, std::string_view text) override;
  std::string widget_text(int32_t id) override;
  void set_widget_rect(int32_t id, const Rect& rect) override;
  void show_widget(int32_t id, bool visible) override;
  void enable_widget(int32_t, bool) override {}
  void focus_widget(int32_t) override {}
  int32_t widget_state(int32_t id) override;
  void set_widget_state(int32_t id, int32_t state) override;
  void widget_list_add(int32_t id, std::string_view row) override;
  void widget_list_clear(int32_t id) override;

  Answer message_box(std::string_view caption, std::string_view text, Buttons buttons,
                     BoxIcon icon, int32_t default_button = 1) override;
  bool input_dialog(std::string_view caption, std::string_view prompt, std::string& text) override;

  bool console_open() override { return true; }
  void console_close() override;
  void console_write(std::string_view text, bool to_error) override;
  bool console_read_line(std::string& line, int32_t max_bytes) override;
  std::string console_write_error() override;

  // No audio device: blocks are taken at once and count as played one tick later.
  bool wave_open(int32_t, int32_t, int32_t) override { return true; }
  void wave_close() override { pending_blocks_.clear(); }
  bool wave_write(int32_t block, const uint8_t*, int32_t) override;
  bool wave_block_done(int32_t block) override;
  void wave_reset() override { pending_blocks_.clear(); }

  bool music_open(const std::vector<uint8_t>&) override { return false; }
  void music_close() override {}
  bool music_play(int32_t) override { return false; }
  void music_stop() override {}
  int32_t music_length_ms() override { return 0; }
  int32_t music_position_ms() override { return 0; }

  bool cd_open() override { return false; }
  void cd_close() override {}
  int32_t cd_track_count() override { return 0; }
  int32_t cd_length_ms() override { return 0; }
  int32_t cd_track_length_ms(int32_t) override { return 0; }
  bool cd_play(int32_t) override { return false; }
  void cd_stop() override {}
  void cd_pause(bool) override {}
  int32_t cd_position_ms() override { return 0; }
  bool cd_eject(bool) override { return false; }

  // Test access.
  int64_t ticks() const { return ticks_; }
  const std::string& caption() const { return caption_; }
  const std::string& status_text() const { return status_; }

 private:
  struct Widget {
    WidgetDesc desc;
    int32_t state = 0;
    std::vector<std::string> rows;
  };
  Message next_tick();

  HeadlessOptions options_;
  std::deque<Message> queue_;
  int64_t virtual_ms_ = 0;
  int64_t start_local_ms_ = 0;  // virtual local time at start, ms since 1601
  int64_t ticks_ = 0;
  int32_t timer_id_ = 0;
  int32_t timer_period_ = 0;    // 0: no timer running
  bool tick_offered_ = false;   // a peek may deliver one tick (see peek_message)
  bool window_exists_ = false, window_visible_ = false, close_sent_ = false;
  int32_t client_w_ = 0, client_h_ = 0;
  Rect main_rect_;
  std::string caption_, status_;
  std::map<int32_t, bool> locks_;
  std::map<int32_t, Widget> widgets_;
  int32_t next_widget_id_ = 1;
  std::map<int32_t, int64_t> pending_blocks_;  // block -> tick at which it is played
  std::string write_error_;  // the first failure writing standard output
};

}  // namespace mokel::platform
