// The FluidSynth MIDI renderer on arbitrary bytes: a file it takes is rendered from its start
// and from a position, a file it refuses renders silence, and neither crashes, hangs or reads
// outside the bytes (the sanitizers check the renderer's own reading, of RMID files among
// them; FluidSynth's player reads what the tempo map accepted).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

#include "platform/fluidsynth/fluidsynth_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The soundfont is loaded once for the whole run.
  static const std::unique_ptr<mokel::platform::MidiRenderer> renderer = mokel::platform::make_fluidsynth_renderer();
  static int16_t out[2 * 2048];
  const bool taken = renderer->midi_load(std::span<const uint8_t>(data, size));
  renderer->midi_render(out, 2048);
  if (!taken) {
    for (int16_t v : out)
      if (v != 0) {
        std::fprintf(stderr, "fuzz_midi_renderer: a refused file sounds\n");
        std::abort();
      }
  }
  renderer->midi_seek(size > 0 ? data[0] * 40 : 0);
  renderer->midi_render(out, 1024);
  renderer->midi_stop();
  return 0;
}
