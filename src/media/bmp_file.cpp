// BMP pictures: uncompressed, with bit-field masks, or run-length encoded (RLE8, RLE4). Every
// offset the headers give is checked against the file.
#include "media/bmp_file.h"

#include <algorithm>

#include "graphics/palette.h"
#include "media/media_bytes.h"

namespace mokel::media {

namespace {

constexpr uint32_t kRle8 = 1, kRle4 = 2, kBitFields = 3;

struct BmpHeader {
  int64_t width = 0, height = 0;  // height negative: rows stored top-down
  uint32_t bits = 0, compression = 0, colours_used = 0;
  uint32_t image_size = 0;  // bytes of pixel data the header announces; 0 when not given
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  size_t palette_at = 0;
  int palette_entry = 4;  // bytes per colour table entry (3 for the old core header)
};

bool parse_bmp_header(std::span<const uint8_t> b, BmpHeader& h, std::string& error) {
  if (b.size() < 26) {
    error = "bad BMP file: the headers are cut short";
    return false;
  }
  uint32_t info = le32(b, 14);
  if (info == 12) {
    h.width = le16(b, 18);
    h.height = le16(b, 20);
    h.bits = le16(b, 24);
    h.palette_entry = 3;
  } else if (info >= 40 && info <= 1024) {
    if (14 + static_cast<size_t>(info) > b.size()) {
      error = "bad BMP file: the info header runs past the end of the file";
      return false;
    }
    h.width = static_cast<int32_t>(le32(b, 18));
    h.height = static_cast<int32_t>(le32(b, 22));
    h.bits = le16(b, 28);
    h.compression = le32(b, 30);
    h.image_size = le32(b, 34);
    h.colours_used = le32(b, 46);
    if (info >= 52) {
      for (int i = 0; i < 3; ++i) h.masks[i] = le32(b, 54 + 4 * i);
      if (info >= 56) h.masks[3] = le32(b, 66);
    } else if (h.compression == kBitFields && 14 + 40 + 12 <= b.size()) {
      for (int i = 0; i < 3; ++i) h.masks[i] = le32(b, 54 + 4 * i);
    }
  } else {
    error = "bad BMP file: unknown info header size " + std::to_string(info);
    return false;
  }
  h.palette_at = 14 + info + (info == 40 && h.compression == kBitFields ? 12 : 0);
  const bool masks = h.compression == kBitFields && (h.bits == 16 || h.bits == 32);
  const bool runs = (h.compression == kRle8 && h.bits == 8) || (h.compression == kRle4 && h.bits == 4);
  if (h.compression == kRle8 || h.compression == kRle4) {
    if (!runs) {
      error = "bad BMP file: run-length compression " + std::to_string(h.compression) + " needs " +
              (h.compression == kRle8 ? "8" : "4") + " bits per pixel, not " + std::to_string(h.bits);
      return false;
    }
    if (h.height < 0) {  // the runs are defined bottom-up only
      error = "bad BMP file: a run-length BMP cannot be stored top-down";
      return false;
    }
  } else if (h.compression != 0 && !masks) {
    error = "compressed BMP files are not supported (compression " + std::to_string(h.compression) + ")";
    return false;
  }
  if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32) {
    error = "BMP files of " + std::to_string(h.bits) + " bits per pixel are not supported";
    return false;
  }
  if (h.compression == 0) {  // BI_RGB ignores any masks the header carries
    bool five = h.bits == 16;
    h.masks[0] = five ? 0x7C00 : 0xFF0000;
    h.masks[1] = five ? 0x03E0 : 0x00FF00;
    h.masks[2] = five ? 0x001F : 0x0000FF;
    h.masks[3] = 0;
  }
  return true;
}

// The value of one mask's field scaled to 0 .. 255.
uint8_t mask_channel(uint32_t v, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  // 64-bit: a mask wider than 24 bits would overflow the product.
  uint64_t field = (v & mask) >> shift;
  uint64_t max = mask >> shift;
  return static_cast<uint8_t>((field * 255 + max / 2) / max);
}

// One colour-table index per pixel from run-length data (RLE8 or RLE4), bottom row first.
// The data are followed as far as they are whole: a run cut short by the end of the data gives
// the pixels it still holds; pixels no run reaches (skipped by a delta or an early end of line,
// or after the data end) stay 0, and pixels a run puts beyond the end of a row are dropped.
// Every step consumes at least two bytes, so the work is bounded by the data's length.
void decode_runs(std::span<const uint8_t> d, uint32_t bits, int64_t width, int64_t rows, std::vector<uint8_t>& px) {
  px.assign(static_cast<size_t>(width * rows), 0);
  int64_t x = 0, y = 0;
  auto put = [&](uint8_t v) {
    if (x < width) px[static_cast<size_t>(y * width + x)] = v;
    ++x;
  };
  // Pixel k of a run whose bytes are `v`: one per byte, or two per byte, high nibble first.
  auto pixel = [bits](uint8_t v, int k) { return bits == 8 ? v : static_cast<uint8_t>(k % 2 ? v & 15 : v >> 4); };
  size_t at = 0;
  while (y < rows && d.size() - at >= 2) {
    const uint8_t count = d[at], value = d[at + 1];
    at += 2;
    if (count > 0) {  // an encoded run: `count` pixels of one byte
      for (int k = 0; k < count; ++k) put(pixel(value, k));
    } else if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta: move right and up
      if (d.size() - at < 2) break;
      x += d[at];
      y += d[at + 1];
      at += 2;
    } else {  // an absolute run of `value` pixels, padded to a whole 16-bit word
      const size_t need = bits == 8 ? value : (value + 1u) / 2;
      const size_t have = std::min(need, d.size() - at);
      for (int k = 0; k < value; ++k) {
        const size_t byte = bits == 8 ? static_cast<size_t>(k) : static_cast<size_t>(k) / 2;
        if (byte >= have) break;
        put(pixel(d[at + byte], k));
      }
      at += std::min(need + (need & 1), d.size() - at);
    }
  }
}

