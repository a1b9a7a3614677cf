/*
 * Drives an audio disc through libcdio and translates between its frames, milliseconds and
 * track-relative words. Opening yields a handle, and the first query that needs the disc reads its
 * table of contents, which is kept until the drive is closed, the door is used or cd_mode sees an
 * open tray or a changed disc. Positions, plays and seeks rest on that table. They also share a
 * parked frame, which stands in for the seek the drive lacks: a seek sets it, position queries
 * report it, and a successful play or a stop clears it.
 */
#include "platform/desktop/cdio_drive.h"

// cdio.h first: the other headers use its types.
#include <cdio/cdio.h>
// (kept apart so that sorting keeps cdio.h first)
#include <cdio/audio.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>
#include <cdio/mmc_hl_cmds.h>
#include <cdio/sector.h>
#include <cdio/util.h>

#include <algorithm>
#include <climits>

namespace mokel::platform::desktop {

// ---- conversions ----------------------------------------------------------------------------

int32_t cd_frames_to_ms(int64_t frames) {
  // Half the divisor is added before dividing, to round: frame 2 gives 2037 / 75 = 27 ms, and 27
  // ms gives 2525 / 1000 = frame 2 again.
  const int64_t ms = (frames * 1000 + kCdFramesPerSecond / 2) / kCdFramesPerSecond;
  return static_cast<int32_t>(std::clamp<int64_t>(ms, 0, INT32_MAX));
}

int64_t cd_ms_to_frames(int64_t ms) { return (ms * kCdFramesPerSecond + 500) / 1000; }

int32_t CdToc::start_ms(int32_t track) const {
  if (track < 1 || track > track_count()) return 0;
  return cd_frames_to_ms(starts[track - 1]);
}

int32_t CdToc::length_ms(int32_t track) const {
  if (track < 1 || track > track_count()) return 0;
  // Tracks count from 1 and the vector from 0, so starts[track] is already the next track's start.
  const int32_t end = track < track_count() ? starts[track] : lead_out;
  return cd_frames_to_ms(end - starts[track - 1]);
}

int32_t CdToc::disc_length_ms() const { return starts.empty() ? 0 : cd_frames_to_ms(lead_out - starts[0]); }

uint32_t CdToc::tmsf_at(int32_t frame) const {
  if (starts.empty()) return tmsf(1, 0, 0, 0);
  size_t t = 0;
  while (t + 1 < starts.size() && frame >= starts[t + 1]) ++t;
  // Zero in the lead-in, and capped at the lead-out. With track 1 at 150, frame 5000 is 4850
  // frames in: 64 seconds and 50 frames, so 1:04:50.
  const int32_t into = std::max(std::min(frame, lead_out) - starts[t], 0);
  const int32_t seconds = into / kCdFramesPerSecond;
  // Each field has one byte, so minutes stop at 255 instead of wrapping.
  return tmsf(static_cast<int32_t>(t + 1), std::min(seconds / 60, 255), seconds % 60, into % kCdFramesPerSecond);
}

int32_t CdToc::frame_of(uint32_t w) const {
  const int32_t t = tmsf_track(w);
  if (t < 1 || t > track_count()) return -1;
  // The time is not held to the track's own length; a longer one runs on into the following
  // tracks, up to the lead-out.
  const int64_t at = int64_t{starts[t - 1]} +
                     (int64_t{tmsf_minutes(w)} * 60 + tmsf_seconds(w)) * kCdFramesPerSecond + tmsf_frames(w);
  return static_cast<int32_t>(std::min<int64_t>(at, lead_out));
}

bool cd_toc_from_lsn(std::span<const int32_t> track_lsn, int32_t lead_out_lsn, CdToc& out) {
  if (track_lsn.empty() || track_lsn.size() > 99) return false;
  // A disc holds at most 100 minutes; anything beyond is not a table of contents.
  constexpr int32_t kMaxFrames = 100 * 60 * kCdFramesPerSecond;
  CdToc toc;
  // Starting at -1 lets the first track begin at LSN 0, while later starts must strictly rise.
  int32_t before = -1;
  for (int32_t lsn : track_lsn) {
    if (lsn < 0 || lsn > kMaxFrames || lsn <= before) return false;
    toc.starts.push_back(lsn + kCdLeadInFrames);
    before = lsn;
  }
  if (lead_out_lsn <= before || lead_out_lsn > kMaxFrames) return false;
  toc.lead_out = lead_out_lsn + kCdLeadInFrames;
  out = std::move(toc);
  return true;
}

CdMode cd_mode_of_audio_status(uint8_t status) {
  switch (status) {
    case CDIO_MMC_READ_SUB_ST_PLAY: return CdMode::Playing;
    case CDIO_MMC_READ_SUB_ST_PAUSED: return CdMode::Paused;
    default: return CdMode::Stopped;  // completed, stopped by an error, no status, none given
  }
}

// ---- the drive ------------------------------------------------------------------------------

namespace {

CdIo_t* handle(void* p) { return static_cast<CdIo_t*>(p); }

// libcdio reports on stderr what it tries; a missing drive is the normal case here and the
// CD player's failures are silent, so its log goes nowhere.
void quiet_log(cdio_log_level_t, const char*) {}

// The subchannel address is in BCD, so the byte 0x12 means 12. The result counts from the start of
// the disc: 00:02:00 is frame 150.
int32_t frame_of_msf(const msf_t& m) {
  return (cdio_from_bcd8(m.m) * 60 + cdio_from_bcd8(m.s)) * kCdFramesPerSecond + cdio_from_bcd8(m.f);
}

bool read_subchannel(void* p, cdio_subchannel_t& out) {
  return cdio_audio_read_subchannel(handle(p), &out) == DRIVER_OP_SUCCESS;
}

bool active(CdMode m) { return m == CdMode::Playing || m == CdMode::Paused; }

}  // namespace

CdioDrive::~CdioDrive() { cd_close(); }

bool CdioDrive::cd_open() {
  if (cdio_) return true;
  ++open_attempts_;
  // The static runs the handler's installation once, before the first cdio_open, so that attempt
  // is already quiet.
  static const bool quiet = (cdio_log_set_handler(quiet_log), true);
  (void)quiet;
  cdio_ = cdio_open(device_.empty() ? nullptr : device_.c_str(), DRIVER_DEVICE);
  return cdio_ != nullptr;
}

void CdioDrive::cd_close() {
  if (cdio_) cdio_destroy(handle(cdio_));
  cdio_ = nullptr;
  forget_disc();
}

void CdioDrive::forget_disc() {
  toc_valid_ = false;
  parked_ = -1;
}

bool CdioDrive::read_toc() {
  if (!cdio_) return false;
  if (toc_valid_) return true;
  const track_t first = cdio_get_first_track_num(handle(cdio_));
  const track_t count = cdio_get_num_tracks(handle(cdio_));
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) return false;
  std::vector<int32_t> lsn;
  // The disc's first track number may be above 1; the list still starts at index 0, which makes
  // that track number 1 here.
  for (int t = first; t < first + count; ++t) lsn.push_back(cdio_get_track_lsn(handle(cdio_), static_cast<track_t>(t)));
  const lsn_t lead_out = cdio_get_track_lsn(handle(cdio_), CDIO_CDROM_LEADOUT_TRACK);
  // A failed lookup returns a negative LSN, which the check refuses; the table then stays invalid
  // and the next call reads it again.
  toc_valid_ = cd_toc_from_lsn(lsn, lead_out, toc_);
  return toc_valid_;
}

