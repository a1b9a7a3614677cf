// The headless MIDI sequencer: the music plays in virtual time and makes no sound.
//
// A device is opened on a MIDI file whose length comes from the file's tempo map
// (media/midi_tempo.h); a file the tempo-map reader refuses cannot be opened. While it plays,
// its position advances by one nominal tick (55 ms) per tick of virtual time; when it reaches
// the length the play stops there and the backend posts MusicEnd for the device. One device
// is open at a time: opening another closes the first.
//
// With a renderer (set_renderer) the music is heard as well: the renderer follows every open,
// seek and close, and render_played hands out the samples of what the last advance played,
// each piece following on from the one before. The renderer never decides a position or the
// end; those stay the tempo map's.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/midi_renderer.h"
#include "platform/sequencer.h"

namespace mokel::platform {

// One nominal tick of virtual time, by which the headless music and CD positions advance.
inline constexpr int32_t kSequencerTickMs = 55;

class HeadlessSequencer : public Sequencer {
 public:
  int32_t music_open(std::span<const uint8_t> midi_file) override;
  void music_close(int32_t device) override;
  bool music_length_ms(int32_t device, int32_t& ms) override;
  bool music_position_ms(int32_t device, int32_t& ms) override;
  bool music_seek(int32_t device, int32_t ms) override;
  bool music_play(int32_t device) override;
  bool music_pause(int32_t device) override;

  // Moves virtual time on by `ms`. Returns the device whose play reached its end now (its
  // MusicEnd is due), or 0.
  int32_t advance(int32_t ms);
  // The music the last advance played, rendered into `out` (2 samples a frame): the frames
  // from its position before to its position after, counted from the start of the music.
  // Returns the number of frames; 0 without a renderer or when nothing played.
  int32_t render_played(std::vector<int16_t>& out);

  // Null: no renderer (the default). The renderer must outlive its use here.
  void set_renderer(MidiRenderer* renderer) { renderer_ = renderer; }
  bool playing() const { return playing_; }

 private:
  bool is_open(int32_t device) const { return device != 0 && device == device_; }

  int32_t device_ = 0;       // the open device, 0: none
  int32_t last_device_ = 0;  // ids are never reused, so a stale end message names no device
  int32_t length_ = 0;       // ms
  int32_t position_ = 0;     // ms
  bool playing_ = false;
  MidiRenderer* renderer_ = nullptr;
  int32_t played_from_ = 0, played_to_ = 0;  // ms: what the last advance played
};

}  // namespace mokel::platform
