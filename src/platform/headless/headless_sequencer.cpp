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
  position_ = 0;
  playing_ = false;
  return device_;
}

void HeadlessSequencer::music_close(int32_t device) {
  if (!is_open(device)) return;
  device_ = 0;
  playing_ = false;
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
  if (!playing_) return 0;
  position_ = static_cast<int32_t>(std::min<int64_t>(int64_t{position_} + ms, length_));
  if (position_ < length_) return 0;
  playing_ = false;
  return device_;
}

}  // namespace mokel::platform
