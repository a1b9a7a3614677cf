// .ICO and .BMP files as the program's icon_file and picture_file read and write them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/palette.h"
#include "media/bmp_file.h"
#include "media/bmp_runtime.h"
#include "media/bmp_writer.h"
#include "media/ico_file.h"
#include "media/media_bytes.h"
#include "media_fixtures.h"
#include "values/image_value.h"

namespace mokel::media {
namespace {

using testing::put16;
using testing::put32;
using Pixels = std::array<uint8_t, kIcoIconPixels>;

// ---- .ICO fixtures -----------------------------------------------------------------------------

// The BGRA slot of a colour given as red, green, blue.
std::array<uint8_t, 4> slot(uint8_t r, uint8_t g, uint8_t b) { return {b, g, r, 0}; }
std::array<uint8_t, 4> palette_slot(int index) {
  const uint32_t c = colour_of(index);
  return slot(c & 255, (c >> 8) & 255, (c >> 16) & 255);
}

struct IcoImage {
  int size = 32;
  int colours = 0;       // the directory's colour count: 16, or 0 for 256
  int header_bits = 8;   // the bit count of the image header
  std::vector<uint8_t> table, plane, mask;
};

// An image of `colours` table entries (all black but those set) whose plane holds index `fill`.
IcoImage indexed_image(int size, int colours, uint8_t fill) {
  IcoImage im;
  im.size = size;
  im.colours = colours == 256 ? 0 : colours;
  im.header_bits = colours == 16 ? 4 : 8;
  im.table.assign(static_cast<size_t>(4 * colours), 0);
  const int bits = colours == 16 ? 4 : 8;
  im.plane.assign(static_cast<size_t>(size * size * bits / 8), colours == 16 ? uint8_t(fill * 17) : fill);
  im.mask.assign(static_cast<size_t>(size * 4), 0);  // rows padded to 4 bytes
  return im;
}
void set_entry(IcoImage& im, int j, std::array<uint8_t, 4> c) { std::memcpy(&im.table[size_t(4 * j)], c.data(), 4); }

std::vector<uint8_t> ico_file(const std::vector<IcoImage>& images) {
  std::vector<uint8_t> b;
  put16(b, 0);
  put16(b, 1);
  put16(b, static_cast<uint32_t>(images.size()));
  uint32_t at = static_cast<uint32_t>(6 + 16 * images.size());
  std::vector<uint8_t> data;
  for (const IcoImage& im : images) {
    const uint32_t bytes = static_cast<uint32_t>(40 + im.table.size() + im.plane.size() + im.mask.size());
    b.push_back(static_cast<uint8_t>(im.size));
    b.push_back(static_cast<uint8_t>(im.size));
    b.push_back(static_cast<uint8_t>(im.colours));
    b.push_back(0);
    put16(b, 1);
    put16(b, static_cast<uint32_t>(im.header_bits));
    put32(b, bytes);
    put32(b, at + static_cast<uint32_t>(data.size()));
    put32(data, 40);
    put32(data, static_cast<uint32_t>(im.size));
    put32(data, static_cast<uint32_t>(2 * im.size));
    put16(data, 1);
    put16(data, static_cast<uint32_t>(im.header_bits));
    for (int k = 0; k < 6; k++) put32(data, 0);
    for (const auto* part : {&im.table, &im.plane, &im.mask}) data.insert(data.end(), part->begin(), part->end());
  }
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

IcoRead read(std::span<const uint8_t> bytes, Pixels& px) {
  SpanSource src(bytes);
  return read_ico(src, px);
}

// ---- .ICO --------------------------------------------------------------------------------------

TEST(IcoFile, PicksTheLast256ColourImageElseTheFirst16ColourOne) {
  IcoImage red16 = indexed_image(32, 16, 1);
  set_entry(red16, 1, slot(255, 0, 0));
  IcoImage green16 = indexed_image(32, 16, 1);
  set_entry(green16, 1, slot(0, 255, 0));
  IcoImage blue256 = indexed_image(32, 256, 5);
  set_entry(blue256, 5, slot(0, 0, 255));
  IcoImage white256 = indexed_image(32, 256, 9);
  set_entry(white256, 9, slot(255, 255, 255));
  const IcoImage small = indexed_image(16, 256, 0);
  struct Case {
    std::vector<IcoImage> images;
    uint8_t expected;
  };
  const Case cases[] = {
      {{red16, blue256}, 133},         {{blue256, red16}, 133},  {{red16, green16}, 1},
      {{blue256, white256}, 211},      {{small, red16}, 1},      {{white256, red16, blue256}, 133},
  };
  for (const Case& c : cases) {
    Pixels px{};
    const std::vector<uint8_t> file = ico_file(c.images);
    const IcoRead r = read(file, px);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.end, static_cast<int64_t>(file.size()));
    for (uint8_t p : px) ASSERT_EQ(p, c.expected);
  }
}

TEST(IcoFile, Only16x16GivesTwoByTwoBlocksWithoutTransparency) {
  for (int colours : {16, 256}) {
    IcoImage im = indexed_image(16, colours, 0);
    for (int j = 0; j < colours; j++) set_entry(im, j, palette_slot(j % 222 + 1));
    for (size_t k = 0; k < 256; k++) {
      const uint8_t v = static_cast<uint8_t>(k * 7 % colours);
      if (colours == 256) im.plane[k] = v;
      else im.plane[k / 2] = static_cast<uint8_t>(k % 2 ? (im.plane[k / 2] & 0xF0) | v : v << 4);
    }
    std::fill(im.mask.begin(), im.mask.end(), 0xFF);  // not read at 16 x 16
    Pixels px{};
    ASSERT_TRUE(read(ico_file({im}), px).ok);
    for (int y = 0; y < 32; y++) {
      for (int x = 0; x < 32; x++) {
        const int k = (y / 2) * 16 + x / 2;
        ASSERT_EQ(px[size_t(y * 32 + x)], (k * 7 % colours) % 222 + 1) << colours << " " << x << "," << y;
      }
    }
  }
}

TEST(IcoFile, TheMaskAndTheKeyColourGiveTransparentPixels) {
  IcoImage im = indexed_image(32, 256, 4);
  set_entry(im, 3, slot(kKeyRgb.r, kKeyRgb.g, kKeyRgb.b));
  set_entry(im, 4, slot(255, 255, 255));
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 16; x++) im.plane[size_t(y * 32 + x)] = 3;
  im.mask[3] = 0x01;       // row 0 (the bottom row), pixel 31
  im.mask[4 * 31] = 0x80;  // the top row, pixel 0 (already key-coloured)
  Pixels px{};
  ASSERT_TRUE(read(ico_file({im}), px).ok);
  for (int y = 0; y < 32; y++) {
    for (int x = 0; x < 32; x++) {
      const uint8_t expected = x < 16 || (x == 31 && y == 0) ? 0 : 211;
      ASSERT_EQ(px[size_t(y * 32 + x)], expected) << x << "," << y;
    }
  }
}

TEST(IcoFile, TrueColourImagesAreReadAsTheirColours) {
  for (int bits : {24, 32}) {
    IcoImage im = indexed_image(32, 256, 0);
    im.table.clear();
    im.header_bits = bits;
    im.plane.assign(size_t(32 * 32 * bits / 8), 0);
    for (int k = 0; k < 1024; k++) {
      uint8_t* p = &im.plane[size_t(k * bits / 8)];
      p[2] = k % 3 == 0 ? 255 : 0;  // red, else black
      if (bits == 32) p[3] = k % 5 == 0 ? 0 : 255;
    }
    Pixels px{};
    ASSERT_TRUE(read(ico_file({im}), px).ok);
    for (int k = 0; k < 1024; k++) {
      const uint8_t expected = bits == 32 && k % 5 == 0 ? 0 : k % 3 == 0 ? 1 : 222;
      ASSERT_EQ(px[size_t(k)], expected) << bits << " " << k;
    }
  }
}

TEST(IcoFile, AnIconWrittenReadsBackAsItWas) {
  Icon icon;
  icon.new_blank();
  uint8_t* w = icon.writable_pixels();
  for (int k = 0; k < 1024; k++) w[k] = static_cast<uint8_t>(k % 13 == 0 ? 0 : k % 222 + 1);
  const auto file = write_ico(icon);
  Pixels px{};
  const IcoRead r = read(file, px);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.end, kIcoFileSize);
  EXPECT_EQ(0, std::memcmp(px.data(), icon.pixels(), 1024));
}