// The picture of a run-length BMP: the data run from the pixel offset for as many bytes as the
// header announces, or to the end of the file when it gives no size (or more than there is).
bool read_runs(std::span<const uint8_t> b, const BmpHeader& h, const uint8_t (&remap)[256], IndexedPicture& out,
               std::string& error) {
  const uint32_t offset = le32(b, 10);
  if (offset > b.size()) {
    error = "bad BMP file: the pixel data start past the end of the file";
    return false;
  }
  size_t length = b.size() - offset;
  if (h.image_size != 0 && h.image_size < length) length = h.image_size;
  out.width = static_cast<int32_t>(h.width);
  out.height = static_cast<int32_t>(h.height);
  decode_runs(b.subspan(offset, length), h.bits, h.width, h.height, out.pixels);
  for (uint8_t& p : out.pixels) p = remap[p];
  return true;
}

}  // namespace

void decode_bmp_runs(std::span<const uint8_t> data, uint32_t bits, int64_t width, int64_t rows,
                     std::vector<uint8_t>& indexes) {
  decode_runs(data, bits, width, rows, indexes);
}

bool read_bmp(std::span<const uint8_t> b, IndexedPicture& out, std::string& error) {
  BmpHeader h;
  if (!parse_bmp_header(b, h, error)) return false;
  int64_t rows = h.height < 0 ? -h.height : h.height;
  if (!picture_size_ok(h.width, rows, error)) return false;
  uint8_t remap[256];
  if (h.bits <= 8) {
    uint32_t count = h.colours_used ? h.colours_used : 1u << h.bits;
    if (count > 256) count = 256;
    for (uint32_t j = 0; j < 256; ++j) {
      size_t at = h.palette_at + static_cast<size_t>(j) * h.palette_entry;
      remap[j] = j < count && at + 3 <= b.size() ? picture_colour(b[at + 2], b[at + 1], b[at]) : kBlackIndex;
    }
    if (h.palette_at + static_cast<size_t>(count) * h.palette_entry > b.size()) {
      error = "bad BMP file: the colour table runs past the end of the file";
      return false;
    }
  }
  if (h.compression == kRle8 || h.compression == kRle4) return read_runs(b, h, remap, out, error);
  uint32_t offset = le32(b, 10);
  uint64_t stride = ((static_cast<uint64_t>(h.width) * h.bits + 31) / 32) * 4;
  if (offset > b.size() || stride * rows > b.size() - offset) {
    error = "bad BMP file: the pixel data runs past the end of the file (" +
            std::to_string(offset + stride * rows) + " bytes needed, " + std::to_string(b.size()) +
            " present)";
    return false;
  }
  out.width = static_cast<int32_t>(h.width);
  out.height = static_cast<int32_t>(rows);
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
  for (int64_t r = 0; r < rows; ++r) {
    // Row r of the file; stored bottom-up unless the height is negative.
    int64_t y = h.height < 0 ? rows - 1 - r : r;
    const uint8_t* src = b.data() + offset + r * stride;
    uint8_t* dst = out.pixels.data() + y * out.width;
    for (int64_t x = 0; x < h.width; ++x) {
      if (h.bits <= 8) {
        uint64_t bit = x * h.bits;
        uint32_t v = (src[bit / 8] >> (8 - h.bits - bit % 8)) & ((1u << h.bits) - 1);
        dst[x] = remap[v];
      } else if (h.bits == 24) {
        const uint8_t* p = src + x * 3;
        dst[x] = picture_colour(p[2], p[1], p[0]);
      } else {
        uint32_t v = h.bits == 16 ? le16(std::span(src + x * 2, 2), 0) : le32(std::span(src + x * 4, 4), 0);
        bool clear = h.masks[3] != 0 && mask_channel(v, h.masks[3]) < 128;
        dst[x] = clear ? 0
                       : picture_colour(mask_channel(v, h.masks[0]), mask_channel(v, h.masks[1]),
                                    mask_channel(v, h.masks[2]));
      }
    }
  }
  return true;
}

}  // namespace mokel::media
