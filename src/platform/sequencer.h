// The MIDI sequencer: plays a MIDI file; the end arrives as a MusicEnd message.
#pragma once

#include <cstdint>
#include <vector>

namespace mokel::platform {

class Sequencer {
 public:
  virtual ~Sequencer() = default;
  virtual bool music_open(const std::vector<uint8_t>& midi_file) = 0;
  virtual void music_close() = 0;
  virtual bool music_play(int32_t from_ms) = 0;
  virtual void music_stop() = 0;
  virtual int32_t music_length_ms() = 0;
  virtual int32_t music_position_ms() = 0;
};

Sequencer& sequencer();

}  // namespace mokel::platform
