// Read access to a program image held in memory.
//
// The image comes from outside (a file, an executable section), so the reader trusts nothing:
// a directory cut short reads as zero sizes and counts, and a section whose place in the
// directory does not fit inside the bytes is reported by section_in_bounds() and handed out
// only as far as it lies inside the image (section_bytes). The reader never touches a byte
// outside [base, base + size).
//
// Layout rule: section k starts at data_offset + the sum of the sizes of sections 0 .. k-1, with
// no gaps. A section is in bounds when its directory entry is present, the data start is at or
// after the end of the directory (data_offset >= 528), no size up to and including its own is
// negative, and it ends inside the image. Sums are taken in 64 bits, so sixteen 32-bit sizes
// cannot overflow.
#pragma once

#include <cstdint>
#include <span>

#include "image/byte_cursor.h"
#include "image/image_format.h"

namespace mokel {

// True when the bytes can be a program image at all: at least 500 of them, starting "MOK", 1.
bool image_valid(const uint8_t* base, int64_t size);

class ImageReader {
 public:
  ImageReader() = default;
  ImageReader(const uint8_t* base, int64_t size);
  explicit ImageReader(std::span<const uint8_t> bytes)
      : ImageReader(bytes.data(), static_cast<int64_t>(bytes.size())) {}

  const uint8_t* base() const { return base_; }
  int64_t size() const { return size_; }
  bool valid() const { return image_valid(base_, size_); }
  // True when the header and all sixteen directory entries lie inside the image.
  bool directory_complete() const { return size_ >= kImageDataOffset; }
  // The header's data_offset word (0 when the header is cut short).
  int32_t data_offset() const;

  // The first two words of directory entry k, as stored; 0 when k is not 0 .. 15 or the
  // entry lies (partly) beyond the end of the image.
  int32_t section_size(int k) const;
  int32_t section_count(int k) const;
  // Offset of section k from the start of the image: data_offset + sizes of 0 .. k-1.
  // May lie outside the image in a damaged one; check section_in_bounds.
  int64_t section_start(int k) const;
  // True when section k's start is meaningful: its entry is present, data_offset >= 528, no
  // earlier size is negative, and the start is not past the end of the image.
  bool section_located(int k) const;
  // Located, its own size not negative, and it ends inside the image.
  bool section_in_bounds(int k) const;
  // The part of section k that lies inside the image: all of it when in bounds; for a section
  // that runs past the end, the bytes up to the end; empty when its start is not sound
  // (an earlier negative size, a data_offset inside the directory, a start past the end).
  std::span<const uint8_t> section_bytes(int k) const;
  ByteCursor section_cursor(int k) const { return ByteCursor(section_bytes(k)); }

  // Item sections (GLOBAL, LOCAL, PROGRAM): the number of whole records that are both counted
  // by the directory and present in section_bytes; 0 for any other block.
  int32_t item_count(int block) const;
  // The i-th record of an item section, or a default record (flags 0, func code 0, all
  // references -1) when i is not below item_count(block).
  ItemRecord item(int block, int32_t i) const;

 private:
  bool entry_present(int k) const;

  const uint8_t* base_ = nullptr;
  int64_t size_ = 0;
};

inline bool is_item_section(int k) { return k == kSecGlobal || k == kSecLocal || k == kSecProgram; }

}  // namespace mokel
