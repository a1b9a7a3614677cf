/*
 * Turns the bytes of a bitmap into palette indexes, working from the bottom row up. The bitmap's
 * length comes from its file header; the bytes after that header are wrapped in a view that gives
 * 0 beyond its end, and the info header is checked into one description of sizes and offsets. The
 * converter then writes row after row from that view and description. Rows must be converted in
 * order from 0, because the diffusion errors left by one row correct the colours of the next.
 */
#include "media/bmp_runtime.h"

#include <algorithm>
#include <vector>

#include "graphics/palette.h"
#include "media/bmp_file.h"
#include "media/media_bytes.h"

namespace mokel::media {
namespace {

constexpr uint32_t kPlain = 0, kRle8 = 1, kRle4 = 2;
constexpr int64_t kMinInfoHeader = 40;
constexpr int64_t kMaxInfoHeader = 1024;

// The bytes after the file header, those past the end of the file read as 0.
class Padded {
 public:
  explicit Padded(std::span<const uint8_t> b) : b_(b) {}
  uint8_t at(int64_t i) const { return i >= 0 && static_cast<uint64_t>(i) < b_.size() ? b_[size_t(i)] : 0; }
  uint32_t u16(int64_t i) const { return at(i) | (at(i + 1) << 8); }
  uint32_t u32(int64_t i) const { return u16(i) | (u16(i + 2) << 16); }
  // A start past the end gives an empty span, so run-length decoding finds no runs there and
  // leaves every index 0.
  std::span<const uint8_t> from(int64_t i) const {
    return i >= 0 && static_cast<uint64_t>(i) < b_.size() ? b_.subspan(size_t(i)) : std::span<const uint8_t>();
  }

