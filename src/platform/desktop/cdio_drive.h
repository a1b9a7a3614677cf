// The desktop backend's CD part: the computer's own CD drive through libcdio, or the folder
// drive of the headless backend when a folder of track files is given (--cd-folder).
//
// The drive plays audio itself (the drive's audio commands: play from a position to the end
// of the disc, pause, resume, stop, the subchannel's position); nothing passes through the
// runtime's sound output. Nothing is opened until the CD player first asks: a computer
// without a drive costs nothing and its CD rows behave as with no drive. A drive without
// audio playback refuses the plays, which the CD player takes as a command that did nothing.
//
// Positions on the disc are frames (75 a second) counted from the very start, the 150-frame
// lead-in included (libcdio's LBA = LSN + 150), so track 1 of a pressed disc starts at frame
// 150 = 2 seconds, as the CD part's millisecond positions expect. The conversions are pure
// functions below, the drive's calls the class after them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/cd_audio.h"
#include "platform/headless/headless_cd.h"

namespace mokel::platform::desktop {

inline constexpr int32_t kCdFramesPerSecond = 75;
inline constexpr int32_t kCdLeadInFrames = 150;

// Frames to ms and back, each rounded to the nearest (a frame survives the round trip).
int32_t cd_frames_to_ms(int64_t frames);
int64_t cd_ms_to_frames(int64_t ms);

// A disc's table of contents in absolute frames.
struct CdToc {
  std::vector<int32_t> starts;  // of tracks 1..n (the disc's first track is track 1 here)
  int32_t lead_out = kCdLeadInFrames;

  int32_t track_count() const { return static_cast<int32_t>(starts.size()); }
  int32_t start_ms(int32_t track) const;   // absolute, as the CD part's positions
  int32_t length_ms(int32_t track) const;  // up to the next track or the lead-out
  int32_t disc_length_ms() const;          // from track 1 to the lead-out
  // The track a frame lies in (the lead-in counts as track 1) and the time into it.
  uint32_t tmsf_at(int32_t frame) const;
  // The frame of a TMSF word, at most the lead-out; -1 for a track not on the disc.
  int32_t frame_of(uint32_t tmsf_word) const;
};

// The table of contents from libcdio's track starts and lead-out (LSN, so 0 is track 1 of a
// pressed disc). False (and `out` left) when it is not one: no tracks, more than 99, a start
// before the disc or not after the one before, a lead-out not after the last start.
bool cd_toc_from_lsn(std::span<const int32_t> track_lsn, int32_t lead_out_lsn, CdToc& out);

// The CD part's mode for the drive's audio status (the subchannel's status byte).
CdMode cd_mode_of_audio_status(uint8_t status);

// The computer's CD drive on libcdio. `device` names it; empty: the system's default drive.
class CdioDrive : public CdAudio {
 public:
  explicit CdioDrive(std::string device = {}) : device_(std::move(device)) {}
  ~CdioDrive() override;
  CdioDrive(const CdioDrive&) = delete;
  CdioDrive& operator=(const CdioDrive&) = delete;

  bool cd_open() override;
  void cd_close() override;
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

  // How often the device was tried (test access: none before the first CD call).
  int32_t open_attempts() const { return open_attempts_; }

 private:
  bool read_toc();               // the disc's table of contents, once per disc
  bool current_frame(int32_t& out);  // where the drive is, or where it was sought to
  bool play_from(int32_t frame);
  void forget_disc();

  std::string device_;
  void* cdio_ = nullptr;  // the libcdio handle (CdIo_t), kept out of this header
  int32_t open_attempts_ = 0;
  bool toc_valid_ = false;
  CdToc toc_;
  // A seek leaves the drive stopped where it was: the position sought is remembered,
  // reported while the drive is not playing, and played from by a resume.
  int32_t parked_ = -1;
};

// The CD part the desktop backend gives out: the folder drive with a folder, else the
// computer's drive. The folder drive plays on in real time, moved on by tick().
class DesktopCd {
 public:
  explicit DesktopCd(const std::string& folder);
  CdAudio& part() { return folder_ ? static_cast<CdAudio&>(*folder_) : drive_; }
  // Moves the folder drive on to the backend's clock (ms); nothing for the real drive.
  void tick(int64_t clock_ms);

  // Test access.
  CdioDrive& drive() { return drive_; }
  bool uses_folder() const { return folder_ != nullptr; }

 private:
  std::unique_ptr<HeadlessCd> folder_;
  CdioDrive drive_;
  int64_t last_clock_ = -1;
};

}  // namespace mokel::platform::desktop
