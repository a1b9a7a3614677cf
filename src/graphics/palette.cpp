/*
 * Converts between palette indexes and colour numbers through constant tables, which the compiler
 * computes from kStandardPalette, except for the colour lookup table linked in from the build. The
 * accessors hand out references to those constants. The one table that changes is the remap in
 * palette_state(): build_remap overwrites it and returns a reference to it, so one file's mapping
 * is lost as soon as the next is built.
 */
#include "graphics/palette.h"

#include <algorithm>

namespace mokel {

// Defined by the source file the build generates (colour_lookup_gen).
extern const uint8_t kColourLookupTable[kColourLookupSize];

namespace {

constexpr uint32_t colour_number(PaletteRgb c) {
  return static_cast<uint32_t>(c.r) | (static_cast<uint32_t>(c.g) << 8) |
         (static_cast<uint32_t>(c.b) << 16);
}

constexpr std::array<uint32_t, 256> make_colour_values() {
  std::array<uint32_t, 256> t{};
  for (int i = 1; i < kPaletteColours; i++) t[i] = colour_number(kStandardPalette[i]);
  return t;
}

constexpr std::array<uint8_t, 256> make_darkening() {
  std::array<uint8_t, 256> t{};
  // Covers index 0, black itself and the unused 223 .. 255, which the loop leaves alone.
  t.fill(kBlackIndex);
  for (int i = 1; i < kBlackIndex; i++) {
    // Within a colour group the shades follow the base colour; the last shade of a group (a
    // multiple of 6 below the greys) has nothing darker in its group and falls to black.
    const bool darkest_shade = i < kFirstGrey && i % 6 == 0;
    // Index 5 gives 6, but 6 ends its group and gives 222, as does 210. Grey 216 is also a
    // multiple of 6, yet it gives 217.
    t[i] = darkest_shade ? kBlackIndex : static_cast<uint8_t>(i + 1);
  }
  return t;
}

// Writes the low byte first by shifting, so the header bytes do not depend on the host's byte
// order.
constexpr void put16(std::array<uint8_t, kPaletteHeaderSize>& h, int at, uint32_t v) {
  h[at] = static_cast<uint8_t>(v);
  h[at + 1] = static_cast<uint8_t>(v >> 8);
}
constexpr void put32(std::array<uint8_t, kPaletteHeaderSize>& h, int at, uint32_t v) {
  put16(h, at, v & 0xFFFF);
  put16(h, at + 2, v >> 16);
}

constexpr std::array<uint8_t, kPaletteHeaderSize> make_bitmap_header() {
  std::array<uint8_t, kPaletteHeaderSize> h{};
  put32(h, 0, 40);               // header size
  put32(h, 4, 32);               // width
  put32(h, 8, 32);               // height
  put16(h, 12, 1);               // planes
  put16(h, 14, 8);               // bits per pixel
  put32(h, 32, kPaletteColours); // colours used; compression, sizes, resolutions stay 0
  for (int i = 0; i < kPaletteColours; i++) {
    h[40 + 4 * i] = kStandardPalette[i].b;
    h[41 + 4 * i] = kStandardPalette[i].g;
    h[42 + 4 * i] = kStandardPalette[i].r;
  }
  return h;
}

constexpr std::array<uint32_t, 256> kColourValues = make_colour_values();
constexpr std::array<uint8_t, 256> kDarkening = make_darkening();
constexpr std::array<uint8_t, kPaletteHeaderSize> kBitmapHeader = make_bitmap_header();

static_assert(kDarkening[6] == kBlackIndex && kDarkening[211] == 212 && kDarkening[0] == kBlackIndex);

}  // namespace

uint32_t colour_of(int32_t index) {
  return (index >= 0 && index < 256) ? kColourValues[index] : 0;
}

const std::array<uint32_t, 256>& colour_values() { return kColourValues; }

uint8_t index_of(uint32_t colour) { return kColourLookupTable[lookup_offset(colour)]; }

uint8_t index_of_rgb(uint8_t red, uint8_t green, uint8_t blue) {
  // Must keep the same layout as lookup_offset: (149, 34, 140) gives 35 * 4096 + 8 * 64 + 37 =
  // 143909.
  return kColourLookupTable[(blue >> 2) * 4096 + (green >> 2) * 64 + (red >> 2)];
}

std::span<const uint8_t, kColourLookupSize> colour_lookup_table() {
  return std::span<const uint8_t, kColourLookupSize>(kColourLookupTable, kColourLookupSize);
}

const std::array<uint8_t, kPaletteHeaderSize>& palette_bitmap_header() { return kBitmapHeader; }

const std::array<uint8_t, 256>& darkening_table() { return kDarkening; }

PaletteState& palette_state() {
  static PaletteState state = [] {
    PaletteState s;
    // A fresh remap is all zeros, which would map every pixel to transparent; reset makes it
    // black.
    s.reset();
    return s;
  }();
  return state;
}

const std::array<uint8_t, 256>& build_remap(std::span<const uint8_t> colour_table, int32_t count) {
  std::array<uint8_t, 256>& remap = palette_state().remap;
  remap.fill(kBlackIndex);
  const int64_t whole_entries = static_cast<int64_t>(colour_table.size() / 4);
  // A negative count gives no entries, and 10 bytes of table hold only 2 whole ones.
  const int64_t n = std::min<int64_t>({std::max<int32_t>(count, 0), 256, whole_entries});
  for (int64_t j = 0; j < n; j++) {
    const uint8_t* q = colour_table.data() + 4 * j;
    // The fourth byte must be 0 too; otherwise the entry is matched like an ordinary colour.
    const bool key = q[0] == kKeyRgb.b && q[1] == kKeyRgb.g && q[2] == kKeyRgb.r && q[3] == 0;
    remap[j] = key ? kTransparentIndex : index_of_rgb(q[2], q[1], q[0]);
  }
  return remap;
}

}  // namespace mokel
