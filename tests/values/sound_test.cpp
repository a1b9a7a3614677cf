// The sound conversions: their exact arithmetic on sample values, the limits of their
// arguments, and that a conversion never changes a record another handle (or the image) holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "../support/sound_fixture.h"
#include "values/sound.h"

namespace mokel {
namespace {

using test::make_sound;
using test::make_sound16;
using test::sample_bytes;
std::vector<uint8_t> bytes_of(const Sound& s) { return std::vector<uint8_t>(s.data(), s.data() + s.size()); }
std::vector<int16_t> words_of(const Sound& s) {
  std::vector<int16_t> w;
  // The low byte comes first, and the cast restores the sign: 0xFF 0xFF gives 65535 and then -1. A
  // stray last byte is left out.
  for (int32_t k = 0; k + 1 < s.size(); k += 2) w.push_back(static_cast<int16_t>(s.data()[k] | (s.data()[k + 1] << 8)));
  return w;
}

TEST(SoundConvert, SampleWidthRoundsToTheNearestAndSaturates) {
  // 8-bit samples are unsigned around 128, so a word becomes 128 plus its rounded 256th part.
  // 32640 is 127.5 * 256 and would round up to byte 256, hence the limit of 255. -128 is a half
  // and goes up to 128, while -129 goes to 127.
  Sound s = make_sound16(22050, 1, {-32768, 0, 32639, 32640, 32767, -129, -128});
  s.to_8bit();
  EXPECT_EQ(s.bits(), 8);
  EXPECT_EQ(bytes_of(s), (std::vector<uint8_t>{0, 128, 255, 255, 255, 127, 128}));

  // Every byte survives the way to 16 bits and back; to_8bit of 8-bit data changes nothing.
  std::vector<uint8_t> all(256);
  for (int b = 0; b < 256; b++) all[b] = static_cast<uint8_t>(b);
  Sound t = make_sound(22050, 1, 8, all);
  const SoundData* before = t.record();
  t.to_8bit();
  EXPECT_EQ(t.record(), before);
  t.to_16bit();
  EXPECT_EQ(t.size(), 512);
  // Byte b becomes (b - 128) * 256, so 0 gives -32768 and 255 gives 32512. Multiples of 256 need
  // no rounding on the way back.
  EXPECT_EQ(words_of(t)[0], -32768);
  EXPECT_EQ(words_of(t)[255], 127 * 256);
  t.to_8bit();
  EXPECT_EQ(bytes_of(t), all);
}

TEST(SoundConvert, ChannelsSplitAndMeanAsTheRulesSay) {
  // The means are 1.5, 1.5, 254.5 and 127.5. Outputs 0 and 2 go down to 1 and 254, outputs 1 and 3
  // go up to 2 and 128.
  Sound m8 = make_sound(22050, 2, 8, {1, 2, 1, 2, 255, 254, 0, 255});
  m8.to_mono();  // halves round down on even outputs, up on odd ones
  EXPECT_EQ(m8.channels(), 1);
  EXPECT_EQ(bytes_of(m8), (std::vector<uint8_t>{1, 2, 254, 128}));

  // Means of -0.5 and -3.5 lose their fraction. The last pair adds up to 65534, so the sum needs
  // more than 16 bits.
  Sound m16 = make_sound16(22050, 2, {-3, 2, -3, -4, 32767, 32767});
  m16.to_mono();  // truncated toward zero
  EXPECT_EQ(words_of(m16), (std::vector<int16_t>{0, -3, 32767}));

  Sound s8 = make_sound(22050, 1, 8, {7, 9});
  s8.to_stereo();
  EXPECT_EQ(bytes_of(s8), (std::vector<uint8_t>{7, 7, 9, 9}));
  Sound s16 = make_sound16(22050, 1, {-5, 300});
  s16.to_stereo();
  EXPECT_EQ(words_of(s16), (std::vector<int16_t>{-5, -5, 300, 300}));
}

TEST(SoundConvert, SpeedInterpolatesLinearlyWithItsLimits) {
  // Output k reads source position k * speed, here 0, 2 and 4. With 0.5 below, position 0.5 gives
  // 5 and position 1.5 has no right neighbour.
  Sound halve = make_sound(22050, 1, 8, {0, 10, 20, 30, 40, 50});
  halve.speed(2);
  EXPECT_EQ(bytes_of(halve), (std::vector<uint8_t>{0, 20, 40}));

  Sound stretch = make_sound(22050, 1, 8, {0, 10});
  stretch.speed(0.5);  // the last source frame repeats past the end
  EXPECT_EQ(bytes_of(stretch), (std::vector<uint8_t>{0, 5, 10, 10}));

  // The channels are interpolated apart: halfway between the frames (0, -100) and (5, 101) lie 2.5
  // and 0.5.
  Sound ties = make_sound16(22050, 2, {0, -100, 5, 101});
  ties.speed(0.5);  // 2.5 rounds to 2, 0.5 to 0: ties go to even
  EXPECT_EQ(words_of(ties), (std::vector<int16_t>{0, -100, 2, 0, 5, 101, 5, 101}));

  Sound same = make_sound(22050, 1, 8, {1, 2, 3});
  const SoundData* before = same.record();
  same.speed(1);
  same.speed(std::nan(""));
  EXPECT_EQ(same.record(), before);

  std::vector<uint8_t> ramp(1000);
  for (size_t k = 0; k < ramp.size(); k++) ramp[k] = static_cast<uint8_t>(k);
  Sound a = make_sound(22050, 1, 8, ramp), b = make_sound(22050, 1, 8, ramp);
  // The factor is limited to 100, so 1000 frames shrink to 10 in both sounds.
  a.speed(1000);
  b.speed(100);
  EXPECT_EQ(bytes_of(a), bytes_of(b));
  EXPECT_EQ(a.size(), 10);

  Sound slow = make_sound16(22050, 2, {1, 2});
  slow.speed(0);  // as 0.01: 100 times longer, whole frames
  EXPECT_EQ(slow.size(), 400);
  EXPECT_EQ(slow.rate(), 22050);
}

TEST(SoundConvert, SetRateResamplesWithinItsRange) {
  Sound s = make_sound(22050, 1, 8, {0, 10, 20, 30});
  const SoundData* before = s.record();
  // The first two rates are out of range and the third is the current one, so the record stays as
  // it is.
  s.set_rate(50);
  s.set_rate(300000);
  s.set_rate(22050);
  EXPECT_EQ(s.record(), before);
  s.set_rate(11025);
  EXPECT_EQ(s.rate(), 11025);
  EXPECT_EQ(bytes_of(s), (std::vector<uint8_t>{0, 20}));
}

TEST(SoundConvert, AppendUnifiesTheForms) {
  struct Case {
    const char* what;
    Sound first, second;
    int32_t bits, channels, rate;
  };
  // The join takes the wider sample and the larger channel count. The rate is not simply the
  // higher one: 22050 with 32000 gives 44100.
  Case cases[] = {
      {"16-bit stereo 44100 onto 8-bit mono 11025", make_sound(11025, 1, 8, {128, 200}),
       make_sound16(44100, 2, {1, 2, 3, 4}), 16, 2, 44100},
      {"11025 and 22050", make_sound(11025, 1, 8, {1, 2}), make_sound(22050, 1, 8, {3, 4}), 8, 1, 22050},
      {"22050 and 32000", make_sound(22050, 1, 8, {1, 2}), make_sound(32000, 1, 8, {3, 4}), 8, 1, 44100},
  };
  for (Case& c : cases) {
    c.first.append(c.second);
    EXPECT_EQ(c.first.bits(), c.bits) << c.what;
    EXPECT_EQ(c.first.channels(), c.channels) << c.what;
    EXPECT_EQ(c.first.rate(), c.rate) << c.what;
  }

  Sound joined = make_sound(22050, 1, 8, {128, 255});
  joined.append(make_sound(22050, 1, 8, {0}));
  EXPECT_EQ(bytes_of(joined), (std::vector<uint8_t>{128, 255, 0}));

  Sound odd = make_sound(22050, 1, 16, {1, 2, 3});  // a stray byte is dropped before the join
  odd.append(make_sound16(22050, 1, {-1}));
  EXPECT_EQ(words_of(odd), (std::vector<int16_t>{0x0201, -1}));

  Sound self = make_sound(22050, 1, 8, {5, 6});
  // Source and target are one object, so its bytes must be read as they were before it grew.
  self.append(self);
  EXPECT_EQ(bytes_of(self), (std::vector<uint8_t>{5, 6, 5, 6}));
}

TEST(SoundConvert, ToneHoldsWholePeriods) {
  EXPECT_EQ(Sound::tone_samples(1000, 1), 22050);
  EXPECT_EQ(Sound::tone_samples(0, 0), 22050);             // a 1 Hz tone of one period
  EXPECT_EQ(Sound::tone_samples(-1000, -5), 22);           // |f|; no time is one period
  EXPECT_EQ(Sound::tone_samples(440, 10000), 79380000);    // 3600 s
  EXPECT_EQ(Sound::tone_samples(99999, 1), 22050);         // 11025 Hz at most

  Sound t;
  // One second would hold 5512.5 periods; dropping the half leaves 22048 samples of 2 bytes.
  t.tone(5512.5, 1);  // a quarter period a sample: 5512 periods of 4 samples
  EXPECT_EQ(t.bits(), 16);
  EXPECT_EQ(t.channels(), 1);
  EXPECT_EQ(t.rate(), 22050);
  ASSERT_EQ(t.size(), 2 * 22048);
  const std::vector<int16_t> w = words_of(t);
  EXPECT_EQ(std::vector<int16_t>(w.begin(), w.begin() + 8), (std::vector<int16_t>{0, -32767, 0, 32767, 0, -32767, 0, 32767}));
  // The tone ends a quarter period before the wave returns to 0, so it can repeat without a jump.
  EXPECT_EQ(w.back(), 32767);
}

TEST(SoundConvert, ChangesNeverReachSharedRecordsOrTheImage) {
  const uint8_t image[] = {128, 255, 0, 64};
  Sound from_image = Sound::from_image(image, sizeof image, 22050, 1, 1, 8);
  Sound shared = from_image;
  // This first conversion must leave the image record to shared. The later append fits 8-bit mono
  // data to 16-bit stereo, again without changing shared.
  from_image.to_16bit();
  from_image.to_stereo();
  from_image.speed(2);
  from_image.append(shared);
  EXPECT_EQ(image[0], 128);
  EXPECT_EQ(image[1], 255);
  EXPECT_EQ(image[3], 64);
  EXPECT_EQ(shared.data(), image);
  EXPECT_EQ(shared.size(), 4);
  EXPECT_EQ(from_image.bits(), 16);

  Sound a = make_sound(22050, 1, 8, {1, 2});
  Sound b = a;
  a.to_16bit();
  EXPECT_EQ(bytes_of(b), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(b.bits(), 8);
}

}  // namespace
}  // namespace mokel
