// Display and events: the message loop, the main window and the presentation of frames.
//
// Backends translate their toolkit's events into the small Message records below; the window
// procedure, the input filter, the tick and every rule about them live in the core.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/rect.h"

namespace mokel::platform {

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
// Mouse messages: the buttons held when the message was made.
inline constexpr uint32_t kFlagLeftHeld = 4;
inline constexpr uint32_t kFlagRightHeld = 8;
inline constexpr uint32_t kFlagMiddleHeld = 16;

struct Message {
  MessageKind kind = MessageKind::None;
  int32_t window = 0;  // 0: the main window; otherwise a widget or owned window id
  int32_t code = 0;
  int32_t x = 0, y = 0;
  uint32_t flags = 0;
  int32_t scan_code = 0;  // hardware scan code of key messages
};

enum class Cursor : uint8_t { Arrow, Wait };

struct JoystickState {
  bool present = false;
  int32_t x = 0, y = 0, z = 0;       // raw positions
  int32_t x_min = 0, x_max = 65535, y_min = 0, y_max = 65535, z_min = 0, z_max = 65535;
  bool has_z = false;
  uint32_t buttons = 0;              // bit i: button i+1
};

// A band of an 8-bit frame of palette indexes and where it goes. The scene is W x H pixels;
// the band is its columns x .. x + width - 1 and rows y .. y + height - 1 counted from the
// top. On the screen it fills `dest` of the display area, which is the band scaled by the
// display's scale (a multiple of 1/16) and shifted by the scene's offset: each source pixel
// covers whole screen pixels, edges included, so nearest-neighbour scaling is exact. A
// backend that keeps the unscaled frame (the headless one) uses x and y.
struct FrameBand {
  const uint8_t* pixels = nullptr;  // the band's top row
  int32_t pitch = 0;                // bytes from a row to the one below it (negative: bottom-up memory)
  int32_t width = 0, height = 0;
  int32_t x = 0, y = 0;             // the band's top-left corner in the scene
  int32_t scene_w = 0, scene_h = 0; // W x H
  Rect dest;                        // in display-area pixels, right and bottom exclusive
};

class Display {
 public:
  virtual ~Display() = default;

  // Event loop.
  virtual bool peek_message(Message& out) = 0;  // take the next message without waiting
  virtual void wait_message(Message& out) = 0;  // take the next message, waiting for one
  virtual bool timer_message_queued() = 0;      // is a timer message waiting?
  virtual bool start_timer(int32_t id, int32_t period_ms) = 0;
  virtual void stop_timer(int32_t id) = 0;
  virtual void post_message(const Message& m) = 0;

  // Main window.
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
  virtual void set_cursor(Cursor cursor) = 0;

  // Presentation. A frame is shown as any number of bands, then end_frame(): only then is
  // the frame complete (a backend that records or double-buffers frames acts there).
  // The 256 colours of the 8-bit frames (0x00BBGGRR).
  virtual void set_palette(const uint32_t* colours, int32_t count) = 0;
  // Shows a band of the frame (see FrameBand).
  virtual void present(const FrameBand& band) = 0;
  // Fills a rectangle of the display area with the system's light grey: the margins around
  // the scene, or the whole area behind window items.
  virtual void fill_grey(const Rect& rect) = 0;
  virtual void end_frame() = 0;

  // Icons (the pictures of window items): the backend's own icon made from the bytes of an
  // .ICO file in memory, or null when it has none or rejects the bytes; and its release.
  virtual void* make_icon(std::span<const uint8_t> /*ico*/) { return nullptr; }
  virtual void destroy_icon(void* /*icon*/) {}

  // Input state.
  virtual bool lock_state(int32_t vk) = 0;          // NumLock, CapsLock, ScrollLock, Insert
  virtual void set_lock_state(int32_t vk, bool on) = 0;
  virtual bool read_joystick(int32_t index, JoystickState& out) = 0;
};

Display& display();

}  // namespace mokel::platform
