// Which picture reader a file's bytes go to, and what every picture reader shares.
#include "media/picture_file.h"

#include <cstring>

#include "graphics/palette.h"
#include "media/bmp_file.h"
#include "media/picture_png.h"

namespace mokel::media {

uint8_t picture_colour(uint8_t r, uint8_t g, uint8_t b) {
  // Only an exact match is the key colour; a colour one step away goes through the palette lookup
  // like the rest.
  bool key = r == kKeyRgb.r && g == kKeyRgb.g && b == kKeyRgb.b;
  return key ? 0 : index_of_rgb(r, g, b);
}

bool picture_size_ok(int64_t w, int64_t h, std::string& error) {
  if (w < 1 || h < 1) {
    error = "the picture has no pixels (" + std::to_string(w) + " x " + std::to_string(h) + ")";
    return false;
  }
  // The sides are tested first, so the product is at most 16384 x 16384 and cannot overflow. The
  // pixel limit is the tighter one for large pictures: 16384 x 1024 just passes, 16384 x 1025 does
  // not.
  if (w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxPicturePixels) {
    error = "the picture is too large (" + std::to_string(w) + " x " + std::to_string(h) + ")";
    return false;
  }
  return true;
}

bool read_picture(std::span<const uint8_t> bytes, IndexedPicture& out, std::string& error) {
  static const uint8_t kPngSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The length is tested before the signature bytes are touched, so an empty or tiny file falls
  // through to the error.
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSig, 8) == 0) return read_png(bytes, out, error);
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return read_bmp(bytes, out, error);
  error = "not a PNG or BMP picture";
  return false;
}

}  // namespace mokel::media
