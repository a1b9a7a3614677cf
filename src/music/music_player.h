// The music player: one piece of MIDI music at a time, played by the platform's sequencer.
//
// The player keeps a small model of the device (`MusicPlayer`) that the music commands and
// queries read and write; music_tick refreshes it from the device every tick. Failures of the
// device show nothing: they start a countdown (`retry_ticks`, 90 ticks) during which a new
// start is ignored, after which a failed play is tried again. The sequencer's end
// notification only marks the end (`music_ended`); the next tick handles it, restarting a
// looping piece from 0 on the same device or closing the player. A device that stops within
// 20 ms of the end without a notification is taken as ended 73 ticks later.
//
// The sequencer plays from memory, so no temporary file is written.
//
// Invariants: `music_open` iff `device` != 0; `music_length` is 1 .. 86400000, and 86400000
// while nothing is open; `music_pos` is 0 .. `music_length` - 1 after a seek.
#pragma once

#include <cstdint>

#include "values/music.h"

namespace mokel {

inline constexpr int32_t kMusicMaxMs = 86400000;  // 24 hours: no length or position is longer
inline constexpr int32_t kMusicStallTicks = 72;
inline constexpr int32_t kMusicRetryTicks = 90;
inline constexpr int32_t kMusicEndSlackMs = 20;

struct MusicPlayer {
  int32_t device = 0;          // the open sequencer device, 0: none
  bool music_open = false;     // a sequencer device is open
  bool music_paused = false;   // playback is held; survives closing and opening
  bool music_loop = false;     // restart when the end is reached
  bool music_ended = false;    // end notification received, handled by the next tick
  int32_t music_length = kMusicMaxMs;  // ms
  int32_t music_pos = 0;       // last known position, or the one requested for the next start
  int32_t stall_ticks = kMusicStallTicks;
  int32_t retry_ticks = -1;    // countdown after a failure; -1 when idle
};

MusicPlayer& music_player();
// Back to the state before start-up (the device, if any, is forgotten, not closed).
void reset_music();

// Opens `music` on the sequencer and starts it (at the position set beforehand, paused if the
// pause was set beforehand). Ignored while the retry countdown runs.
void music_start(const Music& music, bool loop);
// Inverts the pause state and pauses or plays the open music accordingly.
void music_toggle();
// Sets the position (limited to 0 .. length - 1 ms), moving the open music there.
void music_seek(int32_t ms);
// Stops and closes the open music; the pause state stays.
void music_close();
// The end of the music: a looping piece starts again from 0, any other is closed.
void music_end();
// Once per tick, after the mixer.
void music_tick();
// The sequencer reports the end of a play.
void music_end_notify();
// The MusicEnd message for `device`: notifies when it is the open device's.
void music_end_message(int32_t device);

}  // namespace mokel