 private:
  std::span<const uint8_t> b_;
};

struct BmpInfo {
  int64_t width = 0, rows = 0;
  bool top_down = false;
  uint32_t bits = 0, compression = 0;
  int64_t colours = 0;     // K: entries of the colour table
  // Both offsets count from the end of the 14-byte file header: file offset 54 is 40 here.
  int64_t table_at = 0;    // offsets in the info buffer
  int64_t pixels_at = 0;
  int64_t stride = 0;      // bytes of a stored row
};

bool parse_info(const Padded& in, uint32_t pixel_offset, int64_t info_bytes, BmpInfo& h) {
  const int64_t header = in.u32(0);
  if (header < kMinInfoHeader || header > kMaxInfoHeader || header > info_bytes) return false;
  const int64_t width = static_cast<int32_t>(in.u32(4));
  const int64_t height = static_cast<int32_t>(in.u32(8));
  h.bits = in.u16(14);
  h.compression = in.u32(16);
  h.top_down = height < 0;
  h.width = width;
  // The height is already widened to 64 bits, so negating even the lowest 32-bit value cannot
  // overflow.
  h.rows = height < 0 ? -height : height;
  if (h.width < 1 || h.width > kBmpMaxSide || h.rows < 1 || h.rows > kBmpMaxSide) return false;
  if (h.width * h.rows > kMaxPicturePixels) return false;
  if (in.u16(12) != 1) return false;
  if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32) return false;
  const bool runs = (h.compression == kRle8 && h.bits == 8) || (h.compression == kRle4 && h.bits == 4);
  if (h.compression != kPlain && !runs) return false;
  if (runs && h.top_down) return false;  // run-length data are defined bottom-up only
  const uint32_t used = in.u32(32);
  h.colours = h.bits > 8 ? 0 : used > 0 ? int64_t{used} : int64_t{1} << h.bits;
  h.table_at = header;
  const int64_t table_end = h.table_at + 4 * h.colours;
  const int64_t offset = int64_t{pixel_offset} - kBmpFileHeadSize;
  // With 256 colours and a 40-byte header the table ends at 40 + 1024 = 1064. A file offset of
  // 1078 becomes 1064 and is taken if the bitmap reaches past it; 54 becomes 40, inside the table,
  // and gives way to 1064.
  h.pixels_at = offset >= table_end && offset < info_bytes ? offset : table_end;
  // Stored rows fill whole 4-byte words: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
  // words, 12 bytes.
  h.stride = (h.width * h.bits + 31) / 32 * 4;
  return true;
}

// The colour of a pixel of 8 bits or more as (blue, green, red), and whether it is the key colour.
struct Rgb {
  int32_t b, g, r;
  bool key;
};

// Diffuses the colours of one row into the palette (see the header).
class Diffusion {
 public:
  explicit Diffusion(int64_t width) : err_(static_cast<size_t>(3 * (width + 2)), 0) {}
  // Only the position goes back; the errors must stay, since the new row is corrected by them.
  void start_row() { j_ = 1; }
  uint8_t pixel(const Rgb& c) {
    // The position does not move here, so slots count the row's pixels other than key-coloured
    // ones.
    if (c.key) return 0;
    int32_t* before = &err_[3 * (j_ - 1)];
    int32_t* here = before + 3;
    // One buffer serves two rows: the slot before was already rewritten in this row, while this
    // slot and the one after still hold what earlier rows left.
    const int32_t* after = here + 3;
    const int32_t in[3] = {c.b, c.g, c.r};
    int32_t fixed[3];
    // Errors of 8, 0 and 8 on an input of 100 give 100 - 16 * 5 / 8 = 90. The clamp keeps the
    // result within a byte for the lookup.
    for (int k = 0; k < 3; k++) fixed[k] = std::clamp((in[k] - (before[k] + here[k] + after[k]) * 5 / 8), 0, 255);
    const uint8_t index = index_of_rgb(static_cast<uint8_t>(fixed[2]), static_cast<uint8_t>(fixed[1]),
                                       static_cast<uint8_t>(fixed[0]));
    const uint32_t chosen = colour_of(index);
    const int32_t got[3] = {int32_t((chosen >> 16) & 255), int32_t((chosen >> 8) & 255), int32_t(chosen & 255)};
    // The error is taken against the input, not the corrected value: input 100, corrected to 90
    // and matched by 96, leaves -4.
    for (int k = 0; k < 3; k++) here[k] = got[k] - in[k];
    ++j_;
    return index;
  }

