/*
 * Sorts plain pixels into classes by counting zeros, and unpacks image records into fresh memory
 * that the caller owns.
 */
#include "values/pixels.h"

#include <span>

#include "base/runtime_error.h"
#include "image/byte_cursor.h"
#include "image/pixel_codec.h"
#include "memory/memory.h"

namespace mokel {

PixelState classify_pixels(const uint8_t* pixels, int64_t n) {
  int64_t zeros = 0;
  for (int64_t i = 0; i < n; i++) zeros += pixels[i] == 0;
  // Tested first, so n = 0 gives Transparent, not Opaque.
  if (zeros == n) return PixelState::Transparent;
  return zeros == 0 ? PixelState::Opaque : PixelState::Partial;
}

uint8_t* unpack_record(const uint8_t* record, int64_t n, int64_t w, const char* module, int line) {
  auto* pixels = static_cast<uint8_t*>(allocate(n));
  const auto length = static_cast<int32_t>(load_le32(record));
  // The stream starts after the 4-byte length field; a negative length gives an empty stream.
  const std::span<const uint8_t> stream(record + 4, length > 0 ? static_cast<size_t>(length) : 0);
  if (!unpack_pixels(pixels, n, stream, w)) internal_error(module, line);
  return pixels;
}

}  // namespace mokel
