// Sprite files: header ranges, writing and reading back, and damaged files.
#include "media/sprite_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "base/runtime_error.h"
#include "image/byte_cursor.h"
#include "values/value_store.h"

namespace mokel::media {
namespace {

using Bytes = std::vector<uint8_t>;

// A heap block of exactly these bytes, so the sanitizer sees any read past the end.
struct Exact {
  explicit Exact(std::span<const uint8_t> b) : size(b.size()), data(new uint8_t[b.size() + (b.empty() ? 1 : 0)]) {
    if (size) std::memcpy(data.get(), b.data(), size);
  }
  std::span<const uint8_t> span() const { return {data.get(), size}; }
  size_t size;
  std::unique_ptr<uint8_t[]> data;
};

class SpriteFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    internal_error_log().reset();
    set_error_box([](std::string_view, std::string_view, BoxIcon) {});
  }
  void TearDown() override {
    value_store().reset();
    set_error_box(nullptr);
    EXPECT_EQ(internal_error_log().count, 0);
    internal_error_log().reset();
  }
};

// A definition of p x d pictures of w x h whose pixels are palette indexes 0 .. 222 (0, the
// transparent index, on every seventh pixel).
SpriteDef sample_def(int32_t p, int32_t d, int32_t w, int32_t h) {
  SpriteDef def;
  def.new_def(p, d);
  def.set_rest_phases(2);
  def.set_delay(120);
  def.set_level(-7);
  def.set_steps(2.5);
  for (int64_t i = 0; i < def.picture_count(); i++) {
    Picture pic;
    pic.new_blank(w, h);
    uint8_t* px = pic.writable_pixels();
    for (int64_t k = 0; k < int64_t{w} * h; k++) px[k] = k % 7 == 0 ? 0 : static_cast<uint8_t>(1 + (k * 3 + i * 11) % 222);
    def.set_picture(i, pic);
  }
  return def;
}

Bytes file_of(const SpriteDef& def) {
  Bytes out;
  EXPECT_TRUE(write_sprite(def, out));
  return out;
}

TEST_F(SpriteFileTest, WrittenFileReadsBackTheSameDefinition) {
  const SpriteDef def = sample_def(3, 2, 5, 4);
  const Bytes file = file_of(def);
  ASSERT_GE(file.size(), size_t{kSpriteFileWrittenHead});
  EXPECT_EQ(std::memcmp(file.data(), "MSPR", 4), 0);
  EXPECT_EQ(load_le16(file.data() + 36), 223);
  EXPECT_EQ(load_le16(file.data() + 38), 1);
  EXPECT_EQ(load_le32(file.data() + 932), file.size() - kSpriteFileWrittenHead);

  Bytes with_more = file;
  with_more.push_back(0x55);  // the next value of the file
  SpriteDef back;
  const SpriteFileRead r = read_sprite(Exact(with_more).span(), back);
  EXPECT_EQ(r.status, SpriteFileStatus::Whole);
  EXPECT_EQ(r.consumed, static_cast<int64_t>(file.size()));
  EXPECT_EQ(back.phases(), 3);
  EXPECT_EQ(back.directions(), 2);
  EXPECT_EQ(back.rest_phases(), 2);
  EXPECT_EQ(back.delay(), 120);
  EXPECT_EQ(back.level(), -7);
  EXPECT_EQ(back.steps(), 2.5);
  for (int64_t i = 0; i < def.picture_count(); i++) {
    Picture a = def.picture_at(i), b = back.picture_at(i);
    ASSERT_EQ(b.width(), 5);
    ASSERT_EQ(b.height(), 4);
    EXPECT_EQ(std::memcmp(a.pixels(), b.pixels(), 20), 0) << "picture " << i;  // 0 stays 0
  }
}

