/*
 * Plays a folder of WAV files as a CD by keeping a position and a mode. The first cd_open() with a
 * folder runs load_disc(), which fills starts_ and lengths_, and the queries and moves work from
 * these two lists. Plays and seeks go through move_to(), which checks the target before it sets
 * position_ and mode_, and advance() then carries the position on. Positions are absolute
 * milliseconds that include the lead-in.
 */
#include "platform/headless/headless_cd.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>

#include "base/file_bytes.h"
#include "image/program_image.h"
#include "media/wav_file.h"

namespace mokel::platform {

namespace {

// The file of track n in the folder: NN.wav, the extension in any case.
std::string track_file(const std::string& folder, int32_t n) {
  char name[16];
  std::snprintf(name, sizeof name, "%02d", static_cast<int>(n));
  for (const char* ext : {".wav", ".WAV", ".Wav"}) {
    std::error_code ec;
    const std::string path = folder + "/" + name + ext;
    // The error_code overload makes a missing or unreadable path count as no file instead of
    // throwing.
    if (std::filesystem::is_regular_file(path, ec)) return path;
  }
  return {};
}

// How long a WAV file plays, in ms; -1 when it is not one.
int64_t wav_length_ms(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!read_file_bytes(path, bytes, error)) return -1;
  SoundRecord s;
  if (!media::read_wav(bytes, s, error)) return -1;
  const int64_t frame_bytes = int64_t{s.channels} * (s.bits / 8);
  // Fewer than 8 bits give a frame size of 0, so this also guards the divisions below. For 16-bit
  // stereo at 22050, 88200 bytes are 22050 frames, or 1000 ms.
  if (frame_bytes <= 0 || s.rate <= 0) return -1;
  return static_cast<int64_t>(s.data.size()) / frame_bytes * 1000 / s.rate;
}

}  // namespace

void HeadlessCd::load_disc() {
  // Set before the scan, so a folder without tracks is not searched again at the next open.
  loaded_ = true;
  int64_t at = kLeadInMs;
  for (int32_t n = 1; n <= 99; ++n) {
    const std::string path = track_file(folder_, n);
    if (path.empty()) break;
    const int64_t length = wav_length_ms(path);
    // The sum is checked in 64 bits, so each start and the disc's end fit in int32_t. Tracks of
    // 3000 and 5000 ms start at 2000 and 5000, and the disc ends at 10000.
    if (length < 0 || at + length > INT32_MAX) break;
    starts_.push_back(static_cast<int32_t>(at));
    lengths_.push_back(static_cast<int32_t>(length));
    at += length;
  }
}

bool HeadlessCd::cd_open() {
  if (folder_.empty()) return false;
  if (!loaded_) load_disc();
  open_ = true;
  return true;
}

int32_t HeadlessCd::disc_end() const { return starts_.empty() ? kLeadInMs : starts_.back() + lengths_.back(); }

bool HeadlessCd::cd_mode(CdMode& out) {
  if (!open_) return false;
  // The open door is tested first, because starts_ keeps its tracks while the door is open.
  out = door_open_ ? CdMode::Open : starts_.empty() ? CdMode::NotReady : mode_;
  return true;
}

bool HeadlessCd::cd_position_ms(int32_t& out) {
  if (!open_ || !has_disc()) return false;
  out = position_;
  return true;
}

// The track the position is in and the time into it; the lead-in counts as the start of
// track 1.
bool HeadlessCd::cd_position_tmsf(uint32_t& out) {
  if (!open_ || !has_disc()) return false;
  size_t t = 0;
  while (t + 1 < starts_.size() && position_ >= starts_[t + 1]) ++t;
  // With starts 2000 and 5000, position 6500 is 1500 ms into track 2: 0 minutes, 1 second and 500
  // * 75 / 1000 = 37 frames.
  const int32_t into = std::max(position_ - starts_[t], 0);
  out = tmsf(static_cast<int32_t>(t + 1), std::min(into / 60000, 255), into / 1000 % 60, into % 1000 * 75 / 1000);
  return true;
}

