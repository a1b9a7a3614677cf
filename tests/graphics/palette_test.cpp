#include "graphics/palette.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace mokel {
namespace {

uint32_t rgb(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }

TEST(StandardPalette, GroupsShadesAndGreys) {
  EXPECT_EQ(kStandardPalette[0], (PaletteRgb{149, 34, 140}));
  // Group 0 (pure red) and its five shades, channel x 216/256, 176/256, ... rounded down.
  const PaletteRgb red_group[6] = {{255, 0, 0}, {215, 0, 0}, {175, 0, 0},
                                   {131, 0, 0}, {87, 0, 0},  {43, 0, 0}};
  for (int s = 0; s < 6; s++) EXPECT_EQ(kStandardPalette[1 + s], red_group[s]) << s;
  // Group 34, the last one: (255, 186, 210) at 205, darkest shade at 210.
  EXPECT_EQ(kStandardPalette[205], (PaletteRgb{255, 186, 210}));
  EXPECT_EQ(kStandardPalette[210], (PaletteRgb{43, 31, 36}));
  EXPECT_EQ(kStandardPalette[133], (PaletteRgb{0, 0, 255}));
  const int greys[12] = {255, 231, 208, 185, 162, 139, 115, 92, 69, 46, 23, 0};
  for (int i = 0; i < 12; i++) {
    const auto v = uint8_t(greys[i]);
    EXPECT_EQ(kStandardPalette[211 + i], (PaletteRgb{v, v, v})) << 211 + i;
  }
}

TEST(ColourOf, ReadsTheColourValueTable) {
  struct Case { int32_t index; uint32_t colour; };
  const Case cases[] = {
      {0, 0},           // the transparent index reads as black, not as the key colour
      {1, 0x0000FF},    {133, 0xFF0000}, {79, 0x00FF00}, {211, 0xFFFFFF}, {222, 0},
      {223, 0},         {255, 0},        {-1, 0},        {256, 0},        {1000000, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(colour_of(c.index), c.colour) << c.index;
}

// The rule the lookup table is built by, written out directly: the nearest of colours 1 .. 222
// by the sum of absolute channel differences, the lowest index on ties.
uint8_t nearest_by_rule(int r, int g, int b) {
  int best = -1, best_distance = 1 << 30;
  for (int p = 1; p < kPaletteColours; p++) {
    const PaletteRgb& c = kStandardPalette[p];
    const int d = std::abs(r - c.r) + std::abs(g - c.g) + std::abs(b - c.b);
    if (d < best_distance) {
      best_distance = d;
      best = p;
    }
  }
  return uint8_t(best);
}

TEST(ColourLookup, EveryEntryFollowsTheNearestColourRule) {
  const auto table = colour_lookup_table();
  int mismatches = 0;
  for (int i = 0; i < kColourLookupSize; i++) {
    const int r = expand_channel(i & 63), g = expand_channel((i >> 6) & 63),
              b = expand_channel(i >> 12);
    if (table[i] != nearest_by_rule(r, g, b) && ++mismatches <= 5) {
      ADD_FAILURE() << "entry " << i << " holds " << int(table[i]) << ", rule gives "
                    << int(nearest_by_rule(r, g, b));
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(ColourLookup, KnownColoursAndChannelOrder) {
  struct Case { uint32_t colour; uint8_t index; };
  const Case cases[] = {
      {0x00FF0000, 133},  // pure blue
      {0x000000FF, 1},    // pure red
      {0x0000FF00, 79},   // pure green
      {0x00FFFFFF, 211},  // white
      {0x00000000, 222},  // black
      {kKeyColour, 184},  // the key colour is never mapped to the transparent index
      {0xFF0000FF, 1},    // the byte above blue is ignored
  };
  for (const Case& c : cases) EXPECT_EQ(index_of(c.colour), c.index) << std::hex << c.colour;
  EXPECT_EQ(index_of_rgb(0, 0, 255), 133);
  EXPECT_EQ(lookup_offset(rgb(4, 8, 12)), 3 * 4096 + 2 * 64 + 1);
}

TEST(ColourLookup, PaletteColoursMapToThemselvesAndNothingToZero) {
  for (int i = 1; i < kPaletteColours; i++) EXPECT_EQ(index_of(colour_of(i)), i) << i;
  for (uint8_t v : colour_lookup_table()) ASSERT_NE(v, 0);
}

TEST(Darkening, OneShadeDarker) {
  struct Case { int index; int darker; };
  const Case cases[] = {
      {1, 2},     {5, 6},     {6, 222},   {7, 8},     {12, 222},  {205, 206}, {210, 222},
      {211, 212}, {216, 217}, {221, 222}, {222, 222}, {0, 222},   {223, 222}, {255, 222},
  };
  for (const Case& c : cases) EXPECT_EQ(darker_index(uint8_t(c.index)), c.darker) << c.index;
}

TEST(PaletteBitmapHeader, InfoHeaderAndColourSlots) {
  const auto& h = palette_bitmap_header();
  auto u32 = [&](int at) { return h[at] | h[at + 1] << 8 | h[at + 2] << 16 | uint32_t(h[at + 3]) << 24; };
  auto u16 = [&](int at) { return h[at] | h[at + 1] << 8; };
  EXPECT_EQ(u32(0), 40u);
  EXPECT_EQ(u32(4), 32u);
  EXPECT_EQ(u32(8), 32u);
  EXPECT_EQ(u16(12), 1);
  EXPECT_EQ(u16(14), 8);
  EXPECT_EQ(u32(16), 0u);  // BI_RGB
  EXPECT_EQ(u32(20), 0u);
  EXPECT_EQ(u32(32), 223u);
  EXPECT_EQ(u32(36), 0u);
  EXPECT_EQ(u32(40), 0x0095228Cu);          // slot 0: blue 140, green 34, red 149, 0
  EXPECT_EQ(u32(40 + 4 * 1), 0x00FF0000u);  // red: blue 0, green 0, red 255
  EXPECT_EQ(u32(40 + 4 * 133), 0x000000FFu);
  for (int slot = 223; slot < 256; slot++) EXPECT_EQ(u32(40 + 4 * slot), 0u) << slot;
}

// A file colour table of RGBQUAD entries (blue, green, red, reserved).
std::vector<uint8_t> quads(std::initializer_list<std::array<uint8_t, 4>> entries) {
  std::vector<uint8_t> out;
  for (const auto& e : entries) out.insert(out.end(), e.begin(), e.end());
  return out;
}

TEST(BuildRemap, MapsFileColoursAndFillsTheRestWithBlack) {
  std::vector<uint8_t> table = quads({{140, 34, 149, 0},    // key colour -> transparent
                                      {140, 34, 149, 1},    // not the key: reserved byte differs
                                      {255, 0, 0, 0},       // blue
                                      {0, 0, 255, 0},       // red
                                      {255, 255, 255, 0}}); // white
  table.resize(16 * 4, 0);  // a 16-colour file: the rest of its entries are black
  const auto& remap = build_remap(table, 16);
  EXPECT_EQ(&remap, &palette_state().remap);
  EXPECT_EQ(remap[0], 0);
  EXPECT_EQ(remap[1], 184);
  EXPECT_EQ(remap[2], 133);
  EXPECT_EQ(remap[3], 1);
  EXPECT_EQ(remap[4], 211);
  for (int j = 5; j < 16; j++) EXPECT_EQ(remap[j], 222) << j;
  for (int j = 16; j < 256; j++) ASSERT_EQ(remap[j], 222) << j;
}

TEST(BuildRemap, CountsAndShortTables) {
  const std::vector<uint8_t> table = quads({{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}});
  struct Case { size_t bytes; int32_t count; int mapped; };
  const Case cases[] = {
      {12, 3, 3},    // the whole table
      {12, 2, 2},    // count below the table's size
      {12, 0, 0},    // no colours
      {12, -5, 0},   // a negative count maps nothing
      {11, 3, 2},    // a cut-off last entry is not read
      {12, 300, 3},  // a count beyond the table reads only what is there
  };
  const uint8_t expected[3] = {1, 79, 133};
  for (const Case& c : cases) {
    build_remap(std::span(table.data(), c.bytes), c.count);
    const auto& remap = palette_state().remap;
    for (int j = 0; j < 256; j++) {
      ASSERT_EQ(remap[j], j < c.mapped ? expected[j] : 222) << "bytes " << c.bytes << " count "
                                                            << c.count << " entry " << j;
    }
  }
}

}  // namespace
}  // namespace mokel
