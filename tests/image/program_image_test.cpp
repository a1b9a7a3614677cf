/*
 * Checks that a ProgramImage survives write_image followed by decode_image, and that the bytes in
 * between have a fixed layout. Several tests encode test::sample_image() and then decode it again
 * or read words straight from the buffer, at offsets found through entry_at or ImageReader. The
 * damage tests overwrite one word of a good image, so a complaint can be traced to that word.
 * decode_image reports through both its bool result and the error string, and a failed decode
 * still fills in sections that were not damaged.
 */
#include "image/program_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "image/image_reader.h"
#include "image_test_util.h"

namespace mokel {
namespace {

using test::entry_at;
using test::set_word;
using test::word;

TEST(ProgramImage, WriteThenDecodeGivesTheSameImage) {
  ProgramImage im = test::sample_image();
  std::vector<uint8_t> bytes = write_image(im);
  ProgramImage back;
  std::string error;
  // This has to be an ASSERT: the checks below index back.reals, which may be too short after a
  // failed decode.
  ASSERT_TRUE(decode_image(bytes, back, error)) << error;
  EXPECT_EQ(error, "");
  // The sample holds -0.0 in reals[1] and a NaN in reals[2]. A plain comparison of doubles would
  // call the NaN unequal to itself and would miss a lost minus sign, so equality of images has to
  // be stricter than that.
  EXPECT_TRUE(back == im);
  EXPECT_TRUE(std::isnan(back.reals[2]));
  EXPECT_TRUE(std::signbit(back.reals[1]));
  EXPECT_EQ(write_image(back), bytes);
}

TEST(ProgramImage, EmptyImageIsOnlyHeaderAndDirectory) {
  std::vector<uint8_t> bytes = write_image(ProgramImage{});
  EXPECT_EQ(bytes.size(), size_t{kImageDataOffset});
  EXPECT_TRUE(image_valid(bytes.data(), static_cast<int64_t>(bytes.size())));
  ProgramImage back;
  std::string error;
  EXPECT_TRUE(decode_image(bytes, back, error)) << error;
  EXPECT_TRUE(back == ProgramImage{});
}

TEST(ProgramImage, HeaderAndDirectoryAreWhatTheRuntimeReads) {
  ProgramImage im = test::sample_image();
  std::vector<uint8_t> b = write_image(im);
  EXPECT_EQ(std::memcmp(b.data(), "MOK\x01", 4), 0);
  EXPECT_EQ(word(b, 4), 0);
  EXPECT_EQ(word(b, 8), 528);
  EXPECT_EQ(word(b, 12), 16);
  // Sections lie back to back after the directory, so the data offset plus all the section sizes
  // must come to exactly the buffer's size.
  int64_t total = kImageDataOffset;
  for (int k = 0; k < kSectionCount; ++k) {
    const uint8_t* e = b.data() + entry_at(k);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e + 8), 8), kSectionNames[k]);
    bool packed = k == kSecPicture || k == kSecBackgrnd || k == kSecSprite;
    EXPECT_EQ(word(b, entry_at(k) + 16), packed ? 1 : 0) << k;
    for (int r = 20; r < 32; ++r) EXPECT_EQ(e[r], 0) << k;
    total += word(b, entry_at(k));
  }
  EXPECT_EQ(total, static_cast<int64_t>(b.size()));
  // Fixed-size records: the size follows from the count.
  EXPECT_EQ(word(b, entry_at(kSecGlobal)), 32 * 3);
  EXPECT_EQ(word(b, entry_at(kSecGlobal) + 4), 3);
  EXPECT_EQ(word(b, entry_at(kSecReal)), 8 * 4);
  EXPECT_EQ(word(b, entry_at(kSecBool)), 3);
  EXPECT_EQ(word(b, entry_at(kSecPalette)), 4 * 2);
  EXPECT_EQ(word(b, entry_at(kSecClass) + 4), 2);  // raw sections keep their own count
}

TEST(ProgramImage, RecordsAreLaidOutFieldByField) {
  ProgramImage im;
  im.texts = {u"\u0161a"};
  im.sounds = {{11025, 1, 2, 8, {0x80, 0x7F}}};
  im.sprites = {SpriteRecord{}};
  im.sprites[0].pictures = {{0xAB}};
  std::vector<uint8_t> b = write_image(im);
  ImageReader r(b);
  const uint8_t* text = b.data() + r.section_start(kSecText);
  // The length counts UTF-16 units, not bytes: 2 units make a record of 4 + 2 * 2 = 8 bytes.
  // U+0161 is stored low byte first, as 0x61 0x01.
  EXPECT_EQ(std::vector<uint8_t>(text, text + 8), (std::vector<uint8_t>{2, 0, 0, 0, 0x61, 0x01, 'a', 0}));
  const uint8_t* snd = b.data() + r.section_start(kSecSound);
  // 11025 is 0x2B11, hence the bytes 0x11 0x2B 0 0. The fields before the samples take 4 + 4 + 2 +
  // 1 + 1 = 12 bytes, and the two samples bring the record to 14.
  EXPECT_EQ(std::vector<uint8_t>(snd, snd + 14),
            (std::vector<uint8_t>{2, 0, 0, 0, 0x11, 0x2B, 0, 0, 1, 0, 2, 8, 0x80, 0x7F}));
  const uint8_t* sp = b.data() + r.section_start(kSecSprite);
  double steps;
  // Copied out because a double inside a byte buffer need not be aligned for a direct read.
  std::memcpy(&steps, sp + 24, 8);
  EXPECT_EQ(word(b, r.section_start(kSecSprite) + 16), 55);
  EXPECT_EQ(word(b, r.section_start(kSecSprite) + 20), 1000);
  EXPECT_EQ(steps, 8.0);
  EXPECT_EQ(word(b, r.section_start(kSecSprite) + 32), 1);
  EXPECT_EQ(sp[36], 0xAB);
  EXPECT_EQ(r.section_size(kSecSprite), 37);
}