bool CdioDrive::cd_mode(CdMode& out) {
  if (!cdio_) return false;
  // A changed disc gets a fresh handle: libcdio keeps the table of contents it read.
  if (cdio_get_media_changed(handle(cdio_)) == 1 && toc_valid_) {
    // Closing also forgets the table and the parked frame. If reopening fails there is no handle
    // left, and queries return false until cd_open succeeds.
    cd_close();
    if (!cd_open()) return false;
  }
  // Asked before the table is read, since an open tray has no disc to read. A drive that cannot
  // tell returns another value and goes on below.
  if (mmc_get_tray_status(handle(cdio_)) == 1) {
    forget_disc();
    out = CdMode::Open;
    return true;
  }
  if (!read_toc()) {
    // Still true: the drive answered, it just has no usable disc.
    out = CdMode::NotReady;
    return true;
  }
  cdio_subchannel_t sub{};
  out = read_subchannel(cdio_, sub) ? cd_mode_of_audio_status(sub.audio_status) : CdMode::Stopped;
  return true;
}

bool CdioDrive::current_frame(int32_t& out) {
  if (!read_toc()) return false;
  cdio_subchannel_t sub{};
  const bool known = read_subchannel(cdio_, sub);
  // The parked frame wins unless the drive is known to be playing or paused, so an unreadable
  // status reports it too.
  if (parked_ >= 0 && !(known && active(cd_mode_of_audio_status(sub.audio_status)))) {
    out = parked_;
    return true;
  }
  if (!known) return false;
  out = std::clamp(frame_of_msf(sub.abs_addr), toc_.starts[0], toc_.lead_out);
  return true;
}

bool CdioDrive::cd_position_ms(int32_t& out) {
  int32_t frame = 0;
  if (!current_frame(frame)) return false;
  out = cd_frames_to_ms(frame);
  return true;
}

bool CdioDrive::cd_position_tmsf(uint32_t& out) {
  int32_t frame = 0;
  if (!current_frame(frame)) return false;
  out = toc_.tmsf_at(frame);
  return true;
}

bool CdioDrive::cd_length_ms(int32_t& out) {
  if (!read_toc()) return false;
  out = toc_.disc_length_ms();
  return true;
}

bool CdioDrive::cd_track_count(int32_t& out) {
  if (!read_toc()) return false;
  out = toc_.track_count();
  return true;
}

bool CdioDrive::cd_track_start_ms(int32_t track, int32_t& out) {
  if (!read_toc() || track < 1 || track > toc_.track_count()) return false;
  out = toc_.start_ms(track);
  return true;
}

