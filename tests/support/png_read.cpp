/*
 * Reads a PNG file through libpng into a plain struct, keeping the stored bytes untransformed. The
 * header fields and palette are filled before the row layout is checked, so they can be set even
 * when ok stays false.
 */
#include "png_read.h"

#include <csetjmp>
#include <cstdio>

namespace mokel::test {
namespace {

// Only plain C objects live across the setjmp.
void read_png_file(const char* path, PngFile* out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, so this must be set before the first read call;
  // the branch then frees the reader and closes the file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    out->ok = false;
    return;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  out->width = png_get_image_width(png, info);
  out->height = png_get_image_height(png, info);
  out->color_type = png_get_color_type(png, info);
  out->bit_depth = png_get_bit_depth(png, info);
  png_colorp plte = nullptr;
  int n = 0;
  // Copied because the palette memory belongs to the info struct destroyed below.
  if (png_get_PLTE(png, info, &plte, &n)) out->palette.assign(plte, plte + n);
  out->pixels.resize(static_cast<size_t>(out->width) * out->height);
  // Rows are read straight into a buffer of width times height bytes, so a longer row would
  // overrun it: 3 pixels of 8-bit RGB take 9 bytes and are refused.
  if (png_get_rowbytes(png, info) == out->width) {
    for (uint32_t r = 0; r < out->height; r++) png_read_row(png, out->pixels.data() + r * out->width, nullptr);
    png_read_end(png, nullptr);
    out->ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
}

}  // namespace

PngFile read_png(const std::filesystem::path& path) {
  PngFile png;
  read_png_file(path.c_str(), &png);
  return png;
}

}  // namespace mokel::test
