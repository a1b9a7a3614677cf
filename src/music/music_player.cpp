// The music player's state model and the rules that keep it in step with the sequencer.
#include "music/music_player.h"

#include <algorithm>
#include <span>

#include "platform/sequencer.h"

namespace mokel {

MusicPlayer& music_player() {
  static MusicPlayer p;
  return p;
}

void reset_music() { music_player() = MusicPlayer{}; }

void music_start(const Music& music, bool loop) {
  MusicPlayer& p = music_player();
  if (p.retry_ticks >= 0) return;
  music_close();
  platform::Sequencer& seq = platform::sequencer();
  const auto bytes = std::span<const uint8_t>(music.data(), static_cast<size_t>(music.size()));
  p.device = seq.music_open(bytes);
  if (p.device == 0) {
    p.retry_ticks = kMusicRetryTicks;
    return;
  }
  int32_t length = 0;
  seq.music_length_ms(p.device, length);
  p.music_length = std::clamp(length, 1, kMusicMaxMs);
  p.music_open = true;
  const bool was_paused = p.music_paused;
  p.music_paused = true;
  p.music_loop = loop;
  p.stall_ticks = kMusicStallTicks;
  if (p.music_pos > 0) music_seek(p.music_pos);
  if (!was_paused) music_toggle();
}

void music_toggle() {
  MusicPlayer& p = music_player();
  p.stall_ticks = kMusicStallTicks;
  p.music_paused = !p.music_paused;
  if (!p.music_open) return;  // the pause state is set in advance
  p.retry_ticks = -1;
  platform::Sequencer& seq = platform::sequencer();
  if (p.music_paused) {
    seq.music_pause(p.device);
  } else if (!seq.music_play(p.device)) {
    p.music_paused = true;
    p.retry_ticks = kMusicRetryTicks;
  }
}

void music_seek(int32_t ms) {
  MusicPlayer& p = music_player();
  if (ms < 0) ms = 0;
  if (ms >= p.music_length) ms = p.music_length - 1;
  p.music_pos = ms;
  p.stall_ticks = kMusicStallTicks;
  if (!p.music_open) return;  // applies to the next start
  if (p.music_paused) {
    platform::sequencer().music_seek(p.device, ms);
    return;
  }
  music_toggle();
  platform::sequencer().music_seek(p.device, ms);
  music_toggle();
}

void music_close() {
  MusicPlayer& p = music_player();
  p.music_open = false;
  p.retry_ticks = -1;
  if (p.device == 0) return;
  platform::sequencer().music_close(p.device);
  p.device = 0;
  p.music_ended = false;  // an end not handled yet was this device's, not the next music's
  p.music_length = kMusicMaxMs;
  p.music_pos = 0;
}

void music_end() {
  MusicPlayer& p = music_player();
  p.stall_ticks = kMusicStallTicks;
  p.retry_ticks = -1;
  if (!p.music_open) return;
  if (!p.music_loop) {
    music_close();
    return;
  }
  p.music_paused = true;
  music_seek(0);
  music_toggle();
}

void music_end_notify() {
  MusicPlayer& p = music_player();
  if (p.music_ended) music_end();
  p.music_ended = true;
}

void music_end_message(int32_t device) {
  if (device != 0 && device == music_player().device) music_end_notify();
}

// The countdown stops at -1: every value below behaves the same, and it must not run down
// for ever.
void music_tick() {
  MusicPlayer& p = music_player();
  if (p.retry_ticks >= 0) p.retry_ticks--;
  if (p.music_ended) {
    p.music_ended = false;
    music_end();
  }
  if (!p.music_open) return;
  int32_t pos = p.music_pos;  // a failed query keeps the last known position
  platform::sequencer().music_position_ms(p.device, pos);
  pos = std::clamp(pos, 0, p.music_length);
  if (p.music_paused || pos <= p.music_length - kMusicEndSlackMs || pos != p.music_pos) {
    p.music_pos = pos;
    p.stall_ticks = kMusicStallTicks;
  } else if (--p.stall_ticks < 0) {
    music_end();  // playing, at the end and not moving: the notification never came
  }
  if (p.retry_ticks == 0 && p.music_paused) music_toggle();
}

}  // namespace mokel
