// The inert parts: what every accessor returns when the installed backend lacks that part.
// They do nothing and report failure (no window, no timer, no device, end of input), and a
// wait gets the quit message, since nothing could ever arrive. Test fakes derive from them
// to override only the calls their case watches.
#pragma once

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

// Stateless: platform.cpp keeps one static instance of each null class and hands that same object
// to every caller, so nothing may be remembered here between calls. It also stands in while
// install swaps backends, since the parts are cleared before the old backend is destroyed.
class NullDisplay : public Display {
 public:
  // Leaves the message untouched, so the caller must go by the result. What post_message is given
  // never turns up here.
  bool peek_message(Message&) override { return false; }
  void wait_message(Message& out) override { out = Message{MessageKind::Quit, 0}; }
  bool timer_message_queued() override { return false; }
  bool start_timer(int32_t, int32_t) override { return false; }
  void stop_timer(int32_t) override {}
  void post_message(const Message&) override {}
  bool create_main_window(int32_t, int32_t) override { return false; }
  void destroy_main_window() override {}
  bool main_window_exists() override { return false; }
  void show_main_window(bool) override {}
  void set_caption(std::string_view) override {}
  void set_status_text(std::string_view) override {}
  // Both outputs are written, as there is no result to tell the caller that no window exists; an
  // area computed from them is 0.
  void client_size(int32_t& w, int32_t& h) override { w = h = 0; }
  void set_client_size(int32_t, int32_t) override {}
  Rect window_rect(int32_t) override { return {}; }
  void move_window(int32_t, int32_t, int32_t) override {}
  Rect work_area() override { return {}; }
  void set_cursor(Cursor) override {}
  void set_palette(const uint32_t*, int32_t) override {}
  void present(const FrameBand&) override {}
  void fill_grey(const Rect&) override {}
  void end_frame() override {}
  bool lock_state(int32_t) override { return false; }
  void set_lock_state(int32_t, bool) override {}
  bool read_joystick(int32_t, JoystickState& out) override { out = {}; return false; }
};

// Setters drop their value and getters answer with fixed ones: text given to set_widget_text does
// not come back from widget_text, which stays empty.
class NullWidgets : public Widgets {
 public:
  bool create_widget(const WidgetDesc&) override { return false; }
  void destroy_widget(int32_t) override {}
  void set_widget_text(int32_t, std::string_view) override {}
  std::string widget_text(int32_t) override { return {}; }
  void set_widget_rect(int32_t, const Rect&) override {}
  Rect widget_rect(int32_t) override { return {}; }
  void widget_client_size(int32_t, int32_t& w, int32_t& h) override { w = h = 0; }
  void show_widget(int32_t, bool) override {}
  void enable_widget(int32_t, bool) override {}
  void set_widget_read_only(int32_t, bool) override {}
  void focus_widget(int32_t) override {}
  void set_widget_font(int32_t, WidgetFont) override {}
  void set_widget_icon(int32_t, void*) override {}
  int32_t widget_check(int32_t) override { return kUnchecked; }
  void set_widget_check(int32_t, int32_t) override {}
  void press_widget(int32_t) override {}
  int32_t widget_caret(int32_t) override { return 0; }
  void set_widget_caret(int32_t, int32_t) override {}
  void widget_list_add(int32_t, std::string_view) override {}
  void widget_list_clear(int32_t) override {}
  int32_t widget_selection(int32_t) override { return -1; }
  std::string widget_row(int32_t, int32_t) override { return {}; }
  int32_t select_widget_row(int32_t, std::string_view) override { return -1; }
};

class NullDialogs : public Dialogs {
 public:
  // Returns at once without asking and ignores the default button, so callers need a path for
  // Answer::None beside those for the buttons they offered.
  Answer message_box(std::string_view, std::string_view, Buttons, BoxIcon, int32_t) override { return Answer::None; }
  // The string is left as the caller passed it, so a text put in beforehand survives the refusal.
  bool input_dialog(const InputDialogTexts&, std::string&) override { return false; }
};

class NullWaveOutput : public WaveOutput {
 public:
  bool wave_open(int32_t, int32_t, int32_t) override { return false; }
  void wave_close() override {}
  bool wave_write(int32_t, const uint8_t*, int32_t) override { return false; }
  // Must be true: a caller that polls until its block is done would otherwise never get out, as no
  // write is ever accepted here.
  bool wave_block_done(int32_t) override { return true; }  // nothing is ever left playing
  void wave_reset() override {}
};

