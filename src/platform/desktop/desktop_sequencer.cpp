/*
 * Keeps two strands for the one open device: a position computed from base_ms_ and the clock, and
 * blocks of rendered sound that follow it. music_open hands out a device number which the later
 * calls must present. music_play queues the first blocks; pump() must then be called regularly to
 * refill them and to notice the end.
 */
#include "platform/desktop/desktop_sequencer.h"

#include <algorithm>
#include <climits>
#include <string>

#include "media/midi_tempo.h"

namespace mokel::platform::desktop {

DesktopSequencer::DesktopSequencer(RendererMaker make_renderer, std::unique_ptr<WaveOutput> output, Clock clock)
    : make_renderer_(std::move(make_renderer)), output_(std::move(output)), clock_(std::move(clock)) {
  for (auto& b : blocks_) b.assign(2 * kBlockFrames, 0);
}

DesktopSequencer::~DesktopSequencer() { music_close(device_); }

int32_t DesktopSequencer::music_open(std::span<const uint8_t> midi_file) {
  media::MidiTiming timing;
  std::string error;
  // The file is read before the old device is closed, so a bad one returns 0 and leaves the
  // current music as it was.
  if (!media::read_midi_timing(midi_file, timing, error)) return 0;
  music_close(device_);
  if (!renderer_ && make_renderer_) renderer_ = make_renderer_();
  if (renderer_) renderer_->midi_load(midi_file);  // one it cannot play is silent
  // Numbers are not reused until they wrap from INT32_MAX to 1, so an old number fails is_open; 0
  // means no device.
  device_ = last_device_ = last_device_ == INT32_MAX ? 1 : last_device_ + 1;
  length_ = timing.length_ms_limited(INT32_MAX);
  base_ms_ = 0;
  playing_ = false;
  return device_;
}

void DesktopSequencer::music_close(int32_t device) {
  if (!is_open(device)) return;
  if (output_open_) {
    output_->wave_reset();
    output_->wave_close();
    output_open_ = false;
  }
  if (renderer_) renderer_->midi_stop();
  device_ = 0;
  playing_ = queued_ = false;
}

// With base_ms_ at 5000, a start at 1000 and the clock at 3500, the position is 7500, held to
// length_ at most.
int32_t DesktopSequencer::position() const {
  if (!playing_) return base_ms_;
  const int64_t ms = int64_t{base_ms_} + std::max<int64_t>(clock_() - started_at_, 0);
  return static_cast<int32_t>(std::min<int64_t>(ms, length_));
}

bool DesktopSequencer::music_length_ms(int32_t device, int32_t& ms) {
  if (!is_open(device)) return false;
  ms = length_;
  return true;
}

bool DesktopSequencer::music_position_ms(int32_t device, int32_t& ms) {
  if (!is_open(device)) return false;
  ms = position();
  return true;
}

void DesktopSequencer::restart_sound(int32_t ms) {
  if (output_open_) output_->wave_reset();
  // Without this, feed() would take the emptied queue for one that ran dry and seek again.
  queued_ = false;
  if (renderer_) renderer_->midi_seek(ms);
}

bool DesktopSequencer::music_seek(int32_t device, int32_t ms) {
  if (!is_open(device)) return false;
  base_ms_ = std::clamp(ms, 0, length_);
  started_at_ = clock_();
  restart_sound(base_ms_);
  if (playing_) feed();
  return true;
}

bool DesktopSequencer::music_play(int32_t device) {
  if (!is_open(device)) return false;
  if (playing_) return true;
  if (!output_open_ && output_) output_open_ = output_->wave_open(kMidiRenderRate, 2, 16);
  started_at_ = clock_();
  playing_ = true;
  feed();
  return true;
}

bool DesktopSequencer::music_pause(int32_t device) {
  if (!is_open(device)) return false;
  if (!playing_) return true;
  // Taken while playing_ is still true; afterwards position() would return the old base_ms_.
  base_ms_ = position();
  playing_ = false;
  restart_sound(base_ms_);  // resuming goes on from here, not from what was queued
  return true;
}

// Refills every finished block. A queue found empty in the middle of a play ran dry: the
// renderer is brought to the position first.
void DesktopSequencer::feed() {
  if (!output_open_ || !renderer_) return;
  bool all_done = true;
  for (int32_t k = 0; k < kBlocks; k++) all_done = output_->wave_block_done(k) && all_done;
  if (all_done && queued_) restart_sound(position());
  for (int32_t k = 0; k < kBlocks; k++) {
    if (!output_->wave_block_done(k)) continue;
    renderer_->midi_render(blocks_[k].data(), kBlockFrames);
    // A block is 2048 frames of two 16-bit samples, 8192 bytes.
    if (!output_->wave_write(k, reinterpret_cast<const uint8_t*>(blocks_[k].data()), 4 * kBlockFrames)) return;
    queued_ = true;
  }
}

int32_t DesktopSequencer::pump() {
  if (!playing_) return 0;
  const int32_t pos = position();
  if (pos >= length_) {
    // The end is reported once, since playing_ turns false; the position stays at the length and
    // the device stays open.
    base_ms_ = length_;
    playing_ = false;  // what is queued still plays: the last notes' ends
    return device_;
  }
  feed();
  return 0;
}

}  // namespace mokel::platform::desktop
