// The colours of the standard palette as compile-time data.
//
// This header depends on nothing but the standard library, because the build-time generator of
// the colour lookup table includes it too: the palette has exactly one definition.
#pragma once

#include <array>
#include <cstdint>

namespace mokel {

struct PaletteRgb {
  uint8_t r = 0, g = 0, b = 0;
  constexpr bool operator==(const PaletteRgb&) const = default;
};

inline constexpr int kPaletteColours = 223;   // indexes 0 .. 222
inline constexpr int kColourGroups = 35;      // base colour and five darker shades each
inline constexpr int kFirstGrey = 211;        // white; the greys run down to black at 222
inline constexpr uint8_t kTransparentIndex = 0;
inline constexpr uint8_t kWhiteIndex = 211;
inline constexpr uint8_t kBlackIndex = 222;

// The transparent key colour: palette slot 0 and the colour transparent pixels have in files.
inline constexpr PaletteRgb kKeyRgb{149, 34, 140};

inline constexpr PaletteRgb kBaseColours[kColourGroups] = {
    {255, 0, 0},     {255, 72, 72},   {255, 116, 116}, {255, 166, 158}, {255, 220, 210},
    {255, 114, 0},   {255, 198, 150}, {255, 182, 0},   {255, 192, 96},  {255, 255, 0},
    {255, 255, 128}, {255, 255, 192}, {178, 255, 0},   {0, 255, 0},     {128, 255, 128},
    {192, 255, 192}, {0, 255, 146},   {138, 255, 222}, {0, 255, 255},   {0, 186, 255},
    {124, 222, 255}, {0, 128, 255},   {0, 0, 255},     {72, 80, 255},   {128, 144, 255},
    {154, 192, 255}, {210, 238, 255}, {114, 0, 255},   {174, 0, 255},   {198, 162, 255},
    {255, 0, 255},   {255, 128, 255}, {255, 0, 138},   {255, 128, 192}, {255, 186, 210},
};

// The five darker shades of a group multiply each channel by these 256ths.
inline constexpr int kShadeFactors[5] = {216, 176, 132, 88, 44};

constexpr std::array<PaletteRgb, kPaletteColours> make_standard_palette() {
  std::array<PaletteRgb, kPaletteColours> p{};
  p[0] = kKeyRgb;
  for (int k = 0; k < kColourGroups; k++) {
    const PaletteRgb base = kBaseColours[k];
    p[1 + 6 * k] = base;
    for (int s = 0; s < 5; s++) {
      const int m = kShadeFactors[s];
      p[2 + 6 * k + s] = PaletteRgb{static_cast<uint8_t>(base.r * m / 256),
                                    static_cast<uint8_t>(base.g * m / 256),
                                    static_cast<uint8_t>(base.b * m / 256)};
    }
  }
  // Twelve greys from white to black in equal steps of 255/11.
  for (int i = 0; i < 12; i++) {
    const auto v = static_cast<uint8_t>((2805 - 255 * i) / 11);
    p[kFirstGrey + i] = PaletteRgb{v, v, v};
  }
  return p;
}

inline constexpr std::array<PaletteRgb, kPaletteColours> kStandardPalette = make_standard_palette();

// The colour lookup table has one entry per 6-bit red, green and blue: 64 x 64 x 64.
inline constexpr int kColourLookupSize = 64 * 64 * 64;

// A 6-bit channel widened to 8 bits the way the lookup table's entries are defined.
constexpr int expand_channel(int v6) { return (v6 << 2) | (v6 >> 4); }

}  // namespace mokel
