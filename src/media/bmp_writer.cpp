/*
 * Builds a whole bitmap file in memory, compressing each row separately. Space for the headers and
 * colour table is reserved first, the encoded rows are appended behind it, and the header fields
 * are filled in last, because two of them depend on the length of the encoded data.
 */
#include "media/bmp_writer.h"

#include <algorithm>
#include <cstring>

#include "graphics/palette.h"

namespace mokel::media {
namespace {

constexpr size_t kMaxRun = 255;
// After a 0 byte, the values 0, 1 and 2 mean end of line, end of bitmap and delta, so they cannot
// be pixel counts.
constexpr size_t kMinAbsolute = 3;  // absolute mode needs at least 3 pixels

// Overwrites bytes already in the buffer, low byte first; it does not grow it.
void put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  put16(out, at, v & 0xFFFF);
  put16(out, at + 2, v >> 16);
}

// Equal pixels from `at` on, at most kMaxRun.
size_t run_at(std::span<const uint8_t> row, size_t at) {
  // `at` must lie inside the row; the result is then at least 1, so callers always advance.
  size_t k = at + 1;
  while (k < row.size() && k - at < kMaxRun && row[k] == row[at]) ++k;
  return k - at;
}

}  // namespace

// The row 5 5 5 7 8 8 9 becomes 3 5, then 0 4 7 8 8 9: the pair of 8s is too short to break the
// stretch. A run of 300 equal pixels becomes 255 and 45.
void encode_rle8_row(std::span<const uint8_t> row, std::vector<uint8_t>& out) {
  size_t i = 0;
  while (i < row.size()) {
    const size_t run = run_at(row, i);
    if (run >= kMinAbsolute) {
      out.push_back(static_cast<uint8_t>(run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    // A stretch up to the next run worth encoding.
    size_t j = i;
    while (j < row.size() && j - i < kMaxRun && run_at(row, j) < kMinAbsolute) ++j;
    if (j - i >= kMinAbsolute) {
      out.push_back(0);
      out.push_back(static_cast<uint8_t>(j - i));
      out.insert(out.end(), row.begin() + static_cast<ptrdiff_t>(i), row.begin() + static_cast<ptrdiff_t>(j));
      if ((j - i) % 2 != 0) out.push_back(0);  // absolute runs end on a 16-bit boundary
      i = j;
      continue;
    }
    while (i < j) {  // one or two pixels: encoded runs
      const size_t n = std::min(run_at(row, i), j - i);
      out.push_back(static_cast<uint8_t>(n));
      out.push_back(row[i]);
      i += n;
    }
  }
}

std::vector<uint8_t> write_bmp(int32_t width, int32_t height, std::span<const uint8_t> pixels) {
  std::vector<uint8_t> out(kBmpWrittenHead, 0);
  const size_t w = static_cast<size_t>(std::max(width, 0));
  const size_t h = static_cast<size_t>(std::max(height, 0));
  // Stops at the first row the pixels do not fill: with width 4 and 10 pixels, rows 0 and 1 are
  // written.
  for (size_t y = 0; y < h && (y + 1) * w <= pixels.size(); y++) {
    encode_rle8_row(pixels.subspan(y * w, w), out);
    out.push_back(0);  // end of line
    out.push_back(0);
  }
  out.push_back(0);  // end of bitmap
  out.push_back(1);
  const uint32_t data = static_cast<uint32_t>(out.size() - kBmpWrittenHead);
  out[0] = 'B';
  out[1] = 'M';
  put32(out, 2, kBmpWrittenHead + data);
  put32(out, 10, kBmpWrittenHead);
  put32(out, 14, 40);
  put32(out, 18, static_cast<uint32_t>(width));
  put32(out, 22, static_cast<uint32_t>(height));
  put16(out, 26, 1);
  put16(out, 28, 8);
  put32(out, 30, 1);
  put32(out, 34, data);
  put32(out, 46, 223);
  put32(out, 50, 223);
  // The source must hold its 223 four-byte entries from byte 40 on; the 892 bytes copied end
  // exactly where the run-length data begin.
  std::memcpy(out.data() + 54, palette_bitmap_header().data() + 40, 4 * 223);
  return out;
}

}  // namespace mokel::media
