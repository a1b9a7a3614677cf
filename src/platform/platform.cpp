// The registry of installed platform parts and the inert parts that stand in for missing ones.
#include "platform/platform.h"

#include "platform/null_parts.h"

namespace mokel::platform {
namespace {

struct Registry {
  std::unique_ptr<Backend> backend;
  Parts parts;
};

// The message loop reaches the display part several times a tick, so the common path is a
// load and a test.
[[gnu::always_inline]] inline Registry& registry() {
  static Registry r;
  return r;
}

template <typename Part, typename Null>
Part& part_or_null(Part* installed) {
  if (installed != nullptr) [[likely]] return *installed;
  static Null null;
  return null;
}

}  // namespace

void install(std::unique_ptr<Backend> backend) {
  Registry& r = registry();
  r.parts = Parts{};  // no accessor may hand out a part of the backend being destroyed
  r.backend = std::move(backend);
  if (r.backend) r.parts = r.backend->parts();
}

bool installed() { return registry().backend != nullptr; }

Backend* installed_backend() { return registry().backend.get(); }

Display& display() { return part_or_null<Display, NullDisplay>(registry().parts.display); }
Widgets& widgets() { return part_or_null<Widgets, NullWidgets>(registry().parts.widgets); }
Dialogs& dialogs() { return part_or_null<Dialogs, NullDialogs>(registry().parts.dialogs); }
WaveOutput& wave_output() { return part_or_null<WaveOutput, NullWaveOutput>(registry().parts.wave_output); }
Sequencer& sequencer() { return part_or_null<Sequencer, NullSequencer>(registry().parts.sequencer); }
CdAudio& cd_audio() { return part_or_null<CdAudio, NullCdAudio>(registry().parts.cd_audio); }
Files& files() { return part_or_null<Files, NullFiles>(registry().parts.files); }
Host& host() { return part_or_null<Host, NullHost>(registry().parts.host); }
Console& console() { return part_or_null<Console, NullConsole>(registry().parts.console); }

Platform& current() {
  static Platform forwarding;
  return forwarding;
}

}  // namespace mokel::platform
