// Pictures read from files (PNG, BMP) and mapped to the standard palette.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mokel::media {

// A picture mapped to the standard palette: index 0 for transparent pixels, bottom row first
// (the row order of every image in a program).
struct IndexedPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

// The largest picture a file may bring in (per side and in all).
inline constexpr int32_t kMaxPictureSide = 16384;
inline constexpr int64_t kMaxPicturePixels = 16 * 1024 * 1024;

// PNG or BMP, told apart by their signatures. PNG pixels whose alpha is below 128 and pixels
// of the key colour become transparent; every other colour becomes its nearest palette index.
// Fills `out` or returns false with a one-line reason; no size field is trusted.
bool read_picture(std::span<const uint8_t> bytes, IndexedPicture& out, std::string& error);

// The palette index of a file's colour: 0 (transparent) for the key colour.
uint8_t picture_colour(uint8_t r, uint8_t g, uint8_t b);

// True when w x h is a picture size a file may bring in; else false with the reason.
bool picture_size_ok(int64_t w, int64_t h, std::string& error);

}  // namespace mokel::media
