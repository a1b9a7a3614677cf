// The desktop backend's MIDI sequencer: positions on a clock of its own, the music heard
// through a MIDI renderer into a wave output of its own.
//
// What a program sees (length, position, pause, end) never comes from the synthesiser: the
// length and the ms of every position come from the file's tempo map, the position moves
// with the clock while the music plays, and the end is when the position reaches the length.
// The sound follows: pump(), called by the backend's timer, renders the next block wherever
// the output has finished one, so the renderer runs as far ahead of the clock as the output
// queue is long (four blocks of about 93 ms). Pausing and seeking drop what is queued and
// move the renderer to the new position; so does an output queue that ran dry (the event
// loop stalled), so that the sound comes back in step with the position.
//
// No sound device, no soundfont, or an output that cannot be opened only make the music
// silent: the device still opens, plays, pauses and ends on time.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/midi_renderer.h"
#include "platform/sequencer.h"
#include "platform/wave_output.h"

namespace mokel::platform::desktop {

class DesktopSequencer : public Sequencer {
 public:
  static constexpr int32_t kBlocks = 4;
  static constexpr int32_t kBlockFrames = 2048;

  using Clock = std::function<int64_t()>;  // ms, never going back
  using RendererMaker = std::function<std::unique_ptr<MidiRenderer>()>;

  // The renderer is made on the first open (finding and loading a soundfont takes a moment
  // a program without music should not spend). `output` plays 16-bit stereo at 22050 Hz.
  DesktopSequencer(RendererMaker make_renderer, std::unique_ptr<WaveOutput> output, Clock clock);
  ~DesktopSequencer() override;

  int32_t music_open(std::span<const uint8_t> midi_file) override;
  void music_close(int32_t device) override;
  bool music_length_ms(int32_t device, int32_t& ms) override;
  bool music_position_ms(int32_t device, int32_t& ms) override;
  bool music_seek(int32_t device, int32_t ms) override;
  bool music_play(int32_t device) override;
  bool music_pause(int32_t device) override;

  // Keeps the output fed and finds the end. Returns the device whose play reached its end
  // now (its MusicEnd is due), or 0.
  int32_t pump();

  bool playing() const { return playing_; }

 private:
  bool is_open(int32_t device) const { return device != 0 && device == device_; }
  int32_t position() const;
  // Drops the queued sound and moves the renderer to `ms`.
  void restart_sound(int32_t ms);
  void feed();

  RendererMaker make_renderer_;
  std::unique_ptr<MidiRenderer> renderer_;
  std::unique_ptr<WaveOutput> output_;
  Clock clock_;
  bool output_open_ = false;
  int32_t device_ = 0, last_device_ = 0;
  int32_t length_ = 0;        // ms
  int32_t base_ms_ = 0;       // the position when the play started, or the position held
  int64_t started_at_ = 0;    // the clock when the play started
  bool playing_ = false;
  bool queued_ = false;       // blocks of this play are queued on the output
  std::array<std::vector<int16_t>, kBlocks> blocks_;
};

}  // namespace mokel::platform::desktop