// The header bytes of a small valid raw file, for changing one field at a time.
Bytes raw_file(int32_t colours = 10) {
  Bytes f(40 + 4 * colours + 2, 0);
  std::memcpy(f.data(), "MSPR", 4);
  store_le32(f.data() + 4, 1);   // phases
  store_le32(f.data() + 8, 1);   // directions
  store_le32(f.data() + 12, 1);  // rest phases
  store_le16(f.data() + 16, 2);  // width
  store_le16(f.data() + 18, 1);  // height
  store_le32(f.data() + 20, 55);
  store_le32(f.data() + 24, 3);
  const double steps = 8;
  uint64_t bits;
  std::memcpy(&bits, &steps, 8);
  store_le64(f.data() + 28, bits);
  store_le16(f.data() + 36, static_cast<uint16_t>(colours));
  store_le16(f.data() + 38, 0);
  // colour 1: pure white; colour 2: the key colour (transparent as well)
  uint8_t* t = f.data() + 40;
  t[4] = t[5] = t[6] = 255;
  t[8] = 140, t[9] = 34, t[10] = 149;
  f[40 + 4 * colours] = 1;
  f[40 + 4 * colours + 1] = 2;
  return f;
}

TEST_F(SpriteFileTest, HeaderRanges) {
  struct Case { int offset, size; int64_t value; bool ok; const char* what; };
  const Case cases[] = {
      {4, 4, 0, false, "phases 0"},          {4, 4, 1025, true, "phases 1025: 1024 walking phases"},
      {4, 4, 1026, false, "1025 walking phases"},    {8, 4, 1024, true, "directions 1024"},
      {8, 4, 1025, false, "directions 1025"}, {8, 4, -1, false, "directions -1"},
      {12, 4, 0, false, "rest phases 0"},    {12, 4, 2, false, "rest phases above phases"},
      {16, 2, 0, false, "width 0"},          {16, 2, 32769, false, "width 32769"},
      {18, 2, 0, false, "height 0"},         {20, 4, -1, false, "delay -1"},
      {20, 4, 3600000, true, "delay 3600000"}, {20, 4, 3600001, false, "delay 3600001"},
      {36, 2, 9, false, "colour count 9"},   {36, 2, 257, false, "colour count 257"},
      {38, 2, 2, false, "packing 2"},        {38, 2, -1, false, "packing -1"},
      {0, 1, 'm', false, "magic"},
  };
  for (const Case& c : cases) {
    Bytes f = raw_file();
    if (c.size == 1) f[c.offset] = static_cast<uint8_t>(c.value);
    else if (c.size == 2) store_le16(f.data() + c.offset, static_cast<uint16_t>(c.value));
    else store_le32(f.data() + c.offset, static_cast<uint32_t>(c.value));
    SpriteFileHead head;
    EXPECT_EQ(read_sprite_head(f, head), c.ok) << c.what;
    SpriteDef def = sample_def(1, 1, 3, 3);
    const SpriteDef before = def;
    const SpriteFileRead r = read_sprite(Exact(f).span(), def);
    if (!c.ok) {
      EXPECT_EQ(r.status, SpriteFileStatus::Refused) << c.what;
      EXPECT_EQ(r.consumed, 0) << c.what;  // the caller restores its read position
      EXPECT_TRUE(def.same_record(before)) << c.what;
    }
  }
  // Rest phases: at most 1024, and at most 1024 walking phases.
  const struct { int32_t phases, rest; bool ok; } rests[] = {
      {2048, 1024, true}, {2048, 1023, false}, {2049, 1024, false}, {1025, 1025, false}, {1024, 1024, true}};
  for (const auto& c : rests) {
    Bytes f = raw_file();
    store_le32(f.data() + 4, static_cast<uint32_t>(c.phases));
    store_le32(f.data() + 12, static_cast<uint32_t>(c.rest));
    SpriteFileHead head;
    EXPECT_EQ(read_sprite_head(f, head), c.ok) << c.phases << " " << c.rest;
  }
  // Steps: 0 .. 1000000, not a number refused.
  for (const auto& [steps, ok] : {std::pair{0.0, true}, {1e6, true}, {-0.5, false}, {1e6 + 1, false}, {NAN, false}}) {
    Bytes f = raw_file();
    uint64_t bits;
    std::memcpy(&bits, &steps, 8);
    store_le64(f.data() + 28, bits);
    SpriteFileHead head;
    EXPECT_EQ(read_sprite_head(f, head), ok) << steps;
  }
  // A header asking for more pixels than any file may bring: 1024 x 1024 directions of 32768 x 32768.
  Bytes huge = raw_file();
  store_le32(huge.data() + 8, 1024);
  store_le16(huge.data() + 16, 32768);
  store_le16(huge.data() + 18, 32768);
  SpriteFileHead head;
  EXPECT_FALSE(read_sprite_head(huge, head));
}

