#include "image/pixel_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "image_test_util.h"

namespace mokel {
namespace {

using Bytes = std::vector<uint8_t>;

// Pictures of the kinds that exercise different codes: noise (literals), few colours (short
// runs and the two-back code), long flat stretches (22-runs), and rows that repeat with a
// shift (up runs and the diagonal code).
Bytes make_pixels(std::mt19937& rng, int64_t n, int64_t w, int kind) {
  Bytes v(static_cast<size_t>(n));
  std::uniform_int_distribution<int> any(0, 255), few(0, 2), len(1, 40);
  for (int64_t i = 0; i < n;) {
    switch (kind) {
      case 0: v[i++] = static_cast<uint8_t>(any(rng)); break;
      case 1: v[i++] = static_cast<uint8_t>(few(rng)); break;
      case 2: {
        uint8_t c = static_cast<uint8_t>(any(rng));
        for (int k = len(rng); k > 0 && i < n; --k) v[i++] = c;
        break;
      }
      default: {
        int64_t ww = std::max<int64_t>(w, 1);
        v[i] = i >= ww && few(rng) ? v[i - ww + (few(rng) == 0)] : static_cast<uint8_t>(any(rng));
        ++i;
      }
    }
  }
  return v;
}

Bytes unpack(const Bytes& stream, int64_t n, int64_t w, bool* complete = nullptr) {
  Bytes out(static_cast<size_t>(n), 0xEE);
  bool ok = unpack_pixels(out.data(), n, stream, w);
  if (complete) *complete = ok;
  return out;
}

TEST(PixelCodec, RoundTripsEveryRowWidth) {
  std::mt19937 rng(12345);
  for (int64_t w = 1; w <= 64; ++w) {
    for (int64_t n : {int64_t{1}, int64_t{2}, w - 1, w, w + 1, 3 * w + 5, int64_t{1024}, int64_t{1500}}) {
      if (n < 1) continue;
      for (int kind = 0; kind < 4; ++kind) {
        Bytes x = make_pixels(rng, n, w, kind);
        Bytes packed = pack_pixels(x, w);
        ASSERT_LE(static_cast<int64_t>(packed.size()), pack_bound(n));
        bool complete = false;
        ASSERT_EQ(unpack(packed, n, w, &complete), x) << "w=" << w << " n=" << n << " kind=" << kind;
        EXPECT_TRUE(complete);
      }
    }
  }
}

// Widths the stream format replaces by n: no code may refer to a row below.
TEST(PixelCodec, WidthOutsideOneToNMeansOneRow) {
  std::mt19937 rng(7);
  Bytes x = make_pixels(rng, 300, 20, 3);
  Bytes one_row = pack_pixels(x, 300);
  for (int64_t w : {int64_t{0}, int64_t{1}, int64_t{-5}, int64_t{301}, int64_t{100000}}) {
    EXPECT_EQ(pack_pixels(x, w), one_row) << w;
    EXPECT_EQ(unpack(one_row, 300, w), x) << w;
  }
}

Bytes alternating(int n) {
  Bytes v(n);
  for (int i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(1 + i % 2);
  return v;
}

// Streams worked out bit by bit from the code table; c is the control word, low byte first.
struct KnownStream {
  const char* what;
  Bytes pixels;
  int64_t w;
  Bytes stream;
};

const KnownStream kKnown[] = {
    {"one pixel: a control word with bit 0 clear, then the literal", {42}, 0, {0x00, 0x00, 42}},
    // literal 0, left run of 22 (1 0 1 0 0 0), repeat-left (1 0 0): 0b1000001010.
    {"23 equal pixels after the literal: a run of 22 and a repeat-left", Bytes(24, 9), 0, {0x8A, 0x00, 9}},
    // literal, run of 7 (1 0 1 1 1 1), repeat-left.
    {"8 equal pixels after the literal: a run of 7 and a repeat-left", Bytes(9, 3), 0,
     {0xFA, 0x00, 3}},
    {"7 equal pixels after the literal: one run of 7", Bytes(8, 3), 0, {0x7A, 0x00, 3}},
    // five literals fill the first row and one more code; the rest is an up run of 3.
    {"repeated row: literals, then an up run", {1, 2, 3, 4, 1, 2, 3, 4}, 4,
     {0xE0, 0x03, 1, 2, 3, 4, 1}},
    // a b a: literal, literal, left run k = 1 (the pixel two back).
    {"two back", {5, 6, 5}, 0, {0x34, 0x00, 5, 6}},
    // literals, the two-back code, then a left and an up run of 1 tie: the left one wins.
    {"tie between the runs goes left", {1, 2, 3, 2, 2, 5}, 3, {0x68, 0x02, 1, 2, 3, 5}},
    // five literals, then 1 1 1 1 0 0: the pixel one to the right in the row below.
    {"diagonal from the row below", {1, 2, 3, 4, 5, 3}, 4, {0xE0, 0x01, 1, 2, 3, 4, 5}},
    // two literals, the two-back code, then up run k = 0 (1 1 1 0 0 0) for 22 pixels.
    {"alternating pixels: an up run of 22", alternating(25), 2, {0x34, 0x07, 1, 2}},
};

TEST(PixelCodec, EncodesKnownStreamsByteForByte) {
  for (const KnownStream& k : kKnown) {
    EXPECT_EQ(pack_pixels(k.pixels, k.w), k.stream) << k.what;
    EXPECT_EQ(unpack(k.stream, static_cast<int64_t>(k.pixels.size()), k.w), k.pixels) << k.what;
  }
}

// The 17th literal's flag bit begins the second control word, so its byte follows that word:
// a word goes out only when a code passes bit 16, not when it fills the word exactly.
TEST(PixelCodec, LiteralsFollowTheWordTheirCodeBeginsIn) {
  Bytes x(17);
  for (int i = 0; i < 17; ++i) x[i] = static_cast<uint8_t>(100 + i);
  Bytes expect(21, 0);  // word, 16 literals, word, 1 literal
  std::copy(x.begin(), x.begin() + 16, expect.begin() + 2);
  expect[20] = 116;
  EXPECT_EQ(pack_pixels(x, 0), expect);
}

// A run that would pass n stops at n and still counts as a complete stream.
TEST(PixelCodec, RunPassingTheEndStopsThere) {
  // literal, then a 22-run: only four more pixels fit.
  bool complete = false;
  EXPECT_EQ(unpack({0x0A, 0x00, 8}, 5, 0, &complete), Bytes(5, 8));
  EXPECT_TRUE(complete);
}

TEST(PixelCodec, StreamCutShortFillsTheRestWithZero) {
  std::mt19937 rng(99);
  Bytes x = make_pixels(rng, 200, 16, 1);
  Bytes packed = pack_pixels(x, 16);
  for (size_t cut = 0; cut < packed.size(); ++cut) {
    test::ExactBytes stream(std::span<const uint8_t>(packed).first(cut));
    Bytes out(200, 0xEE);
    EXPECT_FALSE(unpack_pixels(out.data(), 200, stream.span(), 16)) << cut;
    int64_t good = 0;
    while (good < 200 && out[good] == x[good]) ++good;
    for (int64_t i = good; i < 200; ++i) ASSERT_EQ(out[i], 0) << "cut " << cut << " at " << i;
  }
}

// Garbage streams, including codes that refer before the first pixel, stay inside both
// buffers (the sanitizer checks) and produce exactly n pixels, the same for the same stream.
TEST(PixelCodec, GarbageStreamsStayInBounds) {
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> byte(0, 255), len(0, 64), count(1, 300), width(0, 40);
  for (int round = 0; round < 2000; ++round) {
    Bytes junk(static_cast<size_t>(len(rng)));
    for (uint8_t& b : junk) b = static_cast<uint8_t>(byte(rng));
    test::ExactBytes stream(junk);
    const int64_t n = count(rng), w = width(rng);
    // Decoded twice over different old contents: the result depends on the stream alone.
    Bytes a(static_cast<size_t>(n), 0x11), b(static_cast<size_t>(n), 0x99);
    std::unique_ptr<uint8_t[]> out(new uint8_t[n]);
    unpack_pixels(out.get(), n, stream.span(), w);
    unpack_pixels(a.data(), n, stream.span(), w);
    unpack_pixels(b.data(), n, stream.span(), w);
    ASSERT_EQ(a, b) << "round " << round;
    ASSERT_EQ(std::memcmp(out.get(), a.data(), static_cast<size_t>(n)), 0);
  }
  // A repeat-left and a repeat-up as the very first codes read pixels that do not exist.
  EXPECT_EQ(unpack({0x19, 0x00}, 2, 2), (Bytes{0, 0}));
}

TEST(PixelCodec, NothingToPack) {
  uint8_t dst[4] = {1, 1, 1, 1};
  EXPECT_EQ(pack_pixels(dst, dst, 0, 32), 0);
  EXPECT_EQ(dst[0], 1);
  EXPECT_TRUE(pack_pixels(Bytes{}, 32).empty());
}

}  // namespace
}  // namespace mokel
