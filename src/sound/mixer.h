// The sound mixer: up to 32 sounds mixed in software into one 16-bit stereo stream at 22050
// samples a second, written to the platform's wave output in four rotating blocks.
//
// There is no thread and no device callback: the tick calls mixer_pump once, and the pump
// refills whichever blocks the device has finished. Starting a sound only records it in a
// channel; the device is opened on the first sound and closed once nothing plays and every
// block has drained. Balance is rendered by gain and by a small delay of the quieter ear.
//
// Checks, reported as "ExecSnd": 1 a sound whose sample form is not one of the four
// (8 or 16 bits, mono or stereo) reached the mixer; it is not played.
#pragma once

#include <array>
#include <cstdint>

#include "values/sound.h"

namespace mokel {

inline constexpr int32_t kMixChannels = 32;
inline constexpr int32_t kMixBlocks = 4;
inline constexpr int32_t kMixFrames = 3584;                // frames per block (about 162.5 ms)
inline constexpr int32_t kMixBlockBytes = kMixFrames * 4;  // 14336
inline constexpr int32_t kMixRate = 22050;
inline constexpr int32_t kOpenRetryTicks = 36;             // no new sound after a failed open
inline constexpr int32_t kEndlessLoops = 0x40000000;

struct MixChannel {
  int32_t size = 0;             // bytes of the sound's data; 0: the channel is free
  const uint8_t* data = nullptr;
  int64_t left_pos = 0;         // byte position of the next left read; negative while delayed
  int64_t right_pos = 0;
  double left_volume = 0, right_volume = 0;
  int32_t loops = 0;            // passes still to play, the current one included
  Sound sound;                  // keeps the data alive; stays after the channel ends
};

// A block's state as the device reports it.
struct MixHeader {
  bool done = true;      // played (or never written): may be refilled
  bool prepared = false;
};

struct MixerState {
  std::array<MixChannel, kMixChannels> channels{};
  int32_t active_count = 0;
  bool open = false;
  int32_t open_block = -1;  // ticks left in which a new sound is ignored (after a failed open)
  std::array<MixHeader, kMixBlocks> headers{};
  std::array<std::array<int16_t, kMixFrames * 2>, kMixBlocks> blocks{};
};

MixerState& mixer();

// Starts `sound` (or, when it already plays, changes its volume, balance and loops, and with
// `restart` starts it again). loops below 1: endless. balance -1 left .. 1 right.
void mixer_play(const Sound& sound, int32_t loops, bool restart, double volume, double balance);
// Stops the channel playing this sound's record, if any.
void mixer_stop(const Sound& sound);
// Stops every sound at once and closes the device (also when the run ends).
void mixer_stop_all();
bool mixer_is_open();
// The device is open and a channel plays this sound's record.
bool mixer_is_playing(const Sound& sound);
// Once a tick: refills the finished blocks (silent ones while `paused`), and closes the device
// when nothing plays and every block has drained.
void mixer_pump(bool paused);
// Back to the state before the run (the device is not touched).
void reset_mixer();

// Adds one channel into `frames` output frames of `out` (interleaved left, right) and returns
// how many frames it produced. Exposed for the tests.
int32_t mix_channel(MixChannel& ch, int16_t* out, int32_t frames);

}  // namespace mokel
