// Frames written through libpng's simplified API: a colour-mapped image whose colour map is
// the standard palette.
#include "platform/headless/frame_png.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "graphics/palette.h"

namespace mokel::platform {

bool write_frame_png(const std::string& path, const uint8_t* pixels, int32_t width, int32_t height,
                     int32_t pitch, std::string& error) {
  if (width < 1 || height < 1 || pixels == nullptr) {
    error = "no frame to write";
    return false;
  }
  uint8_t colour_map[256 * 3];
  const std::array<uint32_t, 256>& colours = colour_values();
  for (int i = 0; i < 256; i++) {
    colour_map[3 * i] = static_cast<uint8_t>(colours[i]);            // red in the low byte
    colour_map[3 * i + 1] = static_cast<uint8_t>(colours[i] >> 8);
    colour_map[3 * i + 2] = static_cast<uint8_t>(colours[i] >> 16);
  }
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(width);
  img.height = static_cast<png_uint_32>(height);
  img.format = PNG_FORMAT_RGB_COLORMAP;
  img.colormap_entries = 256;
  // libpng takes the lowest address of the buffer and a negative stride for bottom-up rows.
  const uint8_t* lowest = pitch < 0 ? pixels + static_cast<ptrdiff_t>(height - 1) * pitch : pixels;
  if (!png_image_write_to_file(&img, path.c_str(), 0, lowest, pitch, colour_map)) {
    error = "cannot write " + path + ": " + img.message;
    png_image_free(&img);
    return false;
  }
  return true;
}

std::string frame_file_name(const std::string& dir, int64_t ticks) {
  char name[40];
  std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(ticks));
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace mokel::platform
