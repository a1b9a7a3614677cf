// Reading back the indexed PNG files a headless run writes, as they are stored: no
// transformations, so the pixel bytes are palette indexes.
#pragma once

#include <png.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace mokel::test {

struct PngFile {
  bool ok = false;  // false: missing, unreadable, or rows that are not one byte a pixel
  uint32_t width = 0, height = 0;
  int color_type = -1, bit_depth = 0;
  std::vector<png_color> palette;
  std::vector<uint8_t> pixels;  // top row first

  uint8_t at(uint32_t x, uint32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

PngFile read_png(const std::filesystem::path& path);

}  // namespace mokel::test
