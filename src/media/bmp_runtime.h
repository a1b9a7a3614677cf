// Bitmaps as the picture_file function reads them at run time: a .BMP file of 1, 4, 8, 16, 24
// or 32 bits (uncompressed, bottom-up or top-down; run-length encoded as RLE8 at 8 bits and
// RLE4 at 4 bits, bottom-up) into a picture of the standard palette.
//
// 1- and 4-bit pixels go through the colour mapping table built from the file's colour table
// (build_remap: the key colour gives 0, entries past the table's count black). Pixels of 8 bits
// and more take their colour (8 bits: the colour table entry, an index past the table's count
// taking entry 0; 16 bits: 5-5-5 with blue lowest; 24 and 32 bits: blue, green, red), the key
// colour giving 0 (not at 16 bits), and every other colour is diffused into the palette through
// the colour lookup table, bottom row first: the error row carries each pixel's difference to
// the chosen colour, and a pixel's colour is corrected by 5/8 of the sum of the errors of the
// pixel before it in its row and of the two above it. Key-coloured pixels neither take nor
// leave an error.
//
// The extent of a bitmap is its file size field (the info header and what follows must be 30
// to 20000000 bytes). The colour table follows the info header; the pixels start at the file
// header's pixel offset when that lies after the colour table and inside the file, else right
// after the table. A file that ends early is read as far as it goes, missing bytes taken as 0;
// so a file cut inside its info header fails the header's checks (a width or planes of 0).
// Refused: a header outside these rules, other compressions (bit fields among them), a
// run-length bitmap stored top-down, and pictures of more than kMaxPicturePixels pixels (a few
// header bytes must not make a program allocate gigabytes).
#pragma once

#include <cstdint>
#include <span>

#include "media/picture_file.h"

namespace mokel::media {

inline constexpr int kBmpFileHeadSize = 14;
inline constexpr int64_t kBmpMinInfoBytes = 30;
inline constexpr int64_t kBmpMaxInfoBytes = 20000000;
inline constexpr int32_t kBmpMaxSide = 32768;

// The bytes the bitmap whose 14-byte file header starts `head` takes in all (the file header
// included), or 0 when `head` is not such a header.
int64_t bmp_extent(std::span<const uint8_t> head);

// Reads the bitmap at the start of `file` (which may end early or go on past the bitmap) into
// `out`, bottom row first. False, with `out` unchanged, when the bitmap is refused.
bool read_bmp_picture(std::span<const uint8_t> file, IndexedPicture& out);

}  // namespace mokel::media
