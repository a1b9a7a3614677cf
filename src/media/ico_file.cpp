#include "media/ico_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/palette.h"
#include "media/media_bytes.h"
#include "media/picture_file.h"

namespace mokel::media {

int64_t SpanSource::read_at(int64_t at, uint8_t* out, int64_t n) {
  if (at < 0 || n <= 0 || static_cast<uint64_t>(at) >= bytes_.size()) return 0;
  const int64_t got = std::min<int64_t>(n, static_cast<int64_t>(bytes_.size()) - at);
  std::memcpy(out, bytes_.data() + at, static_cast<size_t>(got));
  return got;
}

namespace {

constexpr int kIcoHeadSize = 6;
constexpr int kIcoEntrySize = 16;
constexpr int kImageHeaderSize = 40;

struct IcoEntry {
  uint8_t width = 0, height = 0, colours = 0;
  uint32_t bytes = 0, offset = 0;
};

// n bytes at `at`, those the file does not have as 0; how many the file had.
int64_t read_padded(ByteSource& src, int64_t at, std::vector<uint8_t>& out, size_t n) {
  out.assign(n, 0);
  const int64_t got = src.read_at(at, out.data(), static_cast<int64_t>(n));
  return std::clamp<int64_t>(got, 0, static_cast<int64_t>(n));
}

// The entry of the given size to read: the last of 256 colours, else the first of 16; -1 if none.
int choose(const std::vector<IcoEntry>& entries, uint8_t size) {
  int chosen = -1;
  for (size_t i = 0; i < entries.size(); i++) {
    const IcoEntry& e = entries[i];
    if (e.width != size || e.height != size) continue;
    if (e.colours == 0 || (e.colours == 16 && chosen < 0)) chosen = static_cast<int>(i);
  }
  return chosen;
}

// How the chosen image's pixels are stored.
struct ImageForm {
  int size = 32;     // 32 or 16 pixels a side
  int bits = 8;      // 4 or 8 (colour indexes), 24 or 32 (true colour)
  int colours = 0;   // entries of the colour table (0 for true colour)
  int64_t plane_bytes() const { return int64_t{size} * size * bits / 8; }
  int64_t mask_bytes() const { return size == 32 ? int64_t{size} * size / 8 : 0; }
};

// The palette index of pixel k of the colour plane.
uint8_t plane_pixel(const ImageForm& f, const uint8_t* plane, int k, const std::array<uint8_t, 256>& remap) {
  switch (f.bits) {
    case 4: return remap[k % 2 ? plane[k / 2] & 15 : plane[k / 2] >> 4];
    case 8: return remap[plane[k]];
    case 24: return picture_colour(plane[3 * k + 2], plane[3 * k + 1], plane[3 * k]);
    default: {
      const uint8_t* p = plane + 4 * k;
      return p[3] < 128 ? 0 : picture_colour(p[2], p[1], p[0]);
    }
  }
}

void convert(const ImageForm& f, const uint8_t* plane, const uint8_t* mask, const std::array<uint8_t, 256>& remap,
             std::array<uint8_t, kIcoIconPixels>& pixels) {
  const int scale = 32 / f.size;
  for (int y = 0; y < 32; y++) {
    for (int x = 0; x < 32; x++) {
      const int k = (y / scale) * f.size + x / scale;
      uint8_t v = plane_pixel(f, plane, k, remap);
      if (mask != nullptr && (mask[k / 8] & (0x80 >> (k % 8))) != 0) v = 0;
      pixels[static_cast<size_t>(y * 32 + x)] = v;
    }
  }
}

}  // namespace

IcoRead read_ico(ByteSource& src, std::array<uint8_t, kIcoIconPixels>& pixels) {
  std::vector<uint8_t> head;
  if (read_padded(src, 0, head, kIcoHeadSize) < kIcoHeadSize) return {};
  const uint32_t count = le16(head, 4);
  if (le16(head, 0) != 0 || le16(head, 2) != 1 || count == 0 || count > 255) return {};

  std::vector<uint8_t> dir;
  read_padded(src, kIcoHeadSize, dir, count * kIcoEntrySize);  // entries not there stay 0: unusable
  std::vector<IcoEntry> entries(count);
  int64_t end = 0;
  for (uint32_t i = 0; i < count; i++) {
    const size_t at = i * kIcoEntrySize;
    IcoEntry& e = entries[i];
    e.width = dir[at];
    e.height = dir[at + 1];
    e.colours = dir[at + 2];
    e.bytes = le32(dir, at + 8);
    e.offset = le32(dir, at + 12);
    end = std::max(end, int64_t{e.offset} + e.bytes);
  }
  int chosen = choose(entries, 32);
  if (chosen < 0) chosen = choose(entries, 16);
  if (chosen < 0) return {};
  const IcoEntry& e = entries[static_cast<size_t>(chosen)];

  std::vector<uint8_t> info;
  const int64_t image_at = e.offset;
  if (read_padded(src, image_at, info, kImageHeaderSize) < kImageHeaderSize) return {};
  static const uint8_t kPng[4] = {0x89, 'P', 'N', 'G'};
  if (std::memcmp(info.data(), kPng, 4) == 0) return {};
  ImageForm f;
  f.size = e.width;
  f.colours = e.colours == 16 ? 16 : 256;
  f.bits = e.colours == 16 ? 4 : 8;
  const uint32_t header_bits = le16(info, 14);
  if (e.colours == 0 && (header_bits == 24 || header_bits == 32)) {
    f.bits = static_cast<int>(header_bits);
    f.colours = 0;
  }

  // The colour table, the colour plane and the mask follow the header, as far as the file goes.
  std::vector<uint8_t> body;
  const int64_t table_bytes = 4 * int64_t{f.colours};
  read_padded(src, image_at + kImageHeaderSize, body,
              static_cast<size_t>(table_bytes + f.plane_bytes() + f.mask_bytes()));
  std::array<uint8_t, 256> remap{};
  if (f.colours > 0) remap = build_remap(std::span(body.data(), static_cast<size_t>(table_bytes)), f.colours);
  const uint8_t* plane = body.data() + table_bytes;
  const uint8_t* mask = f.mask_bytes() > 0 ? plane + f.plane_bytes() : nullptr;
  convert(f, plane, mask, remap, pixels);
  return {true, end};
}

}  // namespace mokel::media
