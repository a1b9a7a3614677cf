/*
 * Mixes 16-bit stereo pieces into a window of pending frames and rewrites the changed part of the
 * output after each addition. samples_ and sounding_ stay in step, two samples and one flag per
 * frame, both indexed from base_. add() fills them, then write_from() packs the flagged frames at
 * the offset file_frame() gives. settle() drops the front of the window and keeps only its count
 * of sounding frames.
 */
#include "platform/headless/audio_timeline.h"

#include <algorithm>
#include <cstddef>

namespace mokel::platform {
namespace {

int16_t saturated_sum(int16_t a, int16_t b) {
  return static_cast<int16_t>(std::clamp(int32_t{a} + int32_t{b}, -32768, 32767));
}

}  // namespace

// Counts the sounding frames before `at`, which must not lie before base_. With base_ 100,
// final_frames_ 40 and flags 1, 0, 1, frame 103 is file frame 42.
int64_t AudioTimeline::file_frame(int64_t at) const {
  const auto end = sounding_.begin() + static_cast<std::ptrdiff_t>(std::min<int64_t>(at - base_, sounding_.size()));
  return final_frames_ + std::count(sounding_.begin(), end, true);
}

void AudioTimeline::add(int64_t at, const int16_t* samples, int32_t frames) {
  if (frames <= 0) return;
  // With base_ 100, 30 frames at 90 lose their first 10: the pointer moves 20 samples and 20
  // frames remain.
  if (at < base_) {
    const int64_t skip = base_ - at;
    if (skip >= frames) return;
    samples += 2 * skip;
    frames -= static_cast<int32_t>(skip);
    at = base_;
  }
  const size_t first = static_cast<size_t>(at - base_), end = first + static_cast<size_t>(frames);
  if (sounding_.size() < end) {
    sounding_.resize(end, false);
    samples_.resize(2 * end, 0);
  }
  // Where every frame already sounded, the file keeps its layout and only these frames
  // change; a frame that sounds for the first time moves everything after it on.
  const bool in_place = std::all_of(sounding_.begin() + first, sounding_.begin() + end, [](bool b) { return b; });
  // The flags are set only after in_place was read from them; otherwise later frames would never
  // be moved on.
  for (size_t f = first; f < end; f++) {
    samples_[2 * f] = saturated_sum(samples_[2 * f], samples[2 * (f - first)]);
    samples_[2 * f + 1] = saturated_sum(samples_[2 * f + 1], samples[2 * (f - first) + 1]);
    sounding_[f] = true;
  }
  write_from(at, in_place ? at + frames : base_ + static_cast<int64_t>(sounding_.size()));
}

// Writes the sounding frames of [at, end) where they belong in the file.
void AudioTimeline::write_from(int64_t at, int64_t end) {
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(end - at) * 4);
  for (size_t f = static_cast<size_t>(at - base_); f < static_cast<size_t>(end - base_); f++) {
    if (!sounding_[f]) continue;
    for (int side = 0; side < 2; side++) {
      const auto v = static_cast<uint16_t>(samples_[2 * f + side]);
      bytes.push_back(static_cast<uint8_t>(v & 0xFF));
      bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
  }
  out_.write_at(static_cast<uint32_t>(std::min<int64_t>(file_frame(at) * 4, UINT32_MAX)), bytes.data(),
                static_cast<int32_t>(bytes.size()));
}

void AudioTimeline::settle(int64_t frame) {
  if (frame <= base_) return;
  const size_t n = static_cast<size_t>(std::min<int64_t>(frame - base_, sounding_.size()));
  final_frames_ += std::count(sounding_.begin(), sounding_.begin() + static_cast<std::ptrdiff_t>(n), true);
  sounding_.erase(sounding_.begin(), sounding_.begin() + static_cast<std::ptrdiff_t>(n));
  samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(2 * n));
  // base_ moves the whole way even past the window's end, so a silent gap adds nothing to
  // final_frames_.
  base_ = frame;
}

}  // namespace mokel::platform
