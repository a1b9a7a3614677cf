// The headless recording as one line of time: the wave device's blocks and the music, each
// laid at the frame where it plays, added sample by sample, and written to the WAV file.
//
// Time is counted in frames of the recording (22050 a second) from the start of the run. A
// part that is added is summed into what is there with saturation, so a sound and the music
// that play at once are heard together. Stretches where nothing plays (no block queued, no
// music) are left out of the file, as the wave device records nothing while it is closed:
// with nothing but blocks, the file is the blocks back to back, byte for byte.
//
// The frames before settle()'s frame are final: nothing is added there any more, and they
// are left in the file as they are. The rest, the pending frames, is kept here as well, and
// whatever of it an addition changes is written at once, so the file is whole after every
// call.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/headless/wave_recorder.h"

namespace mokel::platform {

inline constexpr int32_t kRecordingRate = 22050;

// The recording's frame at `ms` of time since the start of the run.
inline int64_t recording_frame(int64_t ms) { return ms * kRecordingRate / 1000; }

class AudioTimeline {
 public:
  explicit AudioTimeline(WaveRecorder& out) : out_(out) {}

  // Adds `frames` frames (left, right interleaved) at frame `at`. What would fall before the
  // settled frame is dropped.
  void add(int64_t at, const int16_t* samples, int32_t frames);
  // Frames before `frame` are final (a frame before the settled one changes nothing).
  void settle(int64_t frame);
  int64_t settled() const { return base_; }

 private:
  // Where pending frame `at` is (or would be) in the file, in frames.
  int64_t file_frame(int64_t at) const;
  void write_from(int64_t at, int64_t end);

  WaveRecorder& out_;
  int64_t base_ = 0;              // the first pending frame
  int64_t final_frames_ = 0;      // frames in the file before the pending ones
  std::vector<int16_t> samples_;  // the pending frames, from base_
  std::vector<bool> sounding_;    // per pending frame: something was laid there
};

}  // namespace mokel::platform