bool CdioDrive::cd_track_length_ms(int32_t track, int32_t& out) {
  if (!read_toc() || track < 1 || track > toc_.track_count()) return false;
  out = toc_.length_ms(track);
  return true;
}

// Plays from `frame` to the end of the disc with the drive's own audio playback; false when
// the drive has none (a data drive, a drive without an audio connection refuses it).
bool CdioDrive::play_from(int32_t frame) {
  // Also refuses the -1 that frame_of returns for an unknown track, and a start at the lead-out,
  // where nothing is left to play.
  if (!read_toc() || frame < 0 || frame >= toc_.lead_out) return false;
  msf_t start{}, end{};
  // cdio_lba_to_msf expects the lead-in counted, as these frames do, so no offset is taken off.
  cdio_lba_to_msf(std::max(frame, toc_.starts[0]), &start);
  cdio_lba_to_msf(toc_.lead_out, &end);
  if (cdio_audio_play_msf(handle(cdio_), &start, &end) != DRIVER_OP_SUCCESS) return false;
  // Cleared only once the play is accepted; after a refusal the sought position still stands.
  parked_ = -1;
  return true;
}

bool CdioDrive::cd_play_ms(int32_t from) {
  return from >= 0 && play_from(static_cast<int32_t>(cd_ms_to_frames(from)));
}

bool CdioDrive::cd_play_tmsf(uint32_t from) { return read_toc() && play_from(toc_.frame_of(from)); }

bool CdioDrive::cd_resume() {
  if (!read_toc()) return false;
  cdio_subchannel_t sub{};
  const bool known = read_subchannel(cdio_, sub);
  // The drive's own resume goes on from where it paused, so it serves only when no seek has chosen
  // another place. Otherwise playback starts anew from the current frame.
  if (known && cd_mode_of_audio_status(sub.audio_status) == CdMode::Paused && parked_ < 0)
    return cdio_audio_resume(handle(cdio_)) == DRIVER_OP_SUCCESS;
  int32_t at = 0;
  if (!current_frame(at)) at = toc_.starts[0];
  if (at >= toc_.lead_out) return true;  // nothing left to play
  return play_from(at);
}

// The drive's audio commands have no seek: playback stops and the position is remembered.
bool CdioDrive::cd_seek_ms(int32_t to) {
  if (!read_toc() || to < 0) return false;
  const int64_t frame = cd_ms_to_frames(to);
  // The lead-out itself is allowed: a seek to the very end succeeds, and a later resume finds
  // nothing to play.
  if (frame > toc_.lead_out) return false;
  cdio_subchannel_t sub{};
  if (read_subchannel(cdio_, sub) && active(cd_mode_of_audio_status(sub.audio_status))) cdio_audio_stop(handle(cdio_));
  // A target inside the lead-in moves to the first track, so on a pressed disc a seek to 0 ms
  // parks at frame 150.
  parked_ = std::max(static_cast<int32_t>(frame), toc_.starts[0]);
  return true;
}

bool CdioDrive::cd_seek_tmsf(uint32_t to) {
  if (!read_toc()) return false;
  const int32_t frame = toc_.frame_of(to);
  // Going through milliseconds loses nothing: frame 5000 becomes 66667 ms, which converts back to
  // 5000.
  return frame >= 0 && cd_seek_ms(cd_frames_to_ms(frame));
}

bool CdioDrive::cd_pause() {
  if (!read_toc()) return false;
  cdio_subchannel_t sub{};
  // With nothing playing, or no readable status, there is nothing to pause and the call counts as
  // done.
  if (!read_subchannel(cdio_, sub) || cd_mode_of_audio_status(sub.audio_status) != CdMode::Playing) return true;
  return cdio_audio_pause(handle(cdio_)) == DRIVER_OP_SUCCESS;
}

bool CdioDrive::cd_stop() {
  if (!read_toc()) return false;
  // Dropped before the command is sent, so the sought position is gone even if the stop fails.
  parked_ = -1;
  return cdio_audio_stop(handle(cdio_)) == DRIVER_OP_SUCCESS;
}

// The tray: opened by an eject command, closed by loading; the disc is read afresh after.
bool CdioDrive::cd_door(bool open) {
  if (!cdio_) return false;
  // Forgotten whatever the tray command returns, as the disc may be another one afterwards.
  forget_disc();
  return (open ? mmc_eject_media(handle(cdio_)) : mmc_close_tray(handle(cdio_))) == DRIVER_OP_SUCCESS;
}

// ---- the backend's CD part ------------------------------------------------------------------

DesktopCd::DesktopCd(const std::string& folder) {
  if (!folder.empty()) folder_ = std::make_unique<HeadlessCd>(folder);
}

void DesktopCd::tick(int64_t clock_ms) {
  if (!folder_) return;
  // The first tick only sets the base. A clock that steps back moves nothing but becomes the new
  // base: ticks at 100, 150 and 120 advance by 50 once.
  if (last_clock_ >= 0 && clock_ms > last_clock_)
    folder_->advance(static_cast<int32_t>(std::min<int64_t>(clock_ms - last_clock_, INT32_MAX)));
  last_clock_ = clock_ms;
}

}  // namespace mokel::platform::desktop
