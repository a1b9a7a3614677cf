// The CD player's state model: the refresh from the drive and the commands sent to it.
#include "music/cd_player.h"

#include <algorithm>

#include "platform/cd_audio.h"

namespace mokel {

namespace {

using platform::CdMode;

platform::CdAudio& drive() { return platform::cd_audio(); }

void set_disc_defaults(CdPlayer& c) {
  c.first_start = 2000;
  c.disc_length = 3600000;
  c.track_count = 1;
  c.cur_track = 1;
  c.track_length = 3600000;
}

bool cd_open() {
  CdPlayer& c = cd_player();
  if (c.cd_device) return true;
  if (c.cd_open_block > 0) return false;
  if (!drive().cd_open()) {
    c.cd_open_block = kCdOpenRetryTicks;
    return false;
  }
  c.cd_device = true;
  return true;
}

// The first time a disc is seen: where track 1 starts (the disc position is counted from
// there), the disc's length and its track count.
void read_disc_info(CdPlayer& c) {
  c.disc_valid = true;
  int32_t start = 0;
  if (drive().cd_track_start_ms(1, start) && start > 0) {
    const int32_t old_start = c.first_start;
    c.first_start = std::min(start, kCdMaxMs);
    c.disc_pos = std::max<int32_t>(0, c.disc_pos + old_start - c.first_start);
  }
  int32_t length = 0;
  if (drive().cd_length_ms(length) && length > 0) c.disc_length = std::min(length, kCdMaxMs);
  int32_t tracks = 0;
  if (drive().cd_track_count(tracks) && tracks > 0) c.track_count = std::min(tracks, kCdMaxTracks);
  c.cur_track = 0;  // the track length is read below
}

// The position within the track, from the TMSF position; and which track that is. A drive
// may report the next track's number a little before its position within the track starts
// again from 0: a position that still continues the end of the current track stays with it.
void read_track_position(CdPlayer& c, int32_t previous_track_pos) {
  uint32_t w = 0;
  if (drive().cd_position_tmsf(w)) {
    const int64_t ms = (int64_t{platform::tmsf_frames(w)} * 1000 + 37) / 75 +
                       int64_t{platform::tmsf_seconds(w)} * 1000 + int64_t{platform::tmsf_minutes(w)} * 60000;
    c.track_pos = static_cast<int32_t>(std::max<int64_t>(ms, 0));
  }
  int32_t t = platform::tmsf_track(w);
  if (t < 1 || t > c.track_count) t = 1;
  if (t == c.cur_track + 1 && t > 1 && c.track_pos > c.track_length - 10000 && c.track_pos > 5000 &&
      c.track_pos > previous_track_pos - 4000)
    t = c.cur_track;
  if (t != c.cur_track) {
    c.cur_track = t;
    int32_t length = 0;
    if (drive().cd_track_length_ms(t, length) && length > 0) c.track_length = std::min(length, kCdMaxMs);
  }
}

// A track number wrapped into 1 .. track_count.
int32_t wrap_track(int32_t n) {
  const int32_t count = cd_player().track_count;
  if (count <= 0) return n;
  int64_t m = (int64_t{n} - 1) % count;
  if (m < 0) m += count;
  return static_cast<int32_t>(m + 1);
}

// A command was sent: the next command or query asks the drive again.
void sent() { cd_player().cd_refresh = 0; }

void play_or_seek_tmsf(uint32_t w) {
  if (cd_player().is_playing) drive().cd_play_tmsf(w);
  else drive().cd_seek_tmsf(w);
}

}  // namespace

CdPlayer& cd_player() {
  static CdPlayer c;
  return c;
}

void reset_cd() { cd_player() = CdPlayer{}; }

bool cd_refresh_status() {
  CdPlayer& c = cd_player();
  if (c.cd_refresh > 0) return true;
  if (!c.disc_valid) set_disc_defaults(c);
  const int32_t previous_track_pos = c.track_pos;
  c.disc_pos = c.track_pos = 0;
  c.is_playing = c.is_paused = false;
  if (!cd_open()) return false;
  c.cd_refresh = kCdRefreshTicks;

  int32_t pos = c.first_start;
  const bool have_pos = drive().cd_position_ms(pos);
  if (have_pos) c.disc_pos = std::max(pos - c.first_start, 0);

  CdMode mode = CdMode::Stopped;
  if (drive().cd_mode(mode)) {
    if (mode == CdMode::NotReady || mode == CdMode::Open) {
      set_disc_defaults(c);
      c.disc_pos = c.track_pos = 0;
      c.disc_valid = false;
      return false;
    }
    if (mode == CdMode::Playing) c.is_playing = true;
    else if (mode == CdMode::Paused) c.is_paused = true;
    else c.is_paused = c.disc_pos > 800;  // stopped away from the start counts as paused
  }
  if (!c.disc_valid) read_disc_info(c);
  read_track_position(c, previous_track_pos);
  c.track_length = std::min(c.track_length, c.disc_length);
  c.track_pos = std::min(c.track_pos, c.track_length);
  c.disc_pos = std::min(c.disc_pos, c.disc_length);
  return true;
}

void cd_play_track(int32_t track) {
  if (!cd_refresh_status()) return;
  drive().cd_play_tmsf(platform::tmsf(wrap_track(track), 0, 0, 0));
  sent();
}

void cd_stop_rewind() {
  CdPlayer& c = cd_player();
  if (!cd_refresh_status()) return;
  if (c.is_playing || c.is_paused) {
    drive().cd_stop();
    drive().cd_seek_ms(c.first_start);
  }
  sent();
}

void cd_toggle_pause() {
  CdPlayer& c = cd_player();
  if (!cd_refresh_status()) return;
  if (c.is_playing) drive().cd_pause();
  else if (c.is_paused) drive().cd_resume();
  else return;  // stopped: nothing sent, the refresh stands
  sent();
}

// A position on the disc, negative ones counted back from its end, beyond it wrapped around.
void cd_seek_disc(int32_t ms) {
  CdPlayer& c = cd_player();
  if (!cd_refresh_status()) return;
  int64_t at = ms;
  if (c.disc_length > 0) {
    at %= c.disc_length;
    if (at < 0) at += c.disc_length;
  }
  const int32_t target = static_cast<int32_t>(std::clamp<int64_t>(at + c.first_start, INT32_MIN, INT32_MAX));
  if (c.is_playing) drive().cd_play_ms(target);
  else drive().cd_seek_ms(target);
  sent();
}

void cd_select_track(int32_t track) {
  if (!cd_refresh_status()) return;
  play_or_seek_tmsf(platform::tmsf(wrap_track(track), 0, 0, 0));
  sent();
}

// A position within the current track. The frame is rounded to the nearest and kept within
// the second (0 .. 74): a frame 75 is no position and the drive would refuse the seek.
void cd_seek_track(int32_t ms) {
  CdPlayer& c = cd_player();
  if (!cd_refresh_status()) return;
  ms = std::clamp(ms, 0, std::max(c.track_length - 1, 0));
  const int32_t frames = std::min((75 * (ms % 1000) + 500) / 1000, 74);
  play_or_seek_tmsf(platform::tmsf(c.cur_track, std::min(ms / 60000, 255), ms / 1000 % 60, frames));
  sent();
}

void cd_door(bool open) {
  if (!cd_open()) return;
  drive().cd_door(open);
  sent();
}

void cd_close() {
  CdPlayer& c = cd_player();
  if (c.cd_device) drive().cd_close();
  c.cd_device = false;
  c.disc_valid = false;
}

// The countdowns stop just past the values that matter (-1 and -31), so that they never run
// down for ever.
void cd_tick() {
  CdPlayer& c = cd_player();
  if (c.cd_open_block >= 0) c.cd_open_block--;
  if (c.cd_refresh >= kCdCloseAt) {
    c.cd_refresh--;
    if (c.cd_refresh == kCdCloseAt) cd_close();
  }
  if (c.cd_device && c.is_playing && c.cd_refresh > 1) {
    c.disc_pos = std::min(c.disc_pos + kCdTickMs, c.disc_length);
    c.track_pos = std::min(c.track_pos + kCdTickMs, c.track_length);
  }
}

}  // namespace mokel
