// The media file readers: what they take from well-formed files, and that damaged files are
// refused without reading outside their bytes.
#include <gtest/gtest.h>

#include <random>

#include "graphics/palette.h"
#include "media/bmp_file.h"
#include "media/midi_file.h"
#include "media/picture_file.h"
#include "media/picture_png.h"
#include "media/wav_file.h"
#include "media_fixtures.h"

namespace mokel::testing {
namespace {

using media::check_midi;
using media::IndexedPicture;
using media::read_bmp;
using media::read_picture;
using media::read_png;
using media::read_wav;

// Top row first: red, green / blue, key colour (0x00RRGGBB).
const std::vector<uint32_t> kQuad = {0xFF0000, 0x00FF00, 0x0000FF, 0x95228C};
// The same pixels as palette indexes, bottom row first.
const std::vector<uint8_t> kQuadIndexes = {index_of(0xFF0000), 0, index_of(0x0000FF), index_of(0x00FF00)};

TEST(MediaFiles, BmpDepthsAndRowOrders) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  const Case cases[] = {
      {"24 bits, bottom-up", bmp_file(2, 2, 24, kQuad)},
      {"32 bits, bottom-up", bmp_file(2, 2, 32, kQuad)},
      {"24 bits, top-down", bmp_file(2, 2, 24, kQuad, {}, true)},
      {"8 bits with a colour table", bmp_file(2, 2, 8, {0, 1, 2, 3}, kQuad)},
  };
  for (const Case& c : cases) {
    IndexedPicture pic;
    std::string error;
    ASSERT_TRUE(read_picture(c.file, pic, error)) << c.what << ": " << error;
    EXPECT_EQ(pic.width, 2) << c.what;
    EXPECT_EQ(pic.height, 2) << c.what;
    EXPECT_EQ(pic.pixels, kQuadIndexes) << c.what;
  }
}

// The colour table of the run-length fixtures: black, white, red, green, blue, key colour.
const std::vector<uint32_t> kRlePalette = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x95228C};

// File colour indexes (bottom row first) as the palette indexes the reader gives.
std::vector<uint8_t> rle_colours(const std::vector<uint8_t>& file_indexes) {
  const uint8_t to[] = {kBlackIndex, kWhiteIndex, index_of(0x0000FF), index_of(0x00FF00), index_of(0xFF0000), 0};
  std::vector<uint8_t> out;
  for (uint8_t i : file_indexes) out.push_back(to[i]);
  return out;
}

struct RleCase {
  const char* what;
  int w, h, bits;
  std::vector<uint8_t> runs;
  std::vector<uint8_t> expected;  // file colour indexes, bottom row first
  int64_t image_size = -1;
};

const RleCase kRleCases[] = {
    {"encoded and absolute runs, end of line, delta, end of bitmap", 4, 3, 8,
     {3, 2, 1, 4, 0, 0, /**/ 0, 3, 1, 2, 3, 0, 0, 0, /**/ 0, 2, 2, 0, 2, 5, 0, 1},
     {2, 2, 2, 4, /**/ 1, 2, 3, 0, /**/ 0, 0, 5, 5}},
    {"a run past the end of its row is cut there", 2, 2, 8, {5, 1, 0, 0, 1, 2, 0, 1}, {1, 1, 2, 0}},
    {"a delta skips rows and needs no end of line", 2, 3, 8, {1, 1, 0, 2, 0, 2, 1, 3}, {1, 0, 0, 0, 0, 3}},
    {"an absolute run cut short keeps the bytes it has", 4, 1, 8, {0, 4, 1, 2}, {1, 2, 0, 0}},
    {"an encoded run without its colour byte is dropped", 2, 1, 8, {1, 3, 2}, {3, 0}},
    {"a delta without its moves ends the data", 2, 1, 8, {1, 3, 0, 2, 1}, {3, 0}},
    {"bytes past the announced data size are not read", 2, 1, 8, {1, 3, 1, 4}, {3, 0}, 2},
    {"runs past the last row are dropped", 1, 1, 8, {1, 1, 0, 0, 1, 2, 0, 0, 1, 3}, {1}},
    {"4 bits: nibbles high first, absolute runs padded to a word", 5, 2, 4,
     {3, 0x12, 0, 0, /**/ 0, 5, 0x34, 0x51, 0x20, 0, /**/ 0, 1},
     {1, 2, 1, 0, 0, /**/ 3, 4, 5, 1, 2}},
    {"4 bits: an absolute run cut inside its bytes", 4, 1, 4, {0, 4, 0x12}, {1, 2, 0, 0}},
};