 private:
  std::vector<int32_t> err_;  // three channels per column, with a zero column on each side
  size_t j_ = 1;
};

// Spreads 0 .. 31 over the full byte range: 31 gives 248 + 7 = 255, 16 gives 128 + 4 = 132.
uint32_t five_to_eight(uint32_t v) { return v * 8 + v / 4; }

// The stored value of pixel x of a row of colour indexes (1, 4 or 8 bits).
uint32_t index_at(const Padded& in, int64_t row_at, int64_t x, uint32_t bits) {
  // The leftmost pixel sits in the highest bits: at 4 bits, x = 3 starts at bit 12, so byte 1 is
  // shifted by 0 and its low nibble taken.
  const int64_t bit = x * bits;
  return (in.at(row_at + bit / 8) >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

// Holds references to the view and the description, so both must outlive it.
class Converter {
 public:
  Converter(const Padded& in, const BmpInfo& h) : in_(in), h_(h), diffusion_(h.width) {
    if (h.bits <= 8) {
      std::vector<uint8_t> table(static_cast<size_t>(4 * std::min<int64_t>(h.colours, 256)));
      for (size_t i = 0; i < table.size(); i++) table[i] = in.at(h.table_at + int64_t(i));
      remap_ = build_remap(table, static_cast<int32_t>(std::min<int64_t>(h.colours, 256)));
    }
    // Encoded rows have no fixed length, so a row cannot be found by its stride; all of them are
    // decoded once, up front.
    if (h.compression != kPlain) decode_bmp_runs(in.from(h.pixels_at), h.bits, h.width, h.rows, runs_);
  }

  // Row y of the picture (0 the bottom row) into out.
  void row(int64_t y, uint8_t* out) {
    // In a top-down file of 4 rows, picture row 0 is stored row 3.
    const int64_t r = h_.top_down ? h_.rows - 1 - y : y;
    const int64_t row_at = h_.pixels_at + r * h_.stride;
    diffusion_.start_row();
    for (int64_t x = 0; x < h_.width; x++) {
      if (h_.bits <= 4) {
        out[x] = remap_[stored_index(row_at, r, x)];
        continue;
      }
      out[x] = diffusion_.pixel(colour(row_at, r, x));
    }
  }

 private:
  uint32_t stored_index(int64_t row_at, int64_t r, int64_t x) const {
    if (h_.compression != kPlain) return runs_[static_cast<size_t>(r * h_.width + x)];
    return index_at(in_, row_at, x, h_.bits);
  }

  Rgb colour(int64_t row_at, int64_t r, int64_t x) const {
    int32_t b, g, red;
    switch (h_.bits) {
      case 8: {
        int64_t index = stored_index(row_at, r, x);
        if (index >= h_.colours) index = 0;
        const int64_t at = h_.table_at + 4 * index;
        b = in_.at(at), g = in_.at(at + 1), red = in_.at(at + 2);
        break;
      }
      case 16: {
        const uint32_t v = in_.u16(row_at + 2 * x);
        return {int32_t(five_to_eight(v & 31)), int32_t(five_to_eight((v >> 5) & 31)),
                int32_t(five_to_eight((v >> 10) & 31)), false};
      }
      default: {
        const int64_t at = row_at + x * (h_.bits / 8);
        b = in_.at(at), g = in_.at(at + 1), red = in_.at(at + 2);
      }
    }
    const bool key = red == kKeyRgb.r && g == kKeyRgb.g && b == kKeyRgb.b;
    return {b, g, red, key};
  }

  const Padded& in_;
  const BmpInfo& h_;
  Diffusion diffusion_;
  std::array<uint8_t, 256> remap_{};
  std::vector<uint8_t> runs_;
};

}  // namespace

// Gives 0 for a size field of 43, which leaves 29 bytes after the file header; 44 leaves 30 and
// passes. The length test comes first so that the bytes read after it exist.
int64_t bmp_extent(std::span<const uint8_t> head) {
  if (head.size() < kBmpFileHeadSize || head[0] != 'B' || head[1] != 'M') return 0;
  const int64_t info_bytes = int64_t{le32(head, 2)} - kBmpFileHeadSize;
  if (info_bytes < kBmpMinInfoBytes || info_bytes > kBmpMaxInfoBytes) return 0;
  return kBmpFileHeadSize + info_bytes;
}

bool read_bmp_picture(std::span<const uint8_t> file, IndexedPicture& out) {
  const int64_t extent = bmp_extent(file);
  if (extent == 0) return false;
  const std::span<const uint8_t> rest = file.subspan(kBmpFileHeadSize);
  // Cut at the extent, so data following the bitmap in the span cannot be read as its pixels.
  const Padded in(rest.first(std::min<size_t>(rest.size(), size_t(extent - kBmpFileHeadSize))));
  BmpInfo h;
  if (!parse_info(in, le32(file, 10), extent - kBmpFileHeadSize, h)) return false;
  // Built apart and moved over at the end, so a refusal leaves the caller's picture alone.
  IndexedPicture p;
  p.width = static_cast<int32_t>(h.width);
  p.height = static_cast<int32_t>(h.rows);
  p.pixels.resize(static_cast<size_t>(h.width * h.rows));
  Converter convert(in, h);
  for (int64_t y = 0; y < h.rows; y++) convert.row(y, p.pixels.data() + y * h.width);
  out = std::move(p);
  return true;
}

}  // namespace mokel::media
