#include "platform/desktop/window_icon.h"

#include <cstdlib>

namespace mokel::platform::desktop {
namespace {

constexpr int kSide = 32, kHeaders = 6 + 16 + 40, kColours = 256 * 4, kPixels = kSide * kSide;

void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

// A blue tile with a yellow M: colour 1 the tile, 2 the letter; 0 outside (transparent).
uint8_t pixel(int x, int y) {  // y from the top
  const bool corner = (x < 3 || x > 28) && (y < 3 || y > 28);
  if (x < 1 || x > 30 || y < 1 || y > 30 || corner) return 0;
  const bool stem = (x >= 7 && x <= 10) || (x >= 21 && x <= 24);
  const bool diagonal = y >= 8 && y <= 18 && (std::abs(x - (y - 8) / 2 - 10) <= 1 || std::abs(x + (y - 8) / 2 - 21) <= 1);
  return y >= 7 && y <= 25 && (stem || diagonal) ? 2 : 1;
}

}  // namespace

std::vector<uint8_t> window_icon_ico() {
  std::vector<uint8_t> b(kWindowIcoSize, 0);
  put16(b, 2, 1);                                 // an icon file
  put16(b, 4, 1);                                 // of one image
  b[6] = kSide, b[7] = kSide;                     // 32 x 32, 256 colours
  put16(b, 10, 1);                                // planes
  put16(b, 12, 8);                                // bits per pixel
  put32(b, 14, kWindowIcoSize - 22);              // bytes of the image
  put32(b, 18, 22);                               // where it starts
  put32(b, 22, 40);                               // BITMAPINFOHEADER
  put32(b, 26, kSide);
  put32(b, 30, 2 * kSide);                        // colour plane and mask
  put16(b, 34, 1);
  put16(b, 36, 8);
  put32(b, 42, kPixels + kSide * 4);
  const uint8_t colours[3][3] = {{0, 0, 0}, {160, 64, 16}, {0, 208, 255}};  // blue, green, red
  for (int i = 0; i < 3; i++)
    for (int c = 0; c < 3; c++) b[kHeaders + 4 * i + c] = colours[i][c];
  const size_t pixels = kHeaders + kColours, mask = pixels + kPixels;
  for (int row = 0; row < kSide; row++) {    // bottom-up
    for (int x = 0; x < kSide; x++) {
      const uint8_t p = pixel(x, kSide - 1 - row);
      b[pixels + row * kSide + x] = p;
      if (p == 0) b[mask + row * 4 + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    }
  }
  return b;
}

}  // namespace mokel::platform::desktop
