// The headless backend: no window, no devices, virtual time. The test bed.
//
// Time is a virtual clock: when the program waits for a message and none is queued, the next
// timer message is delivered at once and virtual time moves on by one timer period; a busy
// loop finds a timer message at every loop_ticks-th check. Nothing sleeps, so a run is as
// fast as the machine and the same on every machine. Scripted keyboard and mouse events
// arrive as their ticks come, and every presented frame can be written as a PNG file
// (docs/headless.md). Console streams
// are standard input and output; message boxes and error reports go to standard error.
// A failed write to standard output (closed, full) is remembered for the runtime to report.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/cd_audio.h"
#include "platform/console.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/headless/audio_timeline.h"
#include "platform/headless/headless_cd.h"
#include "platform/headless/headless_sequencer.h"
#include "platform/headless/headless_widgets.h"
#include "platform/headless/input_script.h"
#include "platform/headless/posix_files.h"
#include "platform/headless/wave_recorder.h"
#include "platform/host.h"
#include "platform/midi_renderer.h"
#include "platform/sequencer.h"
#include "platform/wave_output.h"
#include "platform/widgets.h"

namespace mokel::platform {

struct HeadlessOptions {
  int64_t max_ticks = -1;       // after this many ticks the main window is closed; -1: no limit
  int64_t start_time_ms = -1;   // virtual local time at start, ms since 1601-01-01; -1: real clock
  std::string audio_path;       // --audio: the WAV file every block of the wave device goes to
  // With audio_path, the music is rendered by this into the same recording (null, or one
  // without a soundfont: the music is not heard). Without audio_path it is not used at all.
  std::shared_ptr<MidiRenderer> music_renderer;
  // --frames: every presented frame is written into this folder (which must exist) as
  // frame-NNNNNN.png, NNNNNN the ticks run; empty: frames are not kept at all.
  std::string frames_dir;
  int64_t loop_ticks = 1;       // --loop-ticks: a timer message is pending at every N-th loop check
  InputScript input;            // --input: events delivered as the window system's messages
  std::string cd_folder;        // --cd-folder: the track files of the CD drive; empty: no drive
  // The runtime's count of ticks run. A wait runs its tick before it takes the timer message
  // for it, so the count of timer messages handed out lags behind during a wait; frames and
  // scripted events go by the runtime's count. Null: the count of timer messages.
  int64_t (*ticks_run)() = nullptr;
};

// Implements every part; a test fake may derive from it and override single calls.
// The sequencer and the CD drive are parts of their own (headless_sequencer.h, headless_cd.h).
class HeadlessPlatform : public Backend, public Display, public HeadlessWidgets, public Dialogs, public WaveOutput,
                         public PosixFiles, public Host, public Console {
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
  // The virtual clock moves to t; time goes on from there.
  bool set_local_time(const LocalTime& t) override;
  // Real programs, started as on the host (posix_system.h).
  bool start_program(const ProgramStart& start, int32_t& exit_code) override;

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
  void end_frame() override;
  void set_cursor(Cursor) override {}

  bool lock_state(int32_t vk) override { return locks_[vk]; }  // as the last key press left it
  void set_lock_state(int32_t vk, bool on) override { locks_[vk] = on; }
  bool read_joystick(int32_t, JoystickState& out) override { out = {}; return false; }

  // The window items' widgets: headless_widgets.h.

  Answer message_box(std::string_view caption, std::string_view text, Buttons buttons,
                     BoxIcon icon, int32_t default_button = 1) override;
  // Both are answered by the input script's dialog answers, else by their defaults
  // (headless_dialogs.cpp).
  bool input_dialog(const InputDialogTexts& texts, std::string& text) override;

  bool console_open() override { return true; }
  void console_close() override;
  void console_write(std::string_view text, bool to_error) override;
  bool console_read_line(std::string& line, int32_t max_bytes) override;
  std::string console_write_error() override;
  // Kept; on a terminal it also becomes the terminal's title.
  void console_title(std::string_view title) override;

  // The wave device plays in virtual time: a block is taken when it is written and is done
  // once virtual time has passed the end of its playing time, blocks playing one after the
  // other. With audio_path every block written is recorded, and the music with it
  // (audio_timeline.h; docs/headless.md, Audio and Music).
  bool wave_open(int32_t rate, int32_t channels, int32_t bits) override;
  void wave_close() override { pending_blocks_.clear(); }
  bool wave_write(int32_t block, const uint8_t* data, int32_t bytes) override;
  bool wave_block_done(int32_t block) override;
  void wave_reset() override;
  // Why the --audio file could not be created; empty when it was (or none was asked for).
  const std::string& audio_error() const { return audio_error_; }

  HeadlessSequencer& headless_sequencer() { return sequencer_; }
  HeadlessCd& headless_cd() { return cd_; }

  // Test access.
  int64_t ticks() const { return ticks_; }
  const std::string& caption() const { return caption_; }
  const std::string& status_text() const { return status_; }
  const std::string& console_title_text() const { return console_title_; }

 private:
  Message next_tick();
  void record_music(int64_t tick_start_ms);
  void record_block(const uint8_t* data, int32_t bytes);
  int64_t ticks_run() const { return options_.ticks_run ? options_.ticks_run() : ticks_; }
  void press_lock_key(const Message& m);

  HeadlessOptions options_;
  std::deque<Message> queue_;
  int64_t virtual_ms_ = 0;
  int64_t start_local_ms_ = 0;  // virtual local time at start, ms since 1601
  int64_t ticks_ = 0;
  int32_t timer_id_ = 0;
  int32_t timer_period_ = 0;    // 0: no timer running
  bool tick_offered_ = false;   // a peek may deliver one tick (see peek_message)
  int64_t loop_checks_ = 0;     // timer_message_queued calls so far
  std::vector<uint8_t> frame_;  // the presented frame, frame_w_ x frame_h_, top row first
  int32_t frame_w_ = 0, frame_h_ = 0;
  bool window_exists_ = false, window_visible_ = false, close_sent_ = false;
  int32_t client_w_ = 0, client_h_ = 0;
  Rect main_rect_;
  std::string caption_, status_, console_title_;
  std::map<int32_t, bool> locks_;
  // Wave time is counted in 1/(1000 x rate) seconds, so that virtual milliseconds and
  // frames both convert to it exactly.
  int64_t wave_now() const { return virtual_ms_ * wave_rate_; }
  std::map<int32_t, int64_t> pending_blocks_;  // block -> wave time at which it has played
  int64_t wave_end_ = 0;                       // when the last queued block has played
  int32_t wave_rate_ = 22050, wave_frame_bytes_ = 4;
  WaveRecorder recorder_;
  AudioTimeline timeline_{recorder_};
  int64_t block_frame_ = 0;    // the recording's frame after the last block: blocks never overlap
  int64_t music_frame_ = 0;    // where the next piece of music goes while it flows
  bool music_flows_ = false;   // the last tick played music: the next piece follows on
  std::vector<int16_t> music_piece_;
  std::string audio_error_;
  std::string write_error_;  // the first failure writing standard output
  HeadlessSequencer sequencer_;
  HeadlessCd cd_;
};

}  // namespace mokel::platform
