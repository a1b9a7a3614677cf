// CD audio: the drive (or what stands in for it) the core's CD state drives.
#pragma once

#include <cstdint>

namespace mokel::platform {

class CdAudio {
 public:
  virtual ~CdAudio() = default;
  virtual bool cd_open() = 0;
  virtual void cd_close() = 0;
  virtual int32_t cd_track_count() = 0;
  virtual int32_t cd_length_ms() = 0;
  virtual int32_t cd_track_length_ms(int32_t track) = 0;
  virtual bool cd_play(int32_t from_ms) = 0;
  virtual void cd_stop() = 0;
  virtual void cd_pause(bool paused) = 0;
  virtual int32_t cd_position_ms() = 0;
  virtual bool cd_eject(bool open) = 0;
};

CdAudio& cd_audio();

}  // namespace mokel::platform
