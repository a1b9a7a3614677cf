// Windows BMP pictures.
#pragma once

#include <span>
#include <string>

#include "media/picture_file.h"

namespace mokel::media {

// Uncompressed BMP of 1, 4, 8, 16, 24 or 32 bits (16 and 32 also with bit-field masks),
// bottom-up or top-down, with the core (12-byte) or any later info header.
bool read_bmp(std::span<const uint8_t> bytes, IndexedPicture& out, std::string& error);

}  // namespace mokel::media