TEST_F(SpriteFileTest, RawPixelsGoThroughTheFilesColourTable) {
  SpriteFileHead head;
  Bytes pixels;
  const Bytes f = raw_file();
  const SpriteFileRead r = read_sprite_file(Exact(f).span(), head, pixels);
  EXPECT_EQ(r.status, SpriteFileStatus::Whole);
  EXPECT_EQ(r.consumed, static_cast<int64_t>(f.size()));
  EXPECT_EQ(pixels, (Bytes{211, 0}));  // white; the key colour is transparent
  EXPECT_EQ(head.level, 3);
}

// A file cut at every byte: refused while the header is incomplete, then read as far as it
// goes, deterministically, never past the cut (the sanitizer checks).
TEST_F(SpriteFileTest, FileCutAtEveryByte) {
  const SpriteDef def = sample_def(2, 2, 6, 5);
  const Bytes file = file_of(def);
  for (size_t cut = 0; cut <= file.size(); cut++) {
    const Exact bytes(std::span<const uint8_t>(file).first(cut));
    SpriteDef a, b;
    const SpriteFileRead r = read_sprite(bytes.span(), a);
    read_sprite(bytes.span(), b);
    if (cut < size_t{kSpriteFileHeadSize}) {
      EXPECT_EQ(r.status, SpriteFileStatus::Refused) << cut;
      EXPECT_TRUE(a.is_empty()) << cut;
      continue;
    }
    EXPECT_EQ(r.status, cut == file.size() ? SpriteFileStatus::Whole : SpriteFileStatus::Truncated) << cut;
    EXPECT_EQ(r.consumed, static_cast<int64_t>(cut)) << cut;
    ASSERT_EQ(a.picture_count(), 4) << cut;
    for (int64_t i = 0; i < 4; i++) {
      Picture pa = a.picture_at(i), pb = b.picture_at(i);
      ASSERT_EQ(pa.width(), 6);
      ASSERT_EQ(std::memcmp(pa.pixels(), pb.pixels(), 30), 0) << "cut " << cut << " picture " << i;
    }
  }
}

// Garbage after a valid header: whatever the bytes, a definition of the header's size.
TEST_F(SpriteFileTest, GarbagePixelData) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> byte(0, 255), len(0, 300);
  for (int round = 0; round < 300; round++) {
    Bytes f = raw_file(10 + round % 50);
    store_le16(f.data() + 38, round % 2);  // raw and packed
    store_le16(f.data() + 16, static_cast<uint16_t>(1 + round % 40));
    f.resize(40 + 4 * (10 + round % 50));
    for (int k = len(rng); k > 0; k--) f.push_back(static_cast<uint8_t>(byte(rng)));
    SpriteDef def;
    const SpriteFileRead r = read_sprite(Exact(f).span(), def);
    ASSERT_NE(r.status, SpriteFileStatus::Refused);
    EXPECT_LE(r.consumed, static_cast<int64_t>(f.size()));
    EXPECT_EQ(def.picture_at(0).width(), 1 + round % 40);
  }
}

TEST_F(SpriteFileTest, DefinitionsTheFormatCannotHoldAreNotWritten) {
  Bytes out{1, 2};
  SpriteDef many;
  many.new_def(2049, 1);
  EXPECT_FALSE(write_sprite(many, out));
  SpriteDef wide;
  wide.new_def(1, 1);
  Picture p;
  p.new_blank(32769, 1);
  wide.set_picture(0, p);
  EXPECT_FALSE(write_sprite(wide, out));
  EXPECT_EQ(out, (Bytes{1, 2}));
  // Constants outside the file's ranges are written at their ends.
  SpriteDef slow = sample_def(1, 1, 2, 2);
  slow.set_delay(-40);
  slow.set_steps(5e6);
  ASSERT_TRUE(write_sprite(slow, out));
  SpriteDef back;
  ASSERT_EQ(read_sprite(out, back).status, SpriteFileStatus::Whole);
  EXPECT_EQ(back.delay(), 0);
  EXPECT_EQ(back.steps(), 1e6);
}

}  // namespace
}  // namespace mokel::media
