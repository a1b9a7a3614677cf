// The registry of the platform parts: which backend this process runs on.
//
// The platform interface comes in narrow parts (display and events, window items, dialogs,
// wave output, MIDI sequencer, CD audio, files, host queries, console streams), each an
// abstract class in a header of its own. A backend is one object that implements some or all
// of them and names them in parts(); install() records them. Each part's accessor
// (platform::display(), platform::console() ...) returns the installed part, or an inert one
// that does nothing and reports failure when no installed backend provides it. So a test fake
// implements only the parts its case needs, and code that asks a missing part gets a safe
// answer instead of a crash.
#pragma once

#include <memory>

namespace mokel::platform {

class Display;
class Widgets;
class Dialogs;
class WaveOutput;
class Sequencer;
class CdAudio;
class Files;
class Host;
class Console;

// The parts a backend implements; a null entry falls back to the inert part.
struct Parts {
  Display* display = nullptr;
  Widgets* widgets = nullptr;
  Dialogs* dialogs = nullptr;
  WaveOutput* wave_output = nullptr;
  Sequencer* sequencer = nullptr;
  CdAudio* cd_audio = nullptr;
  Files* files = nullptr;
  Host* host = nullptr;
  Console* console = nullptr;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* name() const = 0;
  // Asked once, by install(); the parts live as long as the backend.
  virtual Parts parts() = 0;
};

// Makes `backend` the platform of this process (nullptr: none, every part inert). The
// previous backend is destroyed.
void install(std::unique_ptr<Backend> backend);
bool installed();
// The installed backend, or null.
Backend* installed_backend();

}  // namespace mokel::platform
