// Wave output: the device the core's mixer writes its blocks to.
#pragma once

#include <cstdint>

namespace mokel::platform {

class WaveOutput {
 public:
  virtual ~WaveOutput() = default;
  // 16-bit stereo blocks at `rate`. A written block is queued; the mixer polls which blocks
  // have finished playing.
  virtual bool wave_open(int32_t rate, int32_t channels, int32_t bits) = 0;
  virtual void wave_close() = 0;
  virtual bool wave_write(int32_t block, const uint8_t* data, int32_t bytes) = 0;
  virtual bool wave_block_done(int32_t block) = 0;
  virtual void wave_reset() = 0;
};

WaveOutput& wave_output();

}  // namespace mokel::platform
