// The CD player: the audio disc in the platform's drive, as the CD commands and queries see it.
//
// `CdPlayer` is a model of the drive refreshed from it at most every 18 ticks: every CD
// command and query first calls cd_refresh_status, which asks the drive only when the last
// refresh is 18 ticks old or a command has been sent since. Between refreshes a playing
// disc's positions are moved on by 55 ms a tick. The drive is opened by the first command or
// query and released 30 ticks after the last command (48 after the last refresh). The disc's
// length, track count and first track start are read once per disc: a drive that reports no
// disc or an open door forgets them. Nothing fails visibly: a drive that cannot be opened is
// not tried again for 54 ticks, and meanwhile every command does nothing and every query
// gives the defaults.
//
// Invariants (after a successful refresh): 1 <= `cur_track` <= `track_count` <= 999;
// `track_pos` <= `track_length` <= `disc_length` <= 86400000; `disc_pos` <= `disc_length`.
#pragma once

#include <cstdint>

namespace mokel {

inline constexpr int32_t kCdRefreshTicks = 18;
inline constexpr int32_t kCdOpenRetryTicks = 54;
inline constexpr int32_t kCdCloseAt = -30;  // cd_refresh at which the idle drive is released
inline constexpr int32_t kCdTickMs = 55;    // how far a playing disc moves on between refreshes
inline constexpr int32_t kCdMaxMs = 86400000;
inline constexpr int32_t kCdMaxTracks = 999;

struct CdPlayer {
  bool cd_device = false;     // the drive is open
  int32_t cd_open_block = -1; // ticks in which opening is not tried (after a failed open)
  int32_t cd_refresh = 0;     // ticks until the next refresh; 0 after a command
  bool disc_valid = false;    // the disc information has been read
  bool is_playing = false, is_paused = false;  // the mode seen at the last refresh
  int32_t first_start = 2000;        // absolute ms of track 1
  int32_t disc_length = 3600000;     // ms
  int32_t track_count = 1;
  int32_t cur_track = 1;
  int32_t track_length = 3600000;    // ms, of cur_track
  int32_t disc_pos = 0;              // ms from first_start
  int32_t track_pos = 0;             // ms into cur_track
};

CdPlayer& cd_player();
// Back to the state before start-up (the drive, if open, is forgotten, not closed).
void reset_cd();

// Refreshes the model from the drive when due; false when no disc is usable.
bool cd_refresh_status();
void cd_play_track(int32_t track);
void cd_stop_rewind();
void cd_toggle_pause();
void cd_seek_disc(int32_t ms);
void cd_select_track(int32_t track);
void cd_seek_track(int32_t ms);
void cd_door(bool open);
// Once per tick, after the music player.
void cd_tick();
// Releases the drive (after the run).
void cd_close();

}  // namespace mokel
