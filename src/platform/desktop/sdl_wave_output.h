// The desktop backend's wave device: the mixer's blocks queued on an SDL audio device (SDL's
// audio subsystem alone: no SDL video, and SDL installs no signal handlers).
//
// The device is opened without a callback; every written block goes whole into SDL's queue,
// which SDL's audio thread drains at the device's pace. A block counts as done once the device
// has taken all of it from the queue: with `queued_total_` the bytes ever queued on the open
// device and `end` the value it had just after the block was queued, the block is done when
// queued_total_ - SDL_GetQueuedAudioSize() >= end. The queue keeps the order of the writes, so
// blocks finish in the order they were written. Everything here runs on the main thread; SDL's
// queue has a lock of its own, and SDL copies a block when it is queued, so the mixer may
// refill its buffer as soon as it is done.
//
// The audio subsystem starts on the first open, so a program without sound costs nothing. No
// sound device is a normal case: when the subsystem cannot start or the device cannot be
// opened, the subsystem is started again on SDL's "dummy" driver, which takes blocks at the
// same pace and plays them nowhere, and stays on it for the rest of the process. A device lost
// while open (unplugged) refuses further blocks and counts its queued ones as done, so the
// mixer runs its sounds out and closes; the next sound opens the default device again.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/wave_output.h"

namespace mokel::platform::desktop {

class SdlWaveOutput : public WaveOutput {
 public:
  SdlWaveOutput();
  SdlWaveOutput(const SdlWaveOutput&) = delete;
  SdlWaveOutput& operator=(const SdlWaveOutput&) = delete;
  ~SdlWaveOutput() override;

  // 8- or 16-bit PCM at `rate` with 1 to 8 channels, converted by SDL to what the device plays.
  bool wave_open(int32_t rate, int32_t channels, int32_t bits) override;
  void wave_close() override;
  bool wave_write(int32_t block, const uint8_t* data, int32_t bytes) override;
  bool wave_block_done(int32_t block) override;
  void wave_reset() override;

  // Test access.
  bool is_open() const { return device_ != 0; }
  bool started() const { return started_; }
  // The audio driver SDL runs on ("" before the subsystem has started).
  std::string driver() const;
  int64_t blocks_written() const { return blocks_written_; }
  int64_t blocks_finished() const { return blocks_finished_; }  // taken by the device
  // Reported done without the device having taken them: still queued at a reset or close, on
  // a lost device, or written again before they were done.
  int64_t blocks_dropped() const { return blocks_dropped_; }

 private:
  bool start(bool on_dummy);
  void stop();
  uint32_t open_device(int32_t rate, int32_t channels, int32_t bits);
  bool device_lost() const;
  void drop_pending();

  uint32_t device_ = 0;        // SDL_AudioDeviceID, 0 when closed
  bool started_ = false;       // the audio subsystem runs (on dummy_ or the default driver)
  bool dummy_ = false;         // the default driver failed: the dummy driver from now on
  uint64_t queued_total_ = 0;  // bytes queued on the open device since it was opened
  // Blocks written and not yet done: block number and queued_total_ just after it. At most
  // the mixer's four; the capacity is kept, so writing allocates nothing after the first.
  std::vector<std::pair<int32_t, uint64_t>> pending_;
  int64_t blocks_written_ = 0, blocks_finished_ = 0, blocks_dropped_ = 0;
};

}  // namespace mokel::platform::desktop
