// The standard palette and the colour tables built from it.
//
// Every image of the runtime is 8-bit pixels indexing the one fixed palette of 223 colours
// (palette_data.h); index 0 is transparent. A colour number is 0x00BBGGRR, red in the low byte.
// All tables except the colour mapping table are fixed and built at compile time (the colour
// lookup table by a generator program during the build), so nothing here costs start-up time.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "graphics/palette_data.h"

namespace mokel {

// The key colour as a colour number (red 149, green 34, blue 140).
inline constexpr uint32_t kKeyColour = 0x008C2295;

// The colour number of palette index i for 1 <= i <= 222; 0 for index 0 and for any other index,
// so the transparent index reads as black, not as the key colour.
uint32_t colour_of(int32_t index);

// The colour value table: 256 colour numbers as colour_of gives them.
const std::array<uint32_t, 256>& colour_values();

// Offset of a colour number's entry in the colour lookup table.
constexpr int32_t lookup_offset(uint32_t colour) {
  return static_cast<int32_t>(((colour >> 18) & 63) * 4096 + ((colour >> 10) & 63) * 64 +
                              ((colour >> 2) & 63));
}

// The palette index 1 .. 222 nearest to a colour; never 0 (the transparent index).
uint8_t index_of(uint32_t colour);
uint8_t index_of_rgb(uint8_t red, uint8_t green, uint8_t blue);

// The whole colour lookup table (kColourLookupSize bytes).
std::span<const uint8_t, kColourLookupSize> colour_lookup_table();

// The palette's bitmap header: a 40-byte BITMAPINFOHEADER for a 32x32 8-bit image using 223
// colours, then 256 RGBQUAD slots (blue, green, red, 0), slots 223 .. 255 zero.
inline constexpr int kPaletteHeaderSize = 1064;
const std::array<uint8_t, kPaletteHeaderSize>& palette_bitmap_header();

// The darkening table: the index one shade darker than i. The darkest shade of a colour group,
// black, the transparent index and the unused indexes give black; the greys step down one grey.
const std::array<uint8_t, 256>& darkening_table();
inline uint8_t darker_index(uint8_t index) { return darkening_table()[index]; }

// The colour mapping table for an image file with a colour table of its own. Rebuilt by
// build_remap each time such a file is read.
struct PaletteState {
  std::array<uint8_t, 256> remap{};
  void reset() { remap.fill(kBlackIndex); }
};
PaletteState& palette_state();

// Fills the colour mapping table from a file's colour table: RGBQUAD entries (blue, green, red,
// reserved), `count` of them (the file's colours-used field, or 2 to the power of its bit count
// when that is 0). Entry j < min(count, 256) becomes 0 when the entry's four bytes are the key
// colour's slot (140, 34, 149, 0), else the nearest palette index; every other entry is black.
// Only whole entries inside `colour_table` are read; entries it does not hold are black too.
const std::array<uint8_t, 256>& build_remap(std::span<const uint8_t> colour_table, int32_t count);

}  // namespace mokel
