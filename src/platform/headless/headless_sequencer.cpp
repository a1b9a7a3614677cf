#include "platform/headless/headless_sequencer.h"

#include <algorithm>
#include <climits>
#include <string>

#include "media/midi_tempo.h"

namespace mokel::platform {

int32_t HeadlessSequencer::music_open(std::span<const uint8_t> midi_file) {
  media::MidiTiming timing;
  std::string error;
  if (!media::read_midi_timing(midi_file, timing, error)) return 0;
  music_close(device_);
  device_ = last_device_ = last_device_ == INT32_MAX ? 1 : last_device_ + 1;
  length_ = timing.length_ms_limited(INT32_MAX);
  position_ = played_from_ = played_to_ = 0;
  playing_ = false;
  if (renderer_ != nullptr) renderer_->midi_load(midi_file);  // one it cannot play is silent
  return device_;
}

void HeadlessSequencer::music_close(int32_t device) {
  if (!is_open(device)) return;
  device_ = 0;
  playing_ = false;
  played_from_ = played_to_ = position_;
  if (renderer_ != nullptr) renderer_->midi_stop();
}

bool HeadlessSequencer::music_length_ms(int32_t device, int32_t& ms) {
  if (!is_open(device)) return false;
  ms = length_;
  return true;
}

bool HeadlessSequencer::music_position_ms(int32_t device, int32_t& ms) {
  if (!is_open(device)) return false;
  ms = position_;
  return true;
}

bool HeadlessSequencer::music_seek(int32_t device, int32_t ms) {
  if (!is_open(device)) return false;
  position_ = std::clamp(ms, 0, length_);
  played_from_ = played_to_ = position_;
  if (renderer_ != nullptr) renderer_->midi_seek(position_);
  return true;
}

bool HeadlessSequencer::music_play(int32_t device) {
  if (!is_open(device)) return false;
  playing_ = true;
  return true;
}

bool HeadlessSequencer::music_pause(int32_t device) {
  if (!is_open(device)) return false;
  playing_ = false;
  return true;
}

int32_t HeadlessSequencer::advance(int32_t ms) {
  played_from_ = played_to_ = position_;
  if (!playing_) return 0;
  position_ = played_to_ = static_cast<int32_t>(std::min<int64_t>(int64_t{position_} + ms, length_));
  if (position_ < length_) return 0;
  playing_ = false;
  return device_;
}

// Frame f of the music plays at f / 22050 s from its start; a piece from ms a to ms b is the
// frames from a x 22050 / 1000 to b x 22050 / 1000 (rounded down), so pieces join without a
// gap or an overlap, and the renderer, which renders on from where it is, stays in step.
int32_t HeadlessSequencer::render_played(std::vector<int16_t>& out) {
  if (renderer_ == nullptr || device_ == 0 || played_to_ <= played_from_) return 0;
  const auto frames = static_cast<int32_t>(int64_t{played_to_} * kMidiRenderRate / 1000 -
                                           int64_t{played_from_} * kMidiRenderRate / 1000);
  out.resize(2 * static_cast<size_t>(frames));
  renderer_->midi_render(out.data(), frames);
  played_from_ = played_to_;  // rendered once
  return frames;
}

}  // namespace mokel::platform
