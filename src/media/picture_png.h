// PNG pictures.
#pragma once

#include <span>
#include <string>

#include "media/picture_file.h"

namespace mokel::media {

// A PNG file of any colour type and depth; pixels whose alpha is below 128 become transparent.
// A file cut anywhere before its IEND chunk is refused.
bool read_png(std::span<const uint8_t> bytes, IndexedPicture& out, std::string& error);

}  // namespace mokel::media
