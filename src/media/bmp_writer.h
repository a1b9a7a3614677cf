// Pictures written as .BMP files, as the picture_file command writes them: 8 bits a pixel,
// run-length encoded (RLE8), with the 223 colours of the standard palette as the colour table,
// so every pixel is stored as its own palette index (the transparent index 0 as entry 0, the
// key colour).
//
//   0  "BM", file size 946 + L, two reserved words 0, pixel offset 946
//   14 the 40-byte info header: width, height, 1 plane, 8 bits, compression 1, image size L,
//      resolutions 0, 223 colours used, 223 important
//   54 the colour table: 223 entries blue, green, red, 0
//   946 L bytes of run-length data: each row on its own, bottom row first, ended by an end of
//      line (0, 0), the last row too; then the end of the bitmap (0, 1)
//
// Within a row, a run of equal pixels is written as (count, index), a stretch of at least 3
// pixels without such runs in absolute mode as (0, count, the indexes, a 0 when count is odd);
// no run is longer than 255 pixels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace mokel::media {

inline constexpr int kBmpWrittenHead = 14 + 40 + 4 * 223;

// The .BMP byte image of a width x height picture whose pixels are bottom row first.
std::vector<uint8_t> write_bmp(int32_t width, int32_t height, std::span<const uint8_t> pixels);

// The RLE8 data of one row, without its end of line, appended to out.
void encode_rle8_row(std::span<const uint8_t> row, std::vector<uint8_t>& out);

}  // namespace mokel::media
