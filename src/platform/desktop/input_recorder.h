// Recording a window's input as an input script (docs/headless.md, "Input scripts"), so that
// `mokel run --headless --input SCRIPT` replays a session at the user's ticks.
//
// The backend tells the recorder of every message the window queues for the user's input and
// of every message it hands to the core; a message of the user's is written when it is
// handed over, with the core's tick count at that moment, so that the replay delivers it
// after as many ticks. Messages the runtime posts to itself are not the user's and are left
// out. The script has an event for keys, characters, the left and right mouse buttons, mouse
// moves, closing the main window and the answers to dialogs; the rest (the wheel, the middle
// button, window items, focus changes, resizes) has none and is not written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>

#include "platform/display.h"

namespace mokel::platform::desktop {

// The window's display area and the scene it shows (scaled and centred as the core lays it
// out); a headless window's area is the scene itself.
struct ViewSize {
  int32_t client_w = 0, client_h = 0;
  int32_t scene_w = 0, scene_h = 0;
};

// The client pixel (x, y) of the window as the pixel of a headless window that the core
// maps to the same point of the scene (rounded to the nearest pixel; exact at scale 1).
void to_scene_pixel(const ViewSize& view, int32_t& x, int32_t& y);

// Formats delivered messages as script lines. Keeps the mouse position the script has
// moved to, since the script's button events carry it and do not name it.
class ScriptWriter {
 public:
  // The lines for `m` at `tick`, each ending in a newline; empty when the script has no
  // event for it.
  std::string lines(int64_t tick, const Message& m, const ViewSize& view);

 private:
  std::string key(int64_t tick, const Message& m) const;
  int32_t x_ = 0, y_ = 0;  // where the script's mouse is
};

class InputRecorder {
 public:
  InputRecorder() = default;
  InputRecorder(const InputRecorder&) = delete;
  InputRecorder& operator=(const InputRecorder&) = delete;
  ~InputRecorder();

  // Creates or empties the script file. False with `error` set when it cannot.
  bool open(const std::string& path, std::string& error);
  bool is_open() const { return file_ != nullptr; }

  // A message of the user's joined the backend's queue.
  void queued(const Message& m);
  // The backend handed `m` to the core after `tick` ticks: written when it is the user's
  // next queued message. Each line is flushed at once, since the run may end at any message.
  void delivered(int64_t tick, const Message& m, const ViewSize& view);
  // The user answered a dialog the program opened after `tick` ticks: pressed the box's
  // `n`-th button (1-based, as the box shows them), or typed `text` (code page 1250) into the
  // input dialog and pressed OK.
  void pressed_button(int64_t tick, int32_t n);
  void typed_answer(int64_t tick, std::string_view text);

 private:
  void write_line(const std::string& text);
  bool write(const std::string& text);

  std::FILE* file_ = nullptr;
  std::string path_;
  std::deque<Message> pending_;  // the user's messages queued and not yet handed over
  ScriptWriter writer_;
};

}  // namespace mokel::platform::desktop
