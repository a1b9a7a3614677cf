// The WAV reader and writer of the sound commands: what they take from good files, and that a
// damaged file is refused with the position kept, or read only as far as it is there.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/wav_file.h"

namespace mokel {
namespace {

using media::read_wav_sound;
using media::SpanWavSource;

void put(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int k = 0; k < bytes; k++) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
void tag(std::vector<uint8_t>& b, const char* t) {
  for (int k = 0; k < 4; k++) b.push_back(static_cast<uint8_t>(t[k]));
}

struct WavShape {
  uint32_t fmt_size = 16;
  uint16_t format = 1, channels = 1, bits = 8;
  int32_t rate = 22050;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks;  // after fmt
  int64_t riff_size = -1;                                             // -1: the true size
  int64_t data_size = -1;                                             // -1: the true size
};

std::vector<uint8_t> wav(const WavShape& w) {
  std::vector<uint8_t> b;
  tag(b, "RIFF");
  put(b, 0, 4);
  tag(b, "WAVE");
  tag(b, "fmt ");
  put(b, w.fmt_size, 4);
  put(b, w.format, 2);
  put(b, w.channels, 2);
  put(b, static_cast<uint32_t>(w.rate), 4);
  put(b, 0, 4);
  put(b, 0, 2);
  put(b, w.bits, 2);
  for (uint32_t k = 16; k < w.fmt_size; k++) b.push_back(0);
  for (const auto& [id, body] : w.chunks) {
    tag(b, id.c_str());
    put(b, id == "data" && w.data_size >= 0 ? uint32_t(w.data_size) : uint32_t(body.size()), 4);
    b.insert(b.end(), body.begin(), body.end());
  }
  const uint32_t riff = w.riff_size >= 0 ? uint32_t(w.riff_size) : uint32_t(b.size() - 8);
  std::memcpy(&b[4], &riff, 4);
  return b;
}

std::vector<uint8_t> bytes_of(const Sound& s) { return std::vector<uint8_t>(s.data(), s.data() + s.size()); }

TEST(WavSound, ReadsTheFormsAndChunksItMeets) {
  const std::vector<uint8_t> samples = {1, 2, 3, 4, 5};
  struct Case {
    const char* what;
    WavShape shape;
    int32_t rate, channels, bits;
  };
  WavShape plain;
  plain.chunks = {{"data", samples}};
  WavShape long_fmt = plain;
  long_fmt.fmt_size = 18;
  long_fmt.channels = 2;
  long_fmt.bits = 16;
  long_fmt.rate = 44100;
  WavShape list_first = plain;
  list_first.chunks = {{"LIST", {9, 9, 9}}, {"data", samples}};  // odd: no pad byte follows
  WavShape odd_forms = plain;
  odd_forms.channels = 5;  // anything but 2 is mono, anything but 16 bits is 8
  odd_forms.bits = 24;
  odd_forms.rate = -8000;  // not positive: 22050
  const Case cases[] = {
      {"plain", plain, 22050, 1, 8},
      {"18-byte fmt chunk, 16-bit stereo", long_fmt, 44100, 2, 16},
      {"LIST chunk before data", list_first, 22050, 1, 8},
      {"unusual fields", odd_forms, 22050, 1, 8},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = {0xAA, 0xBB};  // the sound starts at the read position
    const std::vector<uint8_t> w = wav(c.shape);
    file.insert(file.end(), w.begin(), w.end());
    file.push_back(0xCC);
    SpanWavSource src(file, 2);
    Sound s;
    ASSERT_TRUE(read_wav_sound(src, s)) << c.what;
    EXPECT_EQ(bytes_of(s), samples) << c.what;  // the length the file gives, stray byte and all
    EXPECT_EQ(s.rate(), c.rate) << c.what;
    EXPECT_EQ(s.channels(), c.channels) << c.what;
    EXPECT_EQ(s.bits(), c.bits) << c.what;
    EXPECT_EQ(s.format(), 1u) << c.what;
    EXPECT_EQ(src.position(), 2 + int64_t(w.size())) << c.what;  // the RIFF end
  }
}

TEST(WavSound, RefusesBadHeadsAndKeepsThePosition) {
  WavShape good;
  good.chunks = {{"data", {1, 2}}};
  auto with = [&](auto change) {
    WavShape w = good;
    change(w);
    return wav(w);
  };
  std::vector<uint8_t> no_riff = wav(good);
  no_riff[0] = 'X';
  std::vector<uint8_t> no_wave = wav(good);
  no_wave[8] = 'X';
  const struct {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"float samples", with([](WavShape& w) { w.format = 3; })},
      {"no RIFF", no_riff},
      {"no WAVE", no_wave},
      {"fmt chunk of 14 bytes", with([](WavShape& w) { w.fmt_size = 14; })},
      {"fmt chunk of 101 bytes", with([](WavShape& w) { w.fmt_size = 101; })},
      {"RIFF size 35", with([](WavShape& w) { w.riff_size = 35; })},
      {"RIFF size above 700000000", with([](WavShape& w) { w.riff_size = 700000001; })},
      {"RIFF size negative", with([](WavShape& w) { w.riff_size = 0x80000000; })},
      {"no data chunk", with([](WavShape& w) { w.chunks = {{"LIST", {1, 2, 3, 4}}}; })},
      {"chunk length with the top bit", with([](WavShape& w) {
         w.chunks = {{"data", {1}}};
         w.data_size = 0x80000001;
       })},
      {"RIFF end before the data chunk", with([](WavShape& w) {
         w.chunks = {{"LIST", {1, 2, 3, 4}}, {"data", {1}}};
         w.riff_size = 36 + 4;  // ends right behind the LIST chunk
       })},
  };
  for (const auto& c : cases) {
    SpanWavSource src(c.file, 0);
    Sound s;
    s.new_sound(3);
    const SoundData* before = s.record();
    EXPECT_FALSE(read_wav_sound(src, s)) << c.what;
    EXPECT_EQ(src.position(), 0) << c.what;
    EXPECT_EQ(s.record(), before) << c.what;
  }
}

// A file cut anywhere, or with a data chunk that claims more than there is, never makes the
// reader read outside it or allocate for bytes that are not there.
TEST(WavSound, CutFilesAndLyingSizesReadOnlyWhatIsThere) {
  WavShape w;
  w.chunks = {{"LIST", {7, 7, 7}}, {"data", {10, 20, 30, 40, 50, 60}}};
  const std::vector<uint8_t> whole = wav(w);
  const size_t data_at = whole.size() - 6;
  for (size_t n = 0; n <= whole.size(); n++) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + n);  // exactly n bytes, so ASan sees overreads
    SpanWavSource src(cut, 0);
    Sound s;
    const bool ok = read_wav_sound(src, s);
    EXPECT_EQ(ok, n >= data_at) << n;
    if (!ok) {
      EXPECT_EQ(src.position(), 0) << n;
      continue;
    }
    EXPECT_EQ(bytes_of(s), std::vector<uint8_t>(whole.begin() + data_at, whole.begin() + n)) << n;
  }

  WavShape liar;
  liar.chunks = {{"data", {1, 2, 3}}};
  liar.data_size = 699999999;
  liar.riff_size = 699999999;
  std::vector<uint8_t> file = wav(liar);
  SpanWavSource lying(file, 0);
  Sound s;
  ASSERT_TRUE(read_wav_sound(lying, s));
  EXPECT_EQ(bytes_of(s), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(lying.position(), 699999999 + 8);  // the RIFF end, past the end of the file
}

TEST(WavSound, WrittenSoundsReadBackAsTheyWere) {
  Sound s;
  s.new_sound(6);
  SoundData* d = s.writable();
  d->rate = 44100;
  d->channels = 2;
  d->bits = 16;
  const uint8_t samples[] = {1, 0xFF, 2, 0x80, 3, 0x7F};
  std::memcpy(d->data, samples, sizeof samples);
  const std::vector<uint8_t> file = media::wav_bytes(s);
  ASSERT_EQ(file.size(), 44u + 6);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  EXPECT_EQ(file[4], 42);                               // size + 36
  EXPECT_EQ(file[28] | (file[29] << 8) | (file[30] << 16), 176400);  // bytes a second
  EXPECT_EQ(file[32], 4);                               // block alignment
  EXPECT_EQ(file[40], 6);
  SpanWavSource src(file, 0);
  Sound back;
  ASSERT_TRUE(read_wav_sound(src, back));
  EXPECT_EQ(bytes_of(back), bytes_of(s));
  EXPECT_EQ(back.rate(), 44100);
  EXPECT_EQ(back.channels(), 2);
  EXPECT_EQ(back.bits(), 16);
}

}  // namespace
}  // namespace mokel
