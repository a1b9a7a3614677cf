/*
 * Checks how an ImageReader answers for images that are whole, damaged or cut short. The tests
 * take the bytes that write_image gives for the shared sample image, patch directory words or
 * shorten the buffer, and compare what the reader reports. Damaged images also go through
 * decode_image, which has to refuse them with a fitting message, while the reader must stay usable
 * and give empty, clamped or default answers. Copies in ExactBytes let the sanitizer catch a read
 * past the end.
 */
#include "image/image_reader.h"

#include <gtest/gtest.h>

#include <functional>

#include "image/program_image.h"
#include "image_test_util.h"

namespace mokel {
namespace {

using test::entry_at;
using test::ExactBytes;
using test::set_word;

// Touches every part of the reader's API so that the sanitizer sees any read it makes.
void read_everything(const ImageReader& r) {
  // The sum is volatile so that the compiler cannot drop the reads feeding it as unused work.
  volatile int64_t sink = r.data_offset();
  // Runs one index beyond each end, so -1 and kSectionCount must be handled like the real
  // sections.
  for (int k = -1; k <= kSectionCount; ++k) {
    sink = sink + r.section_size(k) + r.section_count(k) + r.section_start(k) +
           r.section_in_bounds(k) + r.section_located(k);
    for (uint8_t b : r.section_bytes(k)) sink = sink + b;
  }
  for (int block : {kSecGlobal, kSecLocal, kSecProgram, kSecReal})
    for (int32_t i = -1; i <= r.item_count(block); ++i) sink = sink + r.item(block, i).func_code;
}

// One way to spoil the sample image. The two expectations are separate because an image can pass
// the header check and still be refused by decode_image.
struct Damage {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> damage;
  bool valid;             // what image_valid says
  const char* complaint;  // a part of decode_image's message
};

class DamagedImage : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedImage, ReaderStaysInsideAndDecodeSaysWhy) {
  std::vector<uint8_t> bytes = write_image(test::sample_image());
  GetParam().damage(bytes);
  // The copy is made after the damage, so its block ends exactly where the shortened image does.
  ExactBytes exact(bytes);
  ImageReader r(exact.data(), exact.size());
  EXPECT_EQ(r.valid(), GetParam().valid);
  // Runs even when valid() is false: the accessors must stay inside the buffer without that check.
  read_everything(r);
  ProgramImage out;
  std::string error;
  EXPECT_FALSE(decode_image(exact.span(), out, error));
  EXPECT_NE(error.find(GetParam().complaint), std::string::npos) << error;
}

void cut_to(std::vector<uint8_t>& b, size_t n) { b.resize(n); }

// Rows with false break the header or the 500-byte minimum; the others pass that check and fail in
// the directory or the sections. In a directory entry the count lies 4 bytes after the size. The
// sample has four reals, so a count of 5 leaves record 4, counted from 0, without bytes. It has
// three one-byte bools, so a count of 2 leaves 1 byte over.
const Damage kDamage[] = {
    {"Size499", [](auto& b) { cut_to(b, 499); }, false, "499 bytes"},
    {"Empty", [](auto& b) { b.clear(); }, false, "0 bytes"},
    {"WrongMagic", [](auto& b) { b[2] = 'X'; }, false, "does not start with \"MOK\""},
    {"WrongVersion", [](auto& b) { b[3] = 2; }, false, "version 2"},
    // 500 .. 527 bytes pass the size rule but hold only part of the directory.
    {"DirectoryCutShort", [](auto& b) { cut_to(b, 510); }, true, "directory is cut short"},
    {"DataOffsetInsideDirectory", [](auto& b) { set_word(b, 8, 100); }, true, "data offset 100"},
    {"SectionPastTheEnd", [](auto& b) { set_word(b, entry_at(kSecReal), 0x10000); }, true,
     "section REAL: size 65536 at offset"},
    {"LastSectionCutShort", [](auto& b) { cut_to(b, b.size() - 1); }, true,
     "section PALETTE: size 8 at offset"},
    {"NegativeSize", [](auto& b) { set_word(b, entry_at(kSecText), 0xFFFFFFFC); }, true,
     "section TEXT: size -4 is negative"},
    {"LaterSectionsUnplaced", [](auto& b) { set_word(b, entry_at(kSecText), 0xFFFFFFFC); }, true,
     "section BOOL and those after it cannot be located"},
    // Sixteen sizes of 2^31 - 1 overflow 32-bit sums.
    {"SizesOverflow",
     [](auto& b) {
       // This size is still positive as a signed word, so the negative-size check does not catch
       // it, and the first section is already too large.
       for (int k = 0; k < kSectionCount; ++k) set_word(b, entry_at(k), 0x7FFFFFFF);
     },
     true, "section IMPORT: size 2147483647"},
    {"NegativeCount", [](auto& b) { set_word(b, entry_at(kSecBool) + 4, 0xFFFFFFFF); }, true,
     "section BOOL: count -1 is negative"},
    {"CountAboveRecords", [](auto& b) { set_word(b, entry_at(kSecReal) + 4, 5); }, true,
     "section REAL: record 4 of 5 is cut short"},
    {"BytesLeftOver", [](auto& b) { set_word(b, entry_at(kSecBool) + 4, 2); }, true,
     "section BOOL: 1 byte left after the last record"},
};

INSTANTIATE_TEST_SUITE_P(Image, DamagedImage, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImageReader, SectionsFollowEachOtherWithEmptyOnesTakingNoRoom) {
  ProgramImage im = test::sample_image();
  im.reals.clear();
  std::vector<uint8_t> bytes = write_image(im);
  ImageReader r(bytes);
  EXPECT_EQ(r.section_start(0), kImageDataOffset);
  for (int k = 1; k < kSectionCount; ++k)
    EXPECT_EQ(r.section_start(k), r.section_start(k - 1) + r.section_size(k - 1)) << k;
  EXPECT_EQ(r.section_size(kSecReal), 0);
  EXPECT_EQ(r.section_start(kSecText), r.section_start(kSecReal));
  EXPECT_EQ(r.section_start(kSecPalette) + r.section_size(kSecPalette), r.size());
  for (int k = 0; k < kSectionCount; ++k) EXPECT_TRUE(r.section_in_bounds(k)) << k;
}

TEST(ImageReader, ItemsAreReadInPlaceAndOutOfRangeGivesTheDefault) {
  ProgramImage im = test::sample_image();
  std::vector<uint8_t> bytes = write_image(im);
  // An odd start: the records must not be read through an aligned pointer.
  std::vector<uint8_t> shifted(1, 0);
  shifted.insert(shifted.end(), bytes.begin(), bytes.end());
  ImageReader r(shifted.data() + 1, static_cast<int64_t>(bytes.size()));
  ASSERT_EQ(r.item_count(kSecGlobal), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(r.item(kSecGlobal, i), im.global[i]);
  EXPECT_EQ(r.item(kSecProgram, 1), im.program[1]);
  EXPECT_EQ(r.item(kSecGlobal, 3), ItemRecord{});
  EXPECT_EQ(r.item(kSecGlobal, -1), ItemRecord{});
  EXPECT_EQ(r.item_count(kSecReal), 0);  // not an item section
}

TEST(ImageReader, ItemCountIsLimitedToTheRecordsPresent) {
  std::vector<uint8_t> bytes = write_image(test::sample_image());
  set_word(bytes, entry_at(kSecGlobal) + 4, 1000);  // count claims more than the size holds
  EXPECT_EQ(ImageReader(bytes).item_count(kSecGlobal), 3);
  // A count below the number of records present is kept: the smaller limit wins.
  set_word(bytes, entry_at(kSecGlobal) + 4, 2);
  EXPECT_EQ(ImageReader(bytes).item_count(kSecGlobal), 2);
}

TEST(ImageReader, SectionRunningPastTheEndIsClampedAndLaterOnesAreUnplaced) {
  std::vector<uint8_t> bytes = write_image(test::sample_image());
  ImageReader before(bytes);
  // A start depends on the sizes before it, so this value still holds after the sound size is
  // changed.
  int64_t start = before.section_start(kSecSound);
  set_word(bytes, entry_at(kSecSound), 0x7FFFFFF0);
  ImageReader r(bytes);
  EXPECT_TRUE(r.section_located(kSecSound));
  EXPECT_FALSE(r.section_in_bounds(kSecSound));
  // The span points into the caller's buffer, which therefore has to outlive its use.
  EXPECT_EQ(r.section_bytes(kSecSound).data(), bytes.data() + start);
  EXPECT_EQ(static_cast<int64_t>(r.section_bytes(kSecSound).size()), r.size() - start);
  // Its start would be the sound start plus 0x7FFFFFF0, far past the end.
  EXPECT_FALSE(r.section_located(kSecMusic));
  EXPECT_TRUE(r.section_bytes(kSecMusic).empty());
  EXPECT_TRUE(r.section_in_bounds(kSecSprite));  // earlier sections are untouched
}

TEST(ImageReader, DirectoryCutShortReadsMissingEntriesAsZero) {
  std::vector<uint8_t> bytes = write_image(test::sample_image());
  // 500 is the smallest size image_valid accepts, and the full directory ends at 528, so its last
  // 28 bytes are missing.
  bytes.resize(500);
  ExactBytes exact(bytes);
  ImageReader r(exact.data(), exact.size());
  EXPECT_TRUE(image_valid(exact.data(), exact.size()));
  EXPECT_FALSE(r.directory_complete());
  EXPECT_EQ(r.section_size(kSecImport), ImageReader(write_image(test::sample_image())).section_size(kSecImport));
  EXPECT_EQ(r.section_size(kSecPalette), 0);  // entry 15 would end at 528
  EXPECT_EQ(r.section_count(kSecPalette), 0);
  EXPECT_FALSE(r.section_located(kSecPalette));
}

}  // namespace
}  // namespace mokel
