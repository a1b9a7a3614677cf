// Windows BMP pictures.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "media/picture_file.h"

namespace mokel::media {

// BMP of 1, 4, 8, 16, 24 or 32 bits, with the core (12-byte) or any later info header:
// uncompressed (bottom-up or top-down; 16 and 32 bits also with bit-field masks), or
// run-length encoded (RLE8 at 8 bits, RLE4 at 4 bits, bottom-up). Run-length data are read as
// far as they are whole: pixels that a delta skips or that damaged or missing data do not reach
// take colour 0 of the file's table, as a standard decoder leaves them.
bool read_bmp(std::span<const uint8_t> bytes, IndexedPicture& out, std::string& error);

// The colour-table index of every pixel of width x rows run-length data (RLE8 at 8 bits,
// RLE4 at 4 bits), bottom row first, decoded as far as the data are whole: pixels that no run
// reaches are 0, pixels a run puts past the end of its row are dropped.
void decode_bmp_runs(std::span<const uint8_t> data, uint32_t bits, int64_t width, int64_t rows,
                     std::vector<uint8_t>& indexes);

}  // namespace mokel::media
