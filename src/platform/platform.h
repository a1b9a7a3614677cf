// The platform boundary: everything the runtime asks of the operating system.
//
// The core never includes a toolkit header. It talks to one Platform object, which a backend
// provides: the headless backend (no window, virtual time; the test bed) or a desktop backend.
// Backends translate their toolkit's events into the small Message records below; the window
// procedure, the input filter, the tick and every rule about them live in the core.
//
// Texts crossing this boundary are code page 1250 bytes, the runtime's character set; the
// backend converts them to and from what its toolkit speaks (UTF-8 for terminals and files).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/runtime_error.h"

namespace mokel::platform {

// ---- messages --------------------------------------------------------------------------

enum class MessageKind : uint8_t {
  None,
  Timer,           // the tick timer fired (code = timer id)
  KeyDown,         // code = virtual-key code, flags: kFlagExtended, kFlagRepeat
  KeyUp,
  Char,            // code = code page 1250 character
  MouseMove,       // x, y in client pixels; flags: mouse buttons held
  MouseDown,       // code = button (1 left, 2 right, 3 middle)
  MouseUp,
  MouseDoubleClick,
  MouseWheel,      // code = wheel delta
  Size,            // x, y = new client size
  Paint,
  Focus,           // code = 1 gained, 0 lost
  Close,           // the user asks to close window `window`
  ControlNotify,   // a widget reports: window = widget id, code = notification
  MusicEnd,        // the sequencer finished playing
  Quit,            // the message loop must end
};

inline constexpr uint32_t kFlagExtended = 1;  // key from the extended block (right Ctrl, arrows ...)
inline constexpr uint32_t kFlagRepeat = 2;    // auto-repeated key-down

struct Message {
  MessageKind kind = MessageKind::None;
  int32_t window = 0;  // 0: the main window; otherwise a widget or owned window id
  int32_t code = 0;
  int32_t x = 0, y = 0;
  uint32_t flags = 0;
  int32_t scan_code = 0;  // hardware scan code of key messages
};

// ---- records -------------------------------------------------------------------------------

struct LocalTime {
  int32_t year = 1601, month = 1, day_of_week = 1, day = 1;
  int32_t hour = 0, minute = 0, second = 0, milliseconds = 0;
};

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

enum class Cursor : uint8_t { Arrow, Wait };

enum class Buttons : uint8_t { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Answer : uint8_t { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct JoystickState {
  bool present = false;
  int32_t x = 0, y = 0, z = 0;       // raw positions
  int32_t x_min = 0, x_max = 65535, y_min = 0, y_max = 65535, z_min = 0, z_max = 65535;
  bool has_z = false;
  uint32_t buttons = 0;              // bit i: button i+1
};

// Widget classes a program can create.
enum class WidgetClass : uint8_t { Window, Dialog, Button, CheckBox, RadioButton, GroupBox, Edit,
                                   Memo, ListBox, ComboBox, ComboEdit, Label, Table };

struct WidgetDesc {
  WidgetClass cls = WidgetClass::Button;
  int32_t parent = 0;      // 0: the main window; another owned window's id
  Rect rect;               // in the parent's client pixels
  std::string text;        // code page 1250
  uint32_t style = 0;      // class-specific style bits
  bool visible = true;
};

// ---- the interface -----------------------------------------------------------------------

class Platform {
 public:
  virtual ~Platform() = default;
  virtual const char* name() const = 0;

  // System queries.
  virtual int32_t screen_width() = 0;   // full-screen client area
  virtual int32_t screen_height() = 0;
  virtual LocalTime local_time() = 0;   // the local wall clock (virtual in headless runs)
  virtual int64_t clock_ms() = 0;       // monotonic milliseconds (virtual in headless runs)
  virtual uint32_t version() { return 0x0A280105; }  // an NT-family version word

  // Event loop.
  virtual bool peek_message(Message& out) = 0;  // take the next message without waiting
  virtual void wait_message(Message& out) = 0;  // take the next message, waiting for one
  virtual bool timer_message_queued() = 0;      // is a timer message waiting?
  virtual bool start_timer(int32_t id, int32_t period_ms) = 0;
  virtual void stop_timer(int32_t id) = 0;
  virtual void post_message(const Message& m) = 0;