TEST(IcoFile, RefusesWhatIsNoUsableIconAndLeavesThePixels) {
  const std::vector<uint8_t> good = ico_file({indexed_image(32, 256, 1)});
  auto changed = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<ptrdiff_t>(at));
    return b;
  };
  std::vector<uint8_t> png = good;
  const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::memcpy(png.data() + 22, sig, 8);
  const std::vector<std::vector<uint8_t>> refused = {
      {},
      changed(0, {1}),                   // reserved
      changed(2, {2}),                   // a cursor
      changed(4, {0}),                   // no image
      changed(6, {48, 48}),              // no 32 x 32 or 16 x 16 image
      changed(8, {2}),                   // 2 colours: not an image it reads
      changed(18, {0xF0, 0xFF, 0xFF, 0xFF}),  // the image lies past the end
      png,
      std::vector<uint8_t>(good.begin(), good.begin() + 22 + 39),  // its header cut
  };
  for (size_t i = 0; i < refused.size(); i++) {
    Pixels px;
    px.fill(77);
    EXPECT_FALSE(read(refused[i], px).ok) << i;
    for (uint8_t p : px) ASSERT_EQ(p, 77) << i;
  }
}

TEST(IcoFile, CutAtEveryByteOrWithLyingSizes) {
  IcoImage a = indexed_image(16, 16, 2), b = indexed_image(32, 256, 7);
  set_entry(b, 7, slot(255, 255, 255));
  std::vector<uint8_t> file = ico_file({a, b});
  const size_t image_at = file[6 + 16 + 12] | (file[6 + 16 + 13] << 8);
  for (size_t n = 0; n <= file.size(); n++) {
    Pixels px{};
    const IcoRead r = read(std::span(file).first(n), px);
    ASSERT_EQ(r.ok, n >= image_at + 40) << n;
    if (n == image_at + 40) {
      ASSERT_EQ(px[1023], 222);  // nothing after the header: black
    }
    if (n == file.size()) {
      ASSERT_EQ(px[1023], 211);
    }
  }
  // The other entry claims 4 GiB at 4 GiB: the end of the file says so, the icon is read.
  std::fill(file.begin() + 14, file.begin() + 22, 0xFF);
  Pixels px{};
  const IcoRead r = read(file, px);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.end, 2 * int64_t{0xFFFFFFFF});
  EXPECT_EQ(px[0], 211);
}