class NullSequencer : public Sequencer {
 public:
  int32_t music_open(std::span<const uint8_t>) override { return 0; }
  void music_close(int32_t) override {}
  bool music_length_ms(int32_t, int32_t&) override { return false; }
  bool music_position_ms(int32_t, int32_t&) override { return false; }
  bool music_seek(int32_t, int32_t) override { return false; }
  bool music_play(int32_t) override { return false; }
  bool music_pause(int32_t) override { return false; }
};

// Every query refuses without touching its output argument, as the sequencer's length and position
// do, while file_info and read_joystick reset theirs. A caller must test the result before it uses
// a mode, position, length or count.
class NullCdAudio : public CdAudio {
 public:
  bool cd_open() override { return false; }
  void cd_close() override {}
  bool cd_mode(CdMode&) override { return false; }
  bool cd_position_ms(int32_t&) override { return false; }
  bool cd_position_tmsf(uint32_t&) override { return false; }
  bool cd_length_ms(int32_t&) override { return false; }
  bool cd_track_count(int32_t&) override { return false; }
  bool cd_track_start_ms(int32_t, int32_t&) override { return false; }
  bool cd_track_length_ms(int32_t, int32_t&) override { return false; }
  bool cd_play_ms(int32_t) override { return false; }
  bool cd_play_tmsf(uint32_t) override { return false; }
  bool cd_resume() override { return false; }
  bool cd_seek_ms(int32_t) override { return false; }
  bool cd_seek_tmsf(uint32_t) override { return false; }
  bool cd_pause() override { return false; }
  bool cd_stop() override { return false; }
  bool cd_door(bool) override { return false; }
};

class NullFiles : public Files {
 public:
  // The buffer is emptied even on failure, so bytes of an earlier read cannot pass for this
  // file's. The error names the path: for a.txt it is "cannot open a.txt: no file access".
  bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, std::string& error) override {
    out.clear();
    error = "cannot open " + path + ": no file access";
    return false;
  }
  FileHandle open_file(const std::string&, OpenMode) override { return kNoFile; }
  // -1 keeps failure apart from a count of 0 bytes; file_size does likewise, so a file that cannot
  // be reached does not look like an empty one.
  int64_t read_file_at(FileHandle, int64_t, uint8_t*, int64_t) override { return -1; }
  int64_t write_file_at(FileHandle, int64_t, const uint8_t*, int64_t) override { return -1; }
  int64_t file_size(FileHandle) override { return -1; }
  bool set_file_size(FileHandle, int64_t) override { return false; }
  bool close_file(FileHandle) override { return false; }
  PathKind path_kind(const std::string&) override { return PathKind::None; }
  bool list_folder(const std::string&, std::vector<std::string>&) override { return false; }
  bool delete_file(const std::string&) override { return false; }
  bool remove_folder(const std::string&) override { return false; }
  bool make_folder(const std::string&) override { return false; }
  bool copy_file(const std::string&, const std::string&) override { return false; }
  bool move_file(const std::string&, const std::string&) override { return false; }
  std::string current_folder() override { return {}; }
  bool file_info(const std::string&, FileInfo& out) override { out = {}; return false; }
  bool set_file_attributes(const std::string&, uint32_t) override { return false; }
  bool set_file_time(const std::string&, FileTime, int64_t) override { return false; }
  bool disk_info(const std::string&, DiskInfo& out) override { out = {}; return false; }
  std::string resolved_path(const std::string&) override { return {}; }
};

// Host's functions are all pure virtual, so one added there needs an answer here too, or the
// static NullHost in platform.cpp no longer compiles.
class NullHost : public Host {
 public:
  int32_t screen_width() override { return 0; }
  int32_t screen_height() override { return 0; }
  uint32_t version() override { return kNtVersionWord; }
  // The defaults of LocalTime: 1 January 1601, a Monday, at midnight. The fields stay a valid
  // date, not zeros.
  LocalTime local_time() override { return {}; }
  // Time stands still: the difference of two readings is 0, so a loop that waits for a period to
  // pass here would not end.
  int64_t clock_ms() override { return 0; }
  std::string own_executable_path() override { return {}; }
  bool set_local_time(const LocalTime&) override { return false; }
  // exit_code is 0 as Host promises when there is no exit status, so only the result tells this
  // from a program that succeeded.
  bool start_program(const ProgramStart&, int32_t& exit_code) override { exit_code = 0; return false; }
};

class NullConsole : public Console {
 public:
  bool console_open() override { return false; }
  void console_close() override {}
  void console_write(std::string_view, bool) override {}
  // The false ends a loop that reads line by line; the cleared line keeps the previous input from
  // being handled twice.
  bool console_read_line(std::string& line, int32_t) override { line.clear(); return false; }
  void console_title(std::string_view) override {}
  std::string console_write_error() override { return {}; }
};

}  // namespace mokel::platform
