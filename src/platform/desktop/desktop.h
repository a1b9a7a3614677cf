// The desktop backend as the command line tool sees it: whether a window can be opened here,
// and the backend itself. No toolkit header is needed to use it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/backend.h"

namespace mokel::platform {

namespace desktop {
class InputRecorder;
}

struct DesktopOptions {
  int64_t max_ticks = -1;  // after this many ticks the main window is closed; -1: no limit
  int32_t zoom = 1;        // the window first shows the scene at this whole multiple
  std::string cd_folder{}; // the CD drive is this folder of track files; empty: the computer's drive
  // --record: the user's input is written here as an input script (input_recorder.h); null: not
  std::shared_ptr<desktop::InputRecorder> recorder{};
  // The runtime's count of ticks run, the tick of each recorded event; null: the timer's count.
  int64_t (*ticks_run)() = nullptr;
};

// Whether a window can be opened: DISPLAY or WAYLAND_DISPLAY names a display, and the window
// system's platform opens on it (tried once, in a child process, so that a display that does
// not answer cannot end this process).
bool desktop_display_available();

// The desktop backend: a window of the window system, real time, dialogs on the screen,
// joysticks, and the console on the standard streams.
std::unique_ptr<Backend> make_desktop_backend(const DesktopOptions& options);

}  // namespace mokel::platform