// ---- .BMP written ------------------------------------------------------------------------------

TEST(BmpWriter, OneByOnePictureHasThePaletteAndTheRuns) {
  const std::vector<uint8_t> px = {5};
  const std::vector<uint8_t> f = write_bmp(1, 1, px);
  const std::vector<uint8_t> data = {1, 5, 0, 0, 0, 1};
  ASSERT_EQ(f.size(), 946u + data.size());
  EXPECT_EQ(f[0], 'B');
  EXPECT_EQ(f[1], 'M');
  EXPECT_EQ(le32(f, 2), f.size());
  EXPECT_EQ(le32(f, 10), 946u);
  EXPECT_EQ(le32(f, 14), 40u);
  EXPECT_EQ(le16(f, 28), 8u);
  EXPECT_EQ(le32(f, 30), 1u);
  EXPECT_EQ(le32(f, 34), data.size());
  EXPECT_EQ(le32(f, 46), 223u);
  EXPECT_EQ(le32(f, 50), 223u);
  for (int i = 0; i < 223; i++) {
    const auto s = i == 0 ? slot(kKeyRgb.r, kKeyRgb.g, kKeyRgb.b) : palette_slot(i);
    ASSERT_EQ(0, std::memcmp(f.data() + 54 + 4 * i, s.data(), 4)) << i;
  }
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 946, f.end()), data);
}