TEST(MediaFiles, RunLengthBmp) {
  for (const RleCase& c : kRleCases) {
    IndexedPicture pic;
    std::string error;
    ASSERT_TRUE(read_picture(rle_bmp_file(c.w, c.h, c.bits, c.runs, kRlePalette, c.image_size), pic, error))
        << c.what << ": " << error;
    EXPECT_EQ(pic.width, c.w) << c.what;
    EXPECT_EQ(pic.height, c.h) << c.what;
    EXPECT_EQ(pic.pixels, rle_colours(c.expected)) << c.what;
  }
}

TEST(MediaFiles, RunLengthBmpRefusals) {
  struct Case {
    const char* what;
    size_t at;        // the header field changed
    int size;         // its size in bytes
    uint32_t value;   // its new value
    const char* reason;
  };
  const Case cases[] = {
      {"RLE8 at 4 bits", 30, 4, 1, "run-length compression 1 needs 8 bits per pixel, not 4"},
      {"RLE4 at 8 bits", 28, 2, 8, "run-length compression 2 needs 4 bits per pixel, not 8"},
      {"stored top-down", 22, 4, static_cast<uint32_t>(-2), "cannot be stored top-down"},
      {"pixel data past the end", 10, 4, 1000, "the pixel data start past the end of the file"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = rle_bmp_file(2, 2, 4, {2, 0x11, 0, 0, 2, 0x22, 0, 1}, kRlePalette);
    for (int k = 0; k < c.size; ++k) file[c.at + k] = static_cast<uint8_t>(c.value >> (8 * k));
    IndexedPicture pic;
    std::string error;
    EXPECT_FALSE(read_bmp(file, pic, error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

// A run-length file cut at any byte inside its pixel data is read as far as its runs are whole:
// each pixel is the whole file's or colour 0 of the table, and a longer piece never shows fewer
// pixels. A cut inside the headers is refused. Flipped bytes never read outside the file.
TEST(MediaFiles, RunLengthBmpCutAtEveryByte) {
  for (const RleCase& c : {kRleCases[0], kRleCases[8]}) {
    const std::vector<uint8_t> file = rle_bmp_file(c.w, c.h, c.bits, c.runs, kRlePalette);
    const std::vector<uint8_t> whole = rle_colours(c.expected);
    const size_t data_at = file.size() - c.runs.size();
    size_t shown_before = 0;
    for (size_t n = 0; n <= file.size(); ++n) {
      std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
      IndexedPicture pic;
      std::string error;
      bool ok = read_bmp(cut, pic, error);
      ASSERT_EQ(ok, n >= data_at) << c.what << " cut to " << n << " bytes: " << error;
      if (!ok) continue;
      ASSERT_EQ(pic.pixels.size(), whole.size());
      size_t shown = 0;
      for (size_t k = 0; k < whole.size(); ++k) {
        EXPECT_TRUE(pic.pixels[k] == whole[k] || pic.pixels[k] == kBlackIndex) << c.what << " cut to " << n;
        shown += pic.pixels[k] != kBlackIndex;
      }
      EXPECT_GE(shown, shown_before) << c.what << " cut to " << n;
      shown_before = shown;
      if (n == file.size()) {
        EXPECT_EQ(pic.pixels, whole) << c.what;
      }
    }
    std::mt19937 rng(11);
    for (int trial = 0; trial < 2000; ++trial) {
      std::vector<uint8_t> noisy = file;
      for (int k = 0; k < 3; ++k) noisy[data_at + rng() % c.runs.size()] = static_cast<uint8_t>(rng());
      IndexedPicture pic;
      std::string error;
      EXPECT_TRUE(read_bmp(noisy, pic, error)) << error;
      EXPECT_EQ(pic.pixels.size(), whole.size());
    }
  }
}

TEST(MediaFiles, PngAlphaBelowHalfIsTransparent) {
  std::vector<uint32_t> argb = {0x7FFF0000, 0x80FF0000, 0xFF95228C, 0xFFFFFFFF};
  IndexedPicture pic;
  std::string error;
  ASSERT_TRUE(read_png(png_file(4, 1, argb), pic, error)) << error;
  EXPECT_EQ(pic.pixels, (std::vector<uint8_t>{0, index_of(0x0000FF), 0, kWhiteIndex}));
}

TEST(MediaFiles, WavFormats) {
  std::vector<uint8_t> stereo16 = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // two frames and a stray byte
  SoundRecord s;
  std::string error;
  ASSERT_TRUE(read_wav(wav_file(32000, 2, 16, stereo16), s, error)) << error;
  EXPECT_EQ(s.rate, 32000);
  EXPECT_EQ(s.channels, 2);
  EXPECT_EQ(s.bits, 16);
  EXPECT_EQ(s.format, 1);
  EXPECT_EQ(s.data, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));

  // A chunk before the format chunk is skipped; the odd-sized one is padded.
  std::vector<uint8_t> w = wav_file(8000, 1, 8, {10, 20, 30});
  std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  w.insert(w.begin() + 12, list.begin(), list.end());
  ASSERT_TRUE(read_wav(w, s, error)) << error;
  EXPECT_EQ(s.data, (std::vector<uint8_t>{10, 20, 30}));

  struct Bad {
    const char* what;
    std::vector<uint8_t> file;
    const char* message;
  };
  std::vector<uint8_t> float_wav = wav_file(8000, 1, 8, {1});
  float_wav[20] = 3;  // format tag 3: IEEE float
  std::vector<uint8_t> no_data = wav_file(8000, 1, 8, {});
  no_data.resize(no_data.size() - 8);
  const Bad bad[] = {
      {"not PCM", float_wav, "not PCM"},
      {"three channels", wav_file(8000, 3, 8, {1, 2, 3}), "3 channels"},
      {"24 bits", wav_file(8000, 1, 24, {1, 2, 3}), "24 bits"},
      {"no data chunk", no_data, "no 'data' chunk"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(read_wav(b.file, s, error)) << b.what;
    EXPECT_NE(error.find(b.message), std::string::npos) << b.what << ": " << error;
  }
}

TEST(MediaFiles, MidiNeedsHeaderAndTrack) {
  std::string error;
  EXPECT_TRUE(check_midi(midi_file(1), error)) << error;
  std::vector<uint8_t> rmid = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'};
  std::vector<uint8_t> smf = midi_file(1);
  put32(rmid, static_cast<uint32_t>(smf.size()));
  rmid.insert(rmid.end(), smf.begin(), smf.end());
  EXPECT_TRUE(check_midi(rmid, error)) << error;
  EXPECT_FALSE(check_midi(midi_file(0), error));
  EXPECT_NE(error.find("no track"), std::string::npos);
  std::vector<uint8_t> not_midi = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  EXPECT_FALSE(check_midi(not_midi, error));
}

// Every strict prefix of a well-formed file lacks data the reader needs, so each must be
// refused; flipped bytes may or may not be refused, but never read out of bounds (the
// sanitizer build checks that).
TEST(MediaFiles, DamagedFilesAreRefusedSafely) {
  struct Fixture {
    const char* what;
    std::vector<uint8_t> bytes;
    int kind;  // 0 picture, 1 sound, 2 music
  };
  std::vector<uint32_t> argb(64, 0xFF123456);
  const Fixture fixtures[] = {
      {"png", png_file(8, 8, argb), 0},
      {"bmp 8", bmp_file(3, 3, 8, std::vector<uint32_t>(9, 1), {0, 0xFFFFFF}), 0},
      {"bmp 24", bmp_file(3, 3, 24, std::vector<uint32_t>(9, 0x123456)), 0},
      {"bmp 32", bmp_file(3, 3, 32, std::vector<uint32_t>(9, 0x123456), {}, true), 0},
      {"wav", wav_file(8000, 2, 16, std::vector<uint8_t>(16, 7)), 1},
      {"midi", midi_file(2), 2},
  };
  auto read = [](int kind, const std::vector<uint8_t>& b, std::string& error) {
    IndexedPicture pic;
    SoundRecord snd;
    return kind == 0 ? read_picture(b, pic, error) : kind == 1 ? read_wav(b, snd, error) : check_midi(b, error);
  };
  std::mt19937 rng(7);
  for (const Fixture& f : fixtures) {
    std::string error;
    ASSERT_TRUE(read(f.kind, f.bytes, error)) << f.what << ": " << error;
    for (size_t n = 0; n < f.bytes.size(); ++n) {
      std::vector<uint8_t> cut(f.bytes.begin(), f.bytes.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_FALSE(read(f.kind, cut, error)) << f.what << " cut to " << n << " bytes";
    }
    for (int trial = 0; trial < 300; ++trial) {
      std::vector<uint8_t> noisy = f.bytes;
      for (int k = 0; k < 3; ++k) noisy[rng() % noisy.size()] = static_cast<uint8_t>(rng());
      read(f.kind, noisy, error);
    }
  }
}

}  // namespace
}  // namespace mokel::testing
