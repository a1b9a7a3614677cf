// The headless CD drive: a folder of track files stands in for an audio disc.
//
// The folder (--cd-folder) holds 01.wav, 02.wav, ... (any case), read once when the drive is
// first opened, up to the first number missing or not a readable WAV file. They are laid out
// as on a pressed disc: track 1 starts at 2 seconds (the 150-frame lead-in), each next track
// right after the one before, each as long as its file plays at its own rate and channels;
// the disc is as long as its tracks together. While it plays, the position advances by one
// nominal tick (55 ms) per tick of virtual time and it stops at the end of the disc. Nothing
// is heard. Without a folder there is no drive at all (cd_open fails, which costs nothing);
// a folder without track 01 is a drive with no disc in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cd_audio.h"

namespace mokel::platform {

class HeadlessCd : public CdAudio {
 public:
  explicit HeadlessCd(std::string folder = {}) : folder_(std::move(folder)) {}

  bool cd_open() override;
  void cd_close() override { open_ = false; }
  bool cd_mode(CdMode& out) override;
  bool cd_position_ms(int32_t& out) override;
  bool cd_position_tmsf(uint32_t& out) override;
  bool cd_length_ms(int32_t& out) override;
  bool cd_track_count(int32_t& out) override;
  bool cd_track_start_ms(int32_t track, int32_t& out) override;
  bool cd_track_length_ms(int32_t track, int32_t& out) override;
  bool cd_play_ms(int32_t from) override;
  bool cd_play_tmsf(uint32_t from) override;
  bool cd_resume() override;
  bool cd_seek_ms(int32_t to) override;
  bool cd_seek_tmsf(uint32_t to) override;
  bool cd_pause() override;
  bool cd_stop() override;
  bool cd_door(bool open) override;

  // Moves virtual time on by `ms` (the drive plays on while closed, as a drive does).
  void advance(int32_t ms);

  static constexpr int32_t kLeadInMs = 2000;

 private:
  void load_disc();
  bool has_disc() const { return !starts_.empty() && !door_open_; }
  int32_t disc_end() const;  // the absolute position after the last track
  // The absolute position of a TMSF word, or -1 for a track not on the disc.
  int32_t position_of(uint32_t tmsf_word) const;
  bool move_to(int32_t at, CdMode mode);

  std::string folder_;
  bool loaded_ = false;
  bool open_ = false;
  bool door_open_ = false;
  std::vector<int32_t> starts_, lengths_;  // per track, ms
  CdMode mode_ = CdMode::Stopped;
  int32_t position_ = kLeadInMs;  // absolute ms
};

}  // namespace mokel::platform