bool HeadlessCd::cd_length_ms(int32_t& out) {
  if (!open_ || !has_disc()) return false;
  // The lead-in is left out here, although the track starts include it: a disc ending at 10000 is
  // 8000 long.
  out = disc_end() - kLeadInMs;
  return true;
}

bool HeadlessCd::cd_track_count(int32_t& out) {
  if (!open_ || !has_disc()) return false;
  out = static_cast<int32_t>(starts_.size());
  return true;
}

bool HeadlessCd::cd_track_start_ms(int32_t track, int32_t& out) {
  if (!open_ || !has_disc() || track < 1 || track > static_cast<int32_t>(starts_.size())) return false;
  out = starts_[track - 1];
  return true;
}

bool HeadlessCd::cd_track_length_ms(int32_t track, int32_t& out) {
  if (!open_ || !has_disc() || track < 1 || track > static_cast<int32_t>(starts_.size())) return false;
  out = lengths_[track - 1];
  return true;
}

int32_t HeadlessCd::position_of(uint32_t w) const {
  const int32_t t = tmsf_track(w);
  if (t < 1 || t > static_cast<int32_t>(starts_.size())) return -1;
  // Frames round down, so 37 become 493 ms and a position read as TMSF can come back a few ms
  // earlier. The time is not held to the track's length: it may run into the next track, but not
  // past the disc's end.
  const int64_t at = int64_t{starts_[t - 1]} + tmsf_minutes(w) * 60000 + tmsf_seconds(w) * 1000 +
                     tmsf_frames(w) * 1000 / 75;
  return static_cast<int32_t>(std::min<int64_t>(at, disc_end()));
}

// Moves to an absolute position (the lead-in plays as the start of track 1) in `mode`.
bool HeadlessCd::move_to(int32_t at, CdMode mode) {
  // This also refuses the -1 that position_of() gives for an unknown track. The disc's end itself
  // is accepted; playing from there stops at the next advance().
  if (!open_ || !has_disc() || at < 0 || at > disc_end()) return false;
  position_ = std::max(at, kLeadInMs);
  mode_ = mode;
  return true;
}

bool HeadlessCd::cd_play_ms(int32_t from) { return move_to(from, CdMode::Playing); }

bool HeadlessCd::cd_play_tmsf(uint32_t from) {
  return move_to(open_ && has_disc() ? position_of(from) : -1, CdMode::Playing);
}

bool HeadlessCd::cd_resume() {
  if (!open_ || !has_disc()) return false;
  // Succeeds without changing the mode, so a finished disc does not report Playing again.
  if (position_ >= disc_end()) return true;  // nothing left to play
  mode_ = CdMode::Playing;
  return true;
}

bool HeadlessCd::cd_seek_ms(int32_t to) { return move_to(to, CdMode::Stopped); }

bool HeadlessCd::cd_seek_tmsf(uint32_t to) {
  return move_to(open_ && has_disc() ? position_of(to) : -1, CdMode::Stopped);
}

bool HeadlessCd::cd_pause() {
  if (!open_ || !has_disc()) return false;
  // A stopped disc stays stopped, and the call still succeeds.
  if (mode_ == CdMode::Playing) mode_ = CdMode::Paused;
  return true;
}

bool HeadlessCd::cd_stop() {
  if (!open_ || !has_disc()) return false;
  mode_ = CdMode::Stopped;
  return true;
}

// Opening the door stops the disc; closing it loads the disc again at its start.
bool HeadlessCd::cd_door(bool open) {
  // Needs only an open drive, not a disc; has_disc() is false while the door is open, so requiring
  // one would keep it from closing.
  if (!open_) return false;
  door_open_ = open;
  mode_ = CdMode::Stopped;
  position_ = kLeadInMs;
  return true;
}

void HeadlessCd::advance(int32_t ms) {
  if (mode_ != CdMode::Playing || door_open_) return;
  // Added in 64 bits and cut at the end: from 9980, a step of 55 on a disc ending at 10000 gives
  // 10000 and stops.
  position_ = static_cast<int32_t>(std::min<int64_t>(int64_t{position_} + ms, disc_end()));
  if (position_ >= disc_end()) mode_ = CdMode::Stopped;
}

}  // namespace mokel::platform