// A map always carries width x height cells and a sprite phases x directions pictures, so
// that the image the tools write can be walked record by record.
TEST(ProgramImage, WriterKeepsRecordLengthsConsistentWithTheirHeaders) {
  ProgramImage im;
  // The first map needs 2 x 2 = 4 cells but has one, so three default cells are added. The second
  // needs 0 x 5 = 0, so its only cell is dropped.
  im.maps = {{2, 2, {{3, 4}}}, {0, 5, {{1, 1}}}};
  SpriteRecord sp;
  sp.phases = 2;
  sp.directions = 1;
  // 2 phases x 1 direction allow two pictures, so the third is not written.
  sp.pictures = {{1, 2}, {3}, {4}};
  im.sprites = {sp};
  ProgramImage back;
  std::string error;
  ASSERT_TRUE(decode_image(write_image(im), back, error)) << error;
  EXPECT_EQ(back.maps[0].cells, (std::vector<MapCell>{{3, 4}, {}, {}, {}}));
  EXPECT_TRUE(back.maps[1].cells.empty());
  EXPECT_EQ(back.sprites[0].pictures, (std::vector<std::vector<uint8_t>>{{1, 2}, {3}}));
}

TEST(ProgramImage, EqualityLooksAtEveryPart) {
  const ProgramImage base = test::sample_image();
  // Each change is applied to a fresh copy of the base, so one difference alone must make the
  // images unequal; the index printed on failure tells which.
  std::function<void(ProgramImage&)> changes[] = {
      [](ProgramImage& m) { m.reals[0] = 2.5; },
      [](ProgramImage& m) { m.reals[1] = 0.0; },  // +0 and -0 are different images
      [](ProgramImage& m) { m.sprites[0].steps = 0.5; },
      [](ProgramImage& m) { m.sprites[0].pictures[3].push_back(0); },
      [](ProgramImage& m) { m.program[1].name_index = 3; },
      [](ProgramImage& m) { m.class_section.count = 3; },
      [](ProgramImage& m) { m.maps[0].cells[1].param = 0; },
      [](ProgramImage& m) { m.sounds[0].bits = 8; },
      [](ProgramImage& m) { m.palette.pop_back(); },
  };
  EXPECT_TRUE(base == test::sample_image());
  for (size_t i = 0; i < std::size(changes); ++i) {
    ProgramImage changed = base;
    changes[i](changed);
    EXPECT_FALSE(changed == base) << i;
  }
}

// Damage inside one record: the decoder stops that section and names the record.
struct RecordDamage {
  const char* name;
  int section;
  int64_t offset;  // within the section's data
  uint32_t value;
  const char* complaint;
};

// Offsets point at a length or dimension word. In TextTooLong, offset 4 is already the length of
// record 1, because record 0 is an empty text made of its 4-byte length alone. Values with the top
// bit set read as negative 32-bit numbers.
const RecordDamage kRecordDamage[] = {
    {"TextNegativeLength", kSecText, 0, 0xFFFFFFFF, "section TEXT: record 0 of 3"},
    {"TextTooLong", kSecText, 4, 1000, "section TEXT: record 1 of 3 is cut short"},
    {"IconTooLong", kSecPicture, 0, 0x7FFFFFFF, "section PICTURE: record 0 of 2"},
    {"MapHuge", kSecMap, 0, 0x7FFFFFFF, "section MAP: record 0 of 1"},
    {"SpriteHuge", kSecSprite, 4, 0x7FFFFFFF, "section SPRITE: record 0 of 1"},
    {"SoundNegative", kSecSound, 0, 0x80000000, "section SOUND: record 0 of 1"},
    {"MusicTooLong", kSecMusic, 0, 5, "section MUSIC: record 0 of 1"},
};

class DamagedRecord : public ::testing::TestWithParam<RecordDamage> {};

TEST_P(DamagedRecord, IsReportedAndTheRestStillDecodes) {
  const RecordDamage& d = GetParam();
  ProgramImage im = test::sample_image();
  std::vector<uint8_t> bytes = write_image(im);
  // The section start is looked up while the image is still intact; only then is the word
  // overwritten.
  set_word(bytes, ImageReader(bytes).section_start(d.section) + d.offset, d.value);
  test::ExactBytes exact(bytes);
  ProgramImage back;
  std::string error;
  EXPECT_FALSE(decode_image(exact.span(), back, error));
  EXPECT_NE(error.find(d.complaint), std::string::npos) << error;
  EXPECT_EQ(back.palette, im.palette);  // sections after the damaged one are still read
  EXPECT_EQ(back.global, im.global);
}

INSTANTIATE_TEST_SUITE_P(Image, DamagedRecord, ::testing::ValuesIn(kRecordDamage),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramImage, PaddingAfterTheLastSectionIsAllowed) {
  ProgramImage im = test::sample_image();
  std::vector<uint8_t> bytes = write_image(im);
  // The directory gives the section sizes, so 300 extra zero bytes belong to no section and leave
  // the decoded image equal.
  bytes.resize(bytes.size() + 300, 0);
  ProgramImage back;
  std::string error;
  EXPECT_TRUE(decode_image(bytes, back, error)) << error;
  EXPECT_TRUE(back == im);
}

}  // namespace
}  // namespace mokel
