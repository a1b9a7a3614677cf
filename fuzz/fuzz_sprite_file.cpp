// Sprite files and packed pixel streams from untrusted bytes.
//
// The first byte chooses the reader: even, the sprite file reader into a definition (whose
// pictures are then all read, so every unpacked pixel is touched); odd, unpack_pixels of the
// rest with a pixel count and a row width taken from the next four bytes. Neither may read
// outside the input or write outside its output.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "base/runtime_error.h"
#include "image/pixel_codec.h"
#include "media/sprite_file.h"
#include "memory/memory.h"
#include "values/sprite.h"

namespace {

void quiet_box(std::string_view, std::string_view, mokel::BoxIcon) {}

void fuzz_sprite(std::span<const uint8_t> bytes) {
  mokel::SpriteDef def;
  mokel::media::read_sprite(bytes, def);
  unsigned sum = 0;
  for (int64_t i = 0; i < def.picture_count(); i++) {
    mokel::Picture p = def.picture_at(i);
    sum += p.pixel(p.width() - 1, p.height() - 1);
  }
  std::vector<uint8_t> out;
  if (mokel::media::write_sprite(def, out) && sum == 0xFFFFFFFF) __builtin_trap();
}

void fuzz_unpack(std::span<const uint8_t> bytes) {
  if (bytes.size() < 4) return;
  const int64_t n = 1 + (bytes[0] | (bytes[1] << 8)) % 8192;
  const int64_t w = static_cast<int16_t>(bytes[2] | (bytes[3] << 8));
  std::unique_ptr<uint8_t[]> out(new uint8_t[n]);
  mokel::unpack_pixels(out.get(), n, bytes.subspan(4), w);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mokel::memory_start();
  mokel::set_error_box(quiet_box);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  if (data[0] % 2 == 0) fuzz_sprite(rest);
  else fuzz_unpack(rest);
  mokel::internal_error_log().reset();
  return 0;
}
