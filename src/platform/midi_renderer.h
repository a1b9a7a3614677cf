// A MIDI renderer: turns one MIDI file into 16-bit stereo samples at 22050 Hz, on demand.
//
// A sequencer that wants to be heard keeps its own position and state (length, pause, end
// from the file's tempo map) and pulls samples from a renderer as its output needs them: the
// renderer has no clock, no thread and no device, so the same calls give the same samples.
// It is the seam between the sequencers of the backends and a synthesiser library, which
// only a backend-side library may link; the headless backend gets one through this interface
// and never sees the library.
#pragma once

#include <cstdint>
#include <span>

namespace mokel::platform {

inline constexpr int32_t kMidiRenderRate = 22050;  // frames a second; two 16-bit samples a frame

class MidiRenderer {
 public:
  virtual ~MidiRenderer() = default;
  // Takes a Standard MIDI file or RMID file (the bytes are valid during the call only) and
  // positions it at 0. False when it cannot be played; rendering then gives silence.
  virtual bool midi_load(std::span<const uint8_t> midi_file) = 0;
  // Moves the loaded music to `ms` from its start: notes sounding are cut, the controllers
  // and programs of the channels are as the file has set them by then.
  virtual void midi_seek(int32_t ms) = 0;
  // Writes the next `frames` frames (left, right interleaved) into `out`, which holds
  // 2 x frames samples. Silence without music or without a soundfont.
  virtual void midi_render(int16_t* out, int32_t frames) = 0;
  // Forgets the loaded music; rendering gives silence until the next load.
  virtual void midi_stop() = 0;
  // Whether rendering can sound at all (a soundfont was found).
  virtual bool midi_audible() const = 0;
};

}  // namespace mokel::platform