  // Main window and presentation.
  virtual bool create_main_window(int32_t client_w, int32_t client_h) = 0;
  virtual void destroy_main_window() = 0;
  virtual bool main_window_exists() = 0;
  virtual void show_main_window(bool visible) = 0;
  virtual void set_caption(std::string_view text) = 0;
  virtual void set_status_text(std::string_view text) = 0;  // empty text hides the status bar
  virtual void client_size(int32_t& w, int32_t& h) = 0;
  virtual void set_client_size(int32_t w, int32_t h) = 0;
  virtual Rect window_rect(int32_t window) = 0;
  virtual void move_window(int32_t window, int32_t left, int32_t top) = 0;
  virtual Rect work_area() = 0;
  // The 256 colours of the 8-bit frames (0x00BBGGRR).
  virtual void set_palette(const uint32_t* colours, int32_t count) = 0;
  // Shows an 8-bit band of the frame at (x, y) of the display area, each pixel scale x scale.
  virtual void present(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                       int32_t x, int32_t y, int32_t scale) = 0;
  virtual void set_cursor(Cursor cursor) = 0;

  // Input state.
  virtual bool lock_state(int32_t vk) = 0;          // NumLock, CapsLock, ScrollLock, Insert
  virtual void set_lock_state(int32_t vk, bool on) = 0;
  virtual bool read_joystick(int32_t index, JoystickState& out) = 0;

  // Widgets and owned windows. Ids are positive; 0 is the main window.
  virtual int32_t create_widget(const WidgetDesc& desc) = 0;
  virtual void destroy_widget(int32_t id) = 0;
  virtual void set_widget_text(int32_t id, std::string_view text) = 0;
  virtual std::string widget_text(int32_t id) = 0;
  virtual void set_widget_rect(int32_t id, const Rect& rect) = 0;
  virtual void show_widget(int32_t id, bool visible) = 0;
  virtual void enable_widget(int32_t id, bool enabled) = 0;
  virtual void focus_widget(int32_t id) = 0;
  virtual int32_t widget_state(int32_t id) = 0;             // check state, selected row ...
  virtual void set_widget_state(int32_t id, int32_t state) = 0;
  virtual void widget_list_add(int32_t id, std::string_view row) = 0;
  virtual void widget_list_clear(int32_t id) = 0;

  // Dialogs. The headless backend writes them to standard error and answers with the default.
  // default_button is 1-based among the buttons of `buttons`.
  virtual Answer message_box(std::string_view caption, std::string_view text, Buttons buttons,
                             BoxIcon icon, int32_t default_button = 1) = 0;
  // Asks for a line of text; false when cancelled.
  virtual bool input_dialog(std::string_view caption, std::string_view prompt, std::string& text) = 0;

  // Console streams (the terminal the program was started from).
  virtual bool console_open() = 0;
  virtual void console_close() = 0;
  virtual void console_write(std::string_view text, bool to_error) = 0;
  // One line without its line end, at most max_bytes; false at end of input.
  virtual bool console_read_line(std::string& line, int32_t max_bytes) = 0;

  // Wave output: 16-bit stereo blocks at `rate`. A written block is queued; the mixer polls
  // which blocks have finished playing.
  virtual bool wave_open(int32_t rate, int32_t channels, int32_t bits) = 0;
  virtual void wave_close() = 0;
  virtual bool wave_write(int32_t block, const uint8_t* data, int32_t bytes) = 0;
  virtual bool wave_block_done(int32_t block) = 0;
  virtual void wave_reset() = 0;

  // MIDI sequencer: plays a MIDI file; the end arrives as a MusicEnd message.
  virtual bool music_open(const std::vector<uint8_t>& midi_file) = 0;
  virtual void music_close() = 0;
  virtual bool music_play(int32_t from_ms) = 0;
  virtual void music_stop() = 0;
  virtual int32_t music_length_ms() = 0;
  virtual int32_t music_position_ms() = 0;

  // CD audio.
  virtual bool cd_open() = 0;
  virtual void cd_close() = 0;
  virtual int32_t cd_track_count() = 0;
  virtual int32_t cd_length_ms() = 0;
  virtual int32_t cd_track_length_ms(int32_t track) = 0;
  virtual bool cd_play(int32_t from_ms) = 0;
  virtual void cd_stop() = 0;
  virtual void cd_pause(bool paused) = 0;
  virtual int32_t cd_position_ms() = 0;
  virtual bool cd_eject(bool open) = 0;
};

// The platform of this process. Start-up installs one; tests install their own.
Platform& current();
void install(std::unique_ptr<Platform> platform);
bool installed();

}  // namespace mokel::platform
