// The desktop backend: the main window and its input on Qt Widgets, real time, dialogs on the
// screen, joysticks and the wave output through SDL, MIDI music rendered by FluidSynth into an
// SDL output of its own (desktop_sequencer.h), and the console on the standard streams.
//
// Everything runs on the main thread, where Qt keeps its windows and its event loop. The
// toolkit's events become the runtime's messages in a queue of this backend; waiting for a
// message runs Qt's event loop until one is queued. The tick timer is a precise Qt timer
// that queues at most one timer message at a time, as a window system's timer does.
//
// The console is the headless backend's (standard input, output and error, code page 1250
// converted to UTF-8), shared with it, not copied, so a program prints the same in either
// backend. The window items are Qt widgets (qt_widgets.h).
#pragma once

#include <QTimer>
#include <chrono>
#include <deque>
#include <memory>

#include "platform/backend.h"
#include "platform/desktop/cdio_drive.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/desktop_sequencer.h"
#include "platform/desktop/input_recorder.h"
#include "platform/desktop/joysticks.h"
#include "platform/desktop/lock_keys.h"
#include "platform/desktop/main_window.h"
#include "platform/desktop/qt_widgets.h"
#include "platform/desktop/sdl_wave_output.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/posix_files.h"
#include "platform/headless/posix_system.h"
#include "platform/host.h"

class QApplication;

namespace mokel::platform {

class DesktopPlatform : public Backend, public Display, public Dialogs, public Host, public PosixFiles {
 public:
  // Uses the process's QApplication, or makes one (and then owns it).
  explicit DesktopPlatform(DesktopOptions options = {});
  ~DesktopPlatform() override;
  const char* name() const override { return "desktop"; }
  Parts parts() override;

  // Host.
  int32_t screen_width() override;
  int32_t screen_height() override;
  uint32_t version() override { return kNtVersionWord; }
  LocalTime local_time() override;
  int64_t clock_ms() override;
  std::string own_executable_path() override { return stdio_.own_executable_path(); }
  // The system clock (needs the privilege to set it) and real programs (posix_system.h).
  bool set_local_time(const LocalTime& t) override { return posix_set_clock(t); }
  bool start_program(const ProgramStart& start, int32_t& exit_code) override {
    return posix_start_program(start, exit_code);
  }
  bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, std::string& error) override {
    return stdio_.read_whole_file(path, out, error);
  }

  // Event loop.
  bool peek_message(Message& out) override;
  void wait_message(Message& out) override;
  bool timer_message_queued() override;
  bool start_timer(int32_t id, int32_t period_ms) override;
  void stop_timer(int32_t id) override;
  void post_message(const Message& m) override { queue_.push_back(m); }

  // Main window.
  bool create_main_window(int32_t client_w, int32_t client_h) override;
  void destroy_main_window() override;
  bool main_window_exists() override { return window_ != nullptr; }
  void show_main_window(bool visible) override;
  void set_caption(std::string_view text) override;
  void set_status_text(std::string_view text) override;
  void client_size(int32_t& w, int32_t& h) override;
  void set_client_size(int32_t w, int32_t h) override;
  Rect window_rect(int32_t window) override;
  void move_window(int32_t window, int32_t left, int32_t top) override;
  Rect work_area() override;
  void set_cursor(Cursor cursor) override;

  void set_palette(const uint32_t* colours, int32_t count) override;
  void present(const FrameBand& band) override;
  void fill_grey(const Rect& rect) override;
  void end_frame() override;
  void* make_icon(std::span<const uint8_t> ico) override;
  void destroy_icon(void* icon) override;

  bool lock_state(int32_t vk) override { return locks_->state(vk); }
  void set_lock_state(int32_t vk, bool on) override { locks_->set_state(vk, on); }
  bool read_joystick(int32_t index, JoystickState& out) override { return joysticks_.read(index, out); }

  // Dialogs: modal boxes over the main window.
  Answer message_box(std::string_view caption, std::string_view text, Buttons buttons, BoxIcon icon,
                     int32_t default_button = 1) override;
  bool input_dialog(const InputDialogTexts& texts, std::string& text) override;

  // Test access.
  desktop::MainWindow* main_window() { return window_.get(); }
  desktop::SdlWaveOutput& wave() { return wave_; }
  desktop::DesktopSequencer& music() { return sequencer_; }
  desktop::QtWidgets& widgets() { return *widgets_; }
  desktop::DesktopCd& cd() { return cd_; }
  int64_t ticks() const { return ticks_; }
  size_t queued() const { return queue_.size(); }

 private:
  void on_timer();
  bool timer_queued() const;
  // The window's messages of the user's input, and their delivery to the core (--record).
  void queue_user(const Message& m);
  void delivered(const Message& m);
  int64_t core_ticks() const { return options_.ticks_run ? options_.ticks_run() : ticks_; }

  DesktopOptions options_;
  std::unique_ptr<QApplication> own_app_;
  HeadlessPlatform stdio_;  // console streams
  std::unique_ptr<desktop::LockKeys> locks_;
  desktop::Joysticks joysticks_;
  desktop::SdlWaveOutput wave_;  // after joysticks_: it leaves SDL before their SDL_Quit
  desktop::DesktopSequencer sequencer_;  // so does the music's output
  desktop::DesktopCd cd_;  // opens no device until the CD player asks (cdio_drive.h)
  std::unique_ptr<desktop::MainWindow> window_;
  std::unique_ptr<desktop::QtWidgets> widgets_;  // after window_: its widgets go first
  std::deque<Message> queue_;
  QTimer timer_;
  int32_t timer_id_ = 0;
  std::chrono::steady_clock::time_point next_tick_{};
  int64_t ticks_ = 0;
  int32_t scene_w_ = 0, scene_h_ = 0;  // the scene the main window was made for
  bool close_sent_ = false;
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

}  // namespace mokel::platform
