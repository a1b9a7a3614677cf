// The mixer against a wave device the test drives: what each channel adds to a block, the
// channel bookkeeping of play and stop, and the device's life from the first sound to the
// drain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "../support/sound_fixture.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/wave_output.h"
#include "sound/mixer.h"

namespace mokel {
namespace {

// A wave device whose blocks are done when the test says so.
class FakeWave : public platform::Backend, public platform::WaveOutput {
 public:
  const char* name() const override { return "fake wave"; }
  platform::Parts parts() override {
    platform::Parts p;
    p.wave_output = this;
    return p;
  }
  bool wave_open(int32_t rate, int32_t channels, int32_t bits) override {
    opens++;
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(bits, 16);
    return open_works;
  }
  void wave_close() override { closes++; }
  bool wave_write(int32_t block, const uint8_t* data, int32_t bytes) override {
    EXPECT_EQ(bytes, kMixBlockBytes);
    std::vector<int16_t> b(size_t(bytes) / 2);
    std::memcpy(b.data(), data, size_t(bytes));
    written.push_back(b);
    done[block] = false;
    return true;
  }
  bool wave_block_done(int32_t block) override { return done[block]; }
  void wave_reset() override { resets++; }
  void finish_all() { for (bool& d : done) d = true; }

  bool open_works = true;
  int opens = 0, closes = 0, resets = 0;
  bool done[kMixBlocks] = {true, true, true, true};
  std::vector<std::vector<int16_t>> written;
};

using test::make_sound;
using test::make_sound16;
// n frames of 8-bit mono at one value.
Sound flat8(int32_t n, uint8_t v, int32_t rate = 22050) { return make_sound(rate, 1, 8, std::vector<uint8_t>(size_t(n), v)); }

// Volume 1.25 makes both gains 1 at balance 0, so the output shows the samples themselves.
constexpr double kUnit = 1.25;

class Mixer : public ::testing::Test {
 protected:
  void SetUp() override {
    auto p = std::make_unique<FakeWave>();
    dev = p.get();
    platform::install(std::move(p));
    reset_mixer();
  }
  void TearDown() override {
    reset_mixer();
    platform::install(nullptr);
  }
  // One refill of block 0 with only that block free, returning it as (left, right) pairs.
  std::vector<int16_t> mix_once() {
    dev->done[0] = true;
    dev->done[1] = dev->done[2] = dev->done[3] = false;
    mixer().headers[1].done = mixer().headers[2].done = mixer().headers[3].done = false;
    const size_t before = dev->written.size();
    mixer_pump(false);
    EXPECT_EQ(dev->written.size(), before + 1);
    return dev->written.empty() ? std::vector<int16_t>() : dev->written.back();
  }
  FakeWave* dev = nullptr;
};

TEST_F(Mixer, EachSampleFormAndRateClassReachesBothEars) {
  struct Case {
    const char* what;
    Sound sound;
    std::vector<int16_t> frames;  // left, right, ... as the block starts
  };
  const Case cases[] = {
      {"8-bit mono", make_sound(22050, 1, 8, {192, 64}), {16384, 16384, -16384, -16384, 0, 0}},
      {"8-bit stereo", make_sound(22050, 2, 8, {192, 64, 128, 255}), {16384, -16384, 0, 32512, 0, 0}},
      {"16-bit mono", make_sound16(22050, 1, {1000, -2000}), {1000, 1000, -2000, -2000, 0, 0}},
      {"16-bit stereo", make_sound16(22050, 2, {1000, -2000, 3000, 4000}), {1000, -2000, 3000, 4000, 0, 0}},
      // 11025 Hz: each source frame twice, the second time as the mean with the next.
      {"8-bit mono 11025", make_sound(11025, 1, 8, {192, 64}), {16384, 16384, 0, 0, -16384, -16384, 0, 0}},
      {"16-bit stereo 11025", make_sound16(11025, 2, {1000, 3000, 2000, -3001}),
       {1000, 3000, 1500, 0, 2000, -3001, 0, 0}},
      // 44100 Hz: every second frame; the left ear from even frames, the right from odd ones.
      {"16-bit mono 44100", make_sound16(44100, 1, {1, 2, 3, 4}), {1, 2, 3, 4, 0, 0}},
      {"16-bit stereo 44100", make_sound16(44100, 2, {10, 11, 20, 21, 30, 31, 40, 41}), {10, 21, 30, 41, 0, 0}},
      {"8-bit stereo 44100", make_sound(44100, 2, 8, {192, 1, 2, 64}), {16384, -16384, 0, 0}},
  };
  for (const Case& c : cases) {
    reset_mixer();
    mixer_play(c.sound, 1, true, kUnit, 0);
    const std::vector<int16_t> b = mix_once();
    ASSERT_GE(b.size(), c.frames.size());
    EXPECT_EQ(std::vector<int16_t>(b.begin(), b.begin() + long(c.frames.size())), c.frames) << c.what;
    EXPECT_EQ(mixer().active_count, 0) << c.what << ": a sound shorter than a block ends in it";
  }
}

TEST_F(Mixer, VolumeBalanceAndTheEarOffset) {
  mixer_play(flat8(4, 255), 1, true, 1, 0);
  EXPECT_EQ(mix_once()[0], 26010);  // round(127 x 256 x 0.8)

  struct Case {
    double balance;
    int32_t rate;
    double left, right;
    int64_t left_delay, right_delay;  // frames
  };
  const Case cases[] = {
      {-1, 22050, 1.0, 0.6, 0, 12}, {1, 22050, 0.6, 1.0, 12, 0},  {0, 22050, 0.8, 0.8, 0, 0},
      {5, 22050, -0.2, 1.0, 36, 0}, {9, 22050, -1.0, 1.0, 60, 0}, {-1, 11025, 1.0, 0.6, 0, 6},
      {-1, 44100, 1.0, 0.6, 0, 24},
  };
  for (const Case& c : cases) {
    reset_mixer();
    Sound s = make_sound16(c.rate, 2, std::vector<int16_t>(400, 100));  // 4-byte frames
    mixer_play(s, 1, true, 2, c.balance);
    const MixChannel& ch = mixer().channels[0];
    EXPECT_NEAR(ch.left_volume, 2 * c.left, 1e-12) << c.balance;
    EXPECT_NEAR(ch.right_volume, 2 * c.right, 1e-12) << c.balance;
    EXPECT_EQ(ch.left_pos, -4 * c.left_delay) << c.balance << " at " << c.rate;
    EXPECT_EQ(ch.right_pos, -4 * c.right_delay) << c.balance << " at " << c.rate;
  }

  // Fully left: the right ear starts 12 frames late and ends 12 frames late.
  reset_mixer();
  mixer_play(flat8(20, 228), 1, true, 1, -1);  // 100 x 256 = 25600
  const std::vector<int16_t> b = mix_once();
  for (int f = 0; f < 34; f++) {
    EXPECT_EQ(b[2 * f], f < 20 ? 25600 : 0) << "left, frame " << f;
    EXPECT_EQ(b[2 * f + 1], f >= 12 && f < 32 ? 15360 : 0) << "right, frame " << f;  // x 0.6
  }
}

TEST_F(Mixer, SumsSaturateAtPlusAndMinus32767) {
  mixer_play(make_sound16(22050, 1, {30000, -30000, 20000}), 1, true, kUnit, 0);
  mixer_play(make_sound16(22050, 1, {30000, -30000, -20000}), 1, true, kUnit, 0);
  mixer_play(make_sound16(22050, 1, {-32768}), 1, true, 1.0, 0);  // 0.8 x -32768
  const std::vector<int16_t> b = mix_once();
  EXPECT_EQ(b[0], 32767 - 26214);  // saturated, then the third sound's sample added
  EXPECT_EQ(b[2], -32767);
  EXPECT_EQ(b[4], 0);
}

TEST_F(Mixer, LoopsPlayBackToBackAndEndlessIsEndless) {
  mixer_play(make_sound(22050, 1, 8, {129, 130, 131}), 2, true, kUnit, 0);
  std::vector<int16_t> b = mix_once();
  const std::vector<int16_t> left = {b[0], b[2], b[4], b[6], b[8], b[10], b[12]};
  EXPECT_EQ(left, (std::vector<int16_t>{256, 512, 768, 256, 512, 768, 0}));
  EXPECT_EQ(mixer().active_count, 0);
  EXPECT_FALSE(mixer_is_playing(mixer().channels[0].sound));

  for (int32_t loops : {0, -3}) {
    reset_mixer();
    Sound s = flat8(1000, 200);
    mixer_play(s, loops, true, 1, 0);
    for (int k = 0; k < 20; k++) mix_once();
    EXPECT_TRUE(mixer_is_playing(s)) << loops;
    // A sound shorter than a block starts again at most once in it: two passes a block.
    EXPECT_EQ(mixer().channels[0].loops, kEndlessLoops - 40) << loops;
  }
}

TEST_F(Mixer, PlayingAgainUpdatesOrRestarts) {
  Sound s = flat8(10000, 200);
  mixer_play(s, 1, true, 1, 0);
  mix_once();
  EXPECT_EQ(mixer().channels[0].left_pos, kMixFrames);
  mixer_play(s, 3, false, 0.5, 1);  // same record: stays where it is, the left ear now delayed
  const MixChannel& ch = mixer().channels[0];
  EXPECT_EQ(mixer().active_count, 1);
  EXPECT_EQ(ch.left_pos, kMixFrames - 12);
  EXPECT_EQ(ch.right_pos, kMixFrames);
  EXPECT_EQ(ch.loops, 3);
  EXPECT_NEAR(ch.right_volume, 0.5, 1e-12);
  mixer_play(s, 1, true, 1, 0);
  EXPECT_EQ(ch.left_pos, 0);
  EXPECT_EQ(ch.right_pos, 0);

  Sound copy = s;
  copy.make_unique();  // a copy of the samples is another sound
  Sound shared = s;    // another handle of the same record is the same sound
  mixer_play(shared, 1, true, 1, 0);
  EXPECT_EQ(mixer().active_count, 1);
  mixer_play(copy, 1, true, 1, 0);
  EXPECT_EQ(mixer().active_count, 2);
}

TEST_F(Mixer, StopInTheMiddleAndTheDrainBeforeTheDeviceCloses) {
  Sound a = flat8(100000, 200), b = flat8(100000, 100);
  mixer_play(a, 1, true, 1, 0);
  mixer_play(b, 1, true, 1, 0);
  EXPECT_EQ(dev->opens, 1);
  mixer_pump(false);  // all four blocks are free: all four are filled
  EXPECT_EQ(dev->written.size(), 4u);
  mixer_stop(a);
  EXPECT_FALSE(mixer_is_playing(a));
  EXPECT_TRUE(mixer_is_playing(b));
  EXPECT_TRUE(mixer().channels[0].sound.is_empty());
  const std::vector<int16_t> after = mix_once();
  EXPECT_EQ(after[0], std::nearbyint(-28 * 256 * 0.8));  // b alone
  mixer_stop(b);
  EXPECT_EQ(mixer().active_count, 0);

  // Nothing plays, but the device stays open (the query stays true) until every block is done.
  mixer_pump(false);
  EXPECT_TRUE(mixer_is_open());
  EXPECT_EQ(dev->closes, 0);
  dev->finish_all();
  mixer_pump(false);
  EXPECT_FALSE(mixer_is_open());
  EXPECT_EQ(dev->closes, 1);
  EXPECT_EQ(dev->written.size(), 5u);  // no block is written while draining
}

TEST_F(Mixer, TheThirtyThirdSoundReplacesTheOneWithLeastToPlay) {
  std::vector<Sound> sounds;
  for (int k = 0; k < kMixChannels; k++) {
    sounds.push_back(flat8(k == 17 ? 500 : 1000 + k, 200));
    mixer_play(sounds.back(), 1, true, 1, 0);
  }
  EXPECT_EQ(mixer().active_count, 32);
  Sound extra = flat8(50, 200);
  mixer_play(extra, 1, true, 1, 0);
  EXPECT_EQ(mixer().active_count, 32);
  EXPECT_TRUE(mixer_is_playing(extra));
  EXPECT_FALSE(mixer_is_playing(sounds[17]));
  EXPECT_TRUE(mixer_is_playing(sounds[16]));
  EXPECT_TRUE(mixer().channels[17].sound.same_record(extra));

  // A free channel is taken before any active one, and stopping frees exactly one.
  mixer_stop(sounds[3]);
  Sound another = flat8(5000, 1);
  mixer_play(another, 1, true, 1, 0);
  EXPECT_TRUE(mixer().channels[3].sound.same_record(another));
}

TEST_F(Mixer, SoundsThatCannotPlayAreRefused) {
  mixer_play(Sound(), 1, true, 1, 0);
  mixer_play(make_sound(22050, 1, 16, {7}), 1, true, 1, 0);  // one byte: no whole 16-bit sample
  EXPECT_EQ(mixer().active_count, 0);
  EXPECT_EQ(dev->opens, 0);
  EXPECT_FALSE(mixer_is_open());
}

TEST_F(Mixer, AFailedOpenBlocksSoundsFor36Ticks) {
  dev->open_works = false;
  Sound s = flat8(100, 200);
  mixer_play(s, 1, true, 1, 0);
  EXPECT_EQ(mixer().active_count, 0);
  EXPECT_EQ(mixer().open_block, kOpenRetryTicks);
  dev->open_works = true;
  for (int t = 0; t < 35; t++) {
    mixer_pump(false);
    mixer_play(s, 1, true, 1, 0);
  }
  EXPECT_EQ(dev->opens, 1);
  mixer_pump(false);
  mixer_play(s, 1, true, 1, 0);
  EXPECT_EQ(dev->opens, 2);
  EXPECT_TRUE(mixer_is_playing(s));
}

TEST_F(Mixer, PausedBlocksAreSilentAndNothingMoves) {
  mixer_play(flat8(10000, 200), 1, true, 1, 0);
  mixer_pump(true);
  ASSERT_EQ(dev->written.size(), 4u);
  for (const auto& b : dev->written) EXPECT_EQ(b, std::vector<int16_t>(kMixFrames * 2, 0));
  EXPECT_EQ(mixer().channels[0].left_pos, 0);
}

TEST_F(Mixer, AnOddSized16BitSoundEndsWithItsLastWholeSample) {
  mixer_play(make_sound(22050, 1, 16, {0x10, 0, 0x20, 0, 0x99}), 2, true, kUnit, 0);
  const std::vector<int16_t> b = mix_once();
  EXPECT_EQ((std::vector<int16_t>{b[0], b[2], b[4], b[6], b[8]}), (std::vector<int16_t>{16, 32, 16, 32, 0}));
  EXPECT_EQ(mixer().active_count, 0);
}

TEST_F(Mixer, StopAllSilencesAtOnceAndClosesTheDevice) {
  mixer_play(flat8(100000, 200), 0, true, 1, 0);
  mixer_pump(false);
  mixer_stop_all();
  EXPECT_EQ(dev->resets, 1);
  EXPECT_EQ(dev->closes, 1);
  EXPECT_FALSE(mixer_is_open());
  EXPECT_EQ(mixer().active_count, 0);
  EXPECT_TRUE(mixer().channels[0].sound.is_empty());
}

}  // namespace
}  // namespace mokel
