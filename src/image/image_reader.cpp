/*
 * Turns the directory's stored sizes into section positions and bounded views of the image bytes.
 * Nothing is cached: each call reads the directory again through the borrowed base pointer.
 * section_located checks the entries that section_start sums, section_bytes relies on that check,
 * and item_count and item read through section_bytes. Sizes, counts and starts come back as stored
 * or summed, so they may be negative or too large.
 */
#include "image/image_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace mokel {

namespace {

constexpr uint8_t kMagic[4] = {'M', 'O', 'K', 1};

int32_t word_at(const uint8_t* base, int64_t offset) {
  return static_cast<int32_t>(load_le32(base + offset));
}

int64_t entry_offset(int k) { return kImageHeaderSize + int64_t{k} * kSectionEntrySize; }

}  // namespace

bool image_valid(const uint8_t* base, int64_t size) {
  return base != nullptr && size >= kMinImageSize && std::memcmp(base, kMagic, 4) == 0;
}

ImageReader::ImageReader(const uint8_t* base, int64_t size)
    : base_(base), size_(base && size > 0 ? size : 0) {}

int32_t ImageReader::data_offset() const { return size_ >= 12 ? word_at(base_, 8) : 0; }

// A 500-byte image passes image_valid, yet entry 15 spans bytes 496 to 527, so it counts as
// absent.
bool ImageReader::entry_present(int k) const {
  return k >= 0 && k < kSectionCount && entry_offset(k) + kSectionEntrySize <= size_;
}

int32_t ImageReader::section_size(int k) const {
  return entry_present(k) ? word_at(base_, entry_offset(k)) : 0;
}

int32_t ImageReader::section_count(int k) const {
  return entry_present(k) ? word_at(base_, entry_offset(k) + 4) : 0;
}

int64_t ImageReader::section_start(int k) const {
  int64_t start = data_offset();
  for (int j = 0; j < k && j < kSectionCount; ++j) start += section_size(j);
  return start;
}

// The start of section k means something only when everything before it was sound.
bool ImageReader::section_located(int k) const {
  // Entry k being present implies all earlier ones are, so no size summed below is a substituted
  // zero.
  if (!entry_present(k) || data_offset() < kImageDataOffset) return false;
  for (int j = 0; j < k; ++j)
    if (section_size(j) < 0) return false;
  return section_start(k) <= size_;
}

bool ImageReader::section_in_bounds(int k) const {
  return section_located(k) && section_size(k) >= 0 && section_start(k) + section_size(k) <= size_;
}

std::span<const uint8_t> ImageReader::section_bytes(int k) const {
  if (!section_located(k) || section_size(k) < 0) return {};
  int64_t start = section_start(k);
  // With start 900, size 200 and a 1000-byte image, end is 1000 and the view holds 100 bytes.
  int64_t end = std::min<int64_t>(start + section_size(k), size_);
  return {base_ + start, static_cast<size_t>(end - start)};
}

int32_t ImageReader::item_count(int block) const {
  if (!is_item_section(block)) return 0;
  int64_t present = static_cast<int64_t>(section_bytes(block).size()) / kItemRecordSize;
  // A negative count gives 0; a count of 10 over 100 bytes gives 3.
  return static_cast<int32_t>(std::clamp<int64_t>(section_count(block), 0, present));
}

ItemRecord ImageReader::item(int block, int32_t i) const {
  ItemRecord r;
  if (i < 0 || i >= item_count(block)) return r;
  // Copied because a record's address need not be aligned for int32_t.
  std::memcpy(&r, section_bytes(block).data() + int64_t{i} * kItemRecordSize, kItemRecordSize);
  if constexpr (std::endian::native == std::endian::big) {
    for (int32_t* f : {&r.flags, &r.ref_block, &r.ref_index, &r.data_block, &r.data_index,
                       &r.icon_index, &r.name_index, &r.func_code})
      *f = static_cast<int32_t>(load_le32(reinterpret_cast<const uint8_t*>(f)));
  }
  return r;
}

}  // namespace mokel
