// PNG pictures through libpng's simplified API, after a walk of the chunks that refuses a file
// cut short.
#include "media/picture_png.h"

#include <png.h>

#include <cstring>

#include "media/media_bytes.h"

namespace mokel::media {

namespace {

// Walks the chunks after the signature: each must lie inside the file, and the last must be
// IEND, so a file cut anywhere is refused even where the decoder would not notice.
bool png_complete(std::span<const uint8_t> b, std::string& error) {
  size_t at = 8;
  while (at + 12 <= b.size()) {
    uint32_t size = be32(b, at);
    if (size > b.size() - at - 12) break;
    if (has_tag(b, at + 4, "IEND")) return true;
    at += 12 + size;
  }
  error = "truncated PNG file: it ends before its IEND chunk";
  return false;
}

}  // namespace

bool read_png(std::span<const uint8_t> bytes, IndexedPicture& out, std::string& error) {
  if (!png_complete(bytes, error)) return false;
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
    error = std::string("bad PNG file: ") + img.message;
    png_image_free(&img);
    return false;
  }
  if (!picture_size_ok(img.width, img.height, error)) {
    png_image_free(&img);
    return false;
  }
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr)) {
    error = std::string("bad PNG file: ") + img.message;
    png_image_free(&img);
    return false;
  }
  out.width = static_cast<int32_t>(img.width);
  out.height = static_cast<int32_t>(img.height);
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
  for (int32_t y = 0; y < out.height; ++y) {
    const uint8_t* row = rgba.data() + static_cast<size_t>(y) * out.width * 4;
    uint8_t* dst = out.pixels.data() + static_cast<size_t>(out.height - 1 - y) * out.width;
    for (int32_t x = 0; x < out.width; ++x) {
      const uint8_t* p = row + x * 4;
      dst[x] = p[3] < 128 ? 0 : picture_colour(p[0], p[1], p[2]);
    }
  }
  return true;
}

}  // namespace mokel::media