TEST(BmpWriter, RowsAreSplitIntoEncodedAndAbsoluteRuns) {
  struct Case {
    std::vector<uint8_t> row, runs;
  };
  std::vector<uint8_t> long_run(300, 9);
  const Case cases[] = {
      {{5, 5, 5, 5, 1, 2, 3, 7, 7}, {4, 5, 0, 5, 1, 2, 3, 7, 7, 0}},
      {{1, 2}, {1, 1, 1, 2}},
      {{1, 2, 3, 4}, {0, 4, 1, 2, 3, 4}},
      {{4, 4, 1, 1, 1}, {2, 4, 3, 1}},
      {long_run, {255, 9, 45, 9}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    encode_rle8_row(c.row, out);
    EXPECT_EQ(out, c.runs);
  }
}

TEST(BmpWriter, WrittenPicturesReadBackPixelForPixel) {
  std::mt19937 rng(5);
  struct Shape {
    int w, h, distinct;
  };
  for (const Shape s : {Shape{1, 1, 1}, Shape{7, 3, 223}, Shape{300, 2, 3}, Shape{640, 4, 2}, Shape{33, 40, 223}}) {
    std::vector<uint8_t> px(size_t(s.w * s.h));
    for (size_t i = 0; i < px.size(); i++) px[i] = rng() % 4 == 0 && i > 0 ? px[i - 1] : uint8_t(rng() % s.distinct);
    const std::vector<uint8_t> file = write_bmp(s.w, s.h, px);
    IndexedPicture back;
    ASSERT_TRUE(read_bmp_picture(file, back)) << s.w;
    EXPECT_EQ(back.width, s.w);
    EXPECT_EQ(back.height, s.h);
    EXPECT_EQ(back.pixels, px) << s.w << " x " << s.h;
    // A reader of its own (the source format's) sees the same pixels.
    IndexedPicture other;
    std::string error;
    ASSERT_TRUE(read_bmp(file, other, error)) << error;
    EXPECT_EQ(other.pixels, px);
  }
}

// ---- .BMP read ---------------------------------------------------------------------------------

// A bitmap of stored rows (`rows`: the pixel data as they stand in the file, rows padded).
std::vector<uint8_t> raw_bmp(int32_t w, int32_t h, int bits, const std::vector<std::array<uint8_t, 4>>& table,
                             const std::vector<uint8_t>& rows, uint32_t compression = 0) {
  std::vector<uint8_t> b = {'B', 'M'};
  const uint32_t offset = static_cast<uint32_t>(54 + 4 * table.size());
  put32(b, offset + static_cast<uint32_t>(rows.size()));
  put32(b, 0);
  put32(b, offset);
  put32(b, 40);
  put32(b, static_cast<uint32_t>(w));
  put32(b, static_cast<uint32_t>(h));
  put16(b, 1);
  put16(b, static_cast<uint32_t>(bits));
  put32(b, compression);
  put32(b, static_cast<uint32_t>(rows.size()));
  put32(b, 0);
  put32(b, 0);
  put32(b, static_cast<uint32_t>(table.size()));
  put32(b, 0);
  for (const auto& c : table) b.insert(b.end(), c.begin(), c.end());
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

TEST(BmpRead, EveryDepthAndRowOrder) {
  const auto key = slot(kKeyRgb.r, kKeyRgb.g, kKeyRgb.b);
  // 1 bit, width 17: three bytes a row, stored in four. Bottom row 1 0 1 0 ..., top row all 1.
  std::vector<uint8_t> rows1 = {0xAA, 0xAA, 0x80, 0x00, 0xFF, 0xFF, 0x80, 0x00};
  IndexedPicture p;
  ASSERT_TRUE(read_bmp_picture(raw_bmp(17, 2, 1, {slot(0, 0, 0), slot(255, 255, 255)}, rows1), p));
  for (int x = 0; x < 17; x++) {
    ASSERT_EQ(p.pixels[size_t(x)], x % 2 == 0 ? 211 : 222) << x;
    ASSERT_EQ(p.pixels[size_t(17 + x)], 211) << x;
  }
  // 4 bits: high nibble first, entry 2 the key colour, an index past the table black.
  ASSERT_TRUE(read_bmp_picture(raw_bmp(3, 1, 4, {slot(255, 0, 0), slot(0, 255, 0), key}, {0x12, 0x50, 0, 0}), p));
  EXPECT_EQ(p.pixels, (std::vector<uint8_t>{79, 0, 222}));
  // 8 bits: the table's colour; an index past the table takes entry 0.
  ASSERT_TRUE(read_bmp_picture(raw_bmp(4, 1, 8, {slot(255, 0, 0), slot(0, 0, 255), key}, {1, 2, 9, 0}), p));
  EXPECT_EQ(p.pixels, (std::vector<uint8_t>{133, 0, 1, 1}));
  // 16 bits, 5-5-5: pure red, green and blue.
  ASSERT_TRUE(read_bmp_picture(raw_bmp(3, 1, 16, {}, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0}), p));
  EXPECT_EQ(p.pixels, (std::vector<uint8_t>{1, 79, 133}));
  // 24 and 32 bits, either row order: the bottom row red, the top row blue.
  for (int bits : {24, 32}) {
    for (bool top_down : {false, true}) {
      const auto file = testing::bmp_file(2, 2, bits, {0x0000FF, 0x0000FF, 0xFF0000, 0xFF0000}, {}, top_down);
      ASSERT_TRUE(read_bmp_picture(file, p));
      EXPECT_EQ(p.pixels, (std::vector<uint8_t>{1, 1, 133, 133})) << bits << top_down;
    }
  }
}

TEST(BmpRead, RunLengthData) {
  const std::vector<std::array<uint8_t, 4>> table = {slot(0, 0, 0), slot(255, 0, 0), slot(0, 0, 255)};
  IndexedPicture p;
  // RLE8: bottom row 1 1 1 2, then a delta up one row leaving the top row at entry 0.
  ASSERT_TRUE(read_bmp_picture(raw_bmp(4, 2, 8, table, {3, 1, 1, 2, 0, 2, 0, 1, 0, 1}, 1), p));
  EXPECT_EQ(p.pixels, (std::vector<uint8_t>{1, 1, 1, 133, 222, 222, 222, 222}));
  // RLE4: an encoded run alternates its two nibbles; an absolute run of 3 takes two bytes.
  ASSERT_TRUE(read_bmp_picture(raw_bmp(3, 2, 4, table, {3, 0x12, 0, 0, 0, 3, 0x21, 0x00, 0, 1}, 2), p));
  EXPECT_EQ(p.pixels, (std::vector<uint8_t>{1, 133, 1, 133, 1, 222}));
}

TEST(BmpRead, KeyColourAndErrorDiffusion) {
  IndexedPicture p;
  const uint32_t key = (kKeyRgb.r << 16) | (kKeyRgb.g << 8) | kKeyRgb.b;
  ASSERT_TRUE(read_bmp_picture(testing::bmp_file(3, 3, 24, std::vector<uint32_t>(9, key)), p));
  EXPECT_EQ(p.pixels, std::vector<uint8_t>(9, 0));
  // The nearest 5-5-5 colour of the key colour is no key colour.
  const uint16_t v = uint16_t(((kKeyRgb.r >> 3) << 10) | ((kKeyRgb.g >> 3) << 5) | (kKeyRgb.b >> 3));
  ASSERT_TRUE(read_bmp_picture(raw_bmp(2, 1, 16, {}, {uint8_t(v), uint8_t(v >> 8), uint8_t(v), uint8_t(v >> 8)}), p));
  EXPECT_NE(p.pixels[0], 0);
  // A palette colour stays itself; a colour between palette colours is dithered so that the
  // area keeps its colour on average.
  ASSERT_TRUE(read_bmp_picture(testing::bmp_file(8, 8, 24, std::vector<uint32_t>(64, 0xFF7400)), p));
  EXPECT_EQ(p.pixels, std::vector<uint8_t>(64, index_of_rgb(255, 116, 0)));
  const int w = 32, h = 32;
  const uint8_t r = 128, g = 64, b = 200;
  ASSERT_TRUE(read_bmp_picture(testing::bmp_file(w, h, 24, std::vector<uint32_t>(w * h, (r << 16) | (g << 8) | b)), p));
  double sum[3] = {0, 0, 0};
  std::vector<bool> used(256);
  for (uint8_t i : p.pixels) {
    used[i] = true;
    const uint32_t c = colour_of(i);
    sum[0] += c & 255, sum[1] += (c >> 8) & 255, sum[2] += (c >> 16) & 255;
  }
  EXPECT_GT(std::count(used.begin(), used.end(), true), 1);
  EXPECT_NEAR(sum[0] / (w * h), r, 6);
  EXPECT_NEAR(sum[1] / (w * h), g, 6);
  EXPECT_NEAR(sum[2] / (w * h), b, 6);
}

TEST(BmpRead, RefusesHeadersOutsideTheRules) {
  const std::vector<uint8_t> good = raw_bmp(2, 2, 24, {}, std::vector<uint8_t>(16, 0));
  auto with = [&](std::vector<std::pair<size_t, uint32_t>> fields) {
    std::vector<uint8_t> b = good;
    for (auto [at, v] : fields) {
      const int bytes = at == 26 || at == 28 ? 2 : at == 0 ? 1 : 4;
      for (int k = 0; k < bytes; k++) b[at + size_t(k)] = uint8_t(v >> (8 * k));
    }
    return b;
  };
  IndexedPicture p;
  ASSERT_TRUE(read_bmp_picture(good, p));
  ASSERT_TRUE(read_bmp_picture(with({{22, uint32_t(-2)}}), p));  // top-down
  const std::vector<uint8_t> refused[] = {
      with({{0, 'X'}}),             // no "BM"
      with({{2, 14 + 29}}),         // fewer than 30 bytes after the file header
      with({{2, 14 + 20000001}}),   // more than 20000000
      with({{14, 12}}),             // the old core header
      with({{18, 0}}),              with({{18, 32769}}),  // widths
      with({{22, 0}}),              with({{22, 32769}}),  // heights
      with({{18, 32768}, {22, 32768}}),                    // too many pixels
      with({{26, 2}}),              // planes
      with({{28, 2}}),              // bit count
      with({{30, 3}}),              // bit fields
      with({{30, 1}}),              // RLE8 at 24 bits
      raw_bmp(2, -2, 8, {slot(1, 2, 3)}, {0, 1}, 1),       // run-length data top-down
  };
  for (size_t i = 0; i < std::size(refused); i++) {
    p.width = 77;
    EXPECT_FALSE(read_bmp_picture(refused[i], p)) << i;
    EXPECT_EQ(p.width, 77) << i;
  }
}

TEST(BmpRead, CutAtEveryByteOrWithLyingSizes) {
  std::vector<uint8_t> px(50 * 3);
  for (size_t i = 0; i < px.size(); i++) px[i] = uint8_t(i / 7 % 223);
  const std::vector<uint8_t> files[] = {
      write_bmp(50, 3, px),
      testing::bmp_file(5, 3, 24, std::vector<uint32_t>(15, 0x123456)),
      raw_bmp(9, 2, 4, {slot(0, 0, 0), slot(255, 0, 0)}, {9, 0x01, 0, 2, 1, 1, 0, 3, 0x10, 0x10, 0, 1}, 2),
  };
  for (const auto& file : files) {
    for (size_t n = 0; n <= file.size(); n++) {
      IndexedPicture p;
      const bool ok = read_bmp_picture(std::span(file).first(n), p);
      EXPECT_TRUE(n >= 29 || !ok) << n;  // below 29 bytes the bit count is cut
      EXPECT_TRUE(n < 54 || ok) << n;
      EXPECT_TRUE(!ok || p.pixels.size() == size_t(p.width) * p.height) << n;
    }
  }
  // A size of 20000000 bytes, a pixel offset past the end and 4000 x 1000 pixels in a file of
  // 60 bytes: read as far as it goes, all black.
  std::vector<uint8_t> liar = raw_bmp(4000, 1000, 24, {}, {0, 0, 0, 0, 0, 0});
  for (int k = 0; k < 4; k++) {
    liar[2 + size_t(k)] = uint8_t((14u + 20000000u) >> (8 * k));
    liar[10 + size_t(k)] = 0xFF;
  }
  IndexedPicture p;
  ASSERT_TRUE(read_bmp_picture(liar, p));
  EXPECT_EQ(bmp_extent(liar), 14 + 20000000);
  EXPECT_EQ(p.pixels, std::vector<uint8_t>(4000 * 1000, 222));
}

}  // namespace
}  // namespace mokel::media
