// CD audio: the drive (or what stands in for it) the core's CD player drives.
//
// The calls are those of a media device for audio discs, asked one at a time and answered at
// once: open and close the drive, status queries (mode, position, length, track count, a
// track's start and length), play, resume, seek, pause, stop and the door. Positions are
// either milliseconds from the very start of the disc (track 1 starts after a lead-in, at 2
// seconds on a pressed disc) or TMSF words: track, minutes, seconds and frames (75 a second)
// within that track, in the four bytes of a 32-bit word, the track in the low byte.
#pragma once

#include <cstdint>

namespace mokel::platform {

enum class CdMode : uint8_t { NotReady, Open, Playing, Paused, Stopped, Seeking };

inline constexpr uint32_t tmsf(int32_t track, int32_t minutes, int32_t seconds, int32_t frames) {
  return (static_cast<uint32_t>(track) & 0xFF) | ((static_cast<uint32_t>(minutes) & 0xFF) << 8) |
         ((static_cast<uint32_t>(seconds) & 0xFF) << 16) | ((static_cast<uint32_t>(frames) & 0xFF) << 24);
}
inline constexpr int32_t tmsf_track(uint32_t v) { return static_cast<int32_t>(v & 0xFF); }
inline constexpr int32_t tmsf_minutes(uint32_t v) { return static_cast<int32_t>((v >> 8) & 0xFF); }
inline constexpr int32_t tmsf_seconds(uint32_t v) { return static_cast<int32_t>((v >> 16) & 0xFF); }
inline constexpr int32_t tmsf_frames(uint32_t v) { return static_cast<int32_t>(v >> 24); }

class CdAudio {
 public:
  virtual ~CdAudio() = default;
  // Opens the drive (shared with other programs); false when there is none.
  virtual bool cd_open() = 0;
  virtual void cd_close() = 0;

  // Status queries: each fills `out` and returns true, or returns false and leaves it.
  virtual bool cd_mode(CdMode& out) = 0;
  virtual bool cd_position_ms(int32_t& out) = 0;
  virtual bool cd_position_tmsf(uint32_t& out) = 0;
  virtual bool cd_length_ms(int32_t& out) = 0;  // of the whole disc
  virtual bool cd_track_count(int32_t& out) = 0;
  virtual bool cd_track_start_ms(int32_t track, int32_t& out) = 0;
  virtual bool cd_track_length_ms(int32_t track, int32_t& out) = 0;

  // Playing plays on to the end of the disc.
  virtual bool cd_play_ms(int32_t from) = 0;
  virtual bool cd_play_tmsf(uint32_t from) = 0;
  virtual bool cd_resume() = 0;  // play from where it is
  virtual bool cd_seek_ms(int32_t to) = 0;
  virtual bool cd_seek_tmsf(uint32_t to) = 0;
  virtual bool cd_pause() = 0;
  virtual bool cd_stop() = 0;
  virtual bool cd_door(bool open) = 0;
};

CdAudio& cd_audio();

}  // namespace mokel::platform
