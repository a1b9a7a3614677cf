// What Icon and Picture records share: the pixel state, the reference-count bias of records
// made from the program image, and unpacking a packed record that still lies in the image.
//
// A pixel is one byte indexing the standard palette, 0 being transparent. Rows are stored
// bottom-up (row 0 is the bottom row), left to right, with no padding.
#pragma once

#include <cstdint>

#include "values/handle_buf.h"

namespace mokel {

// Stored numbers: the scene composer relies on them.
enum class PixelState : int32_t {
  Opaque = 0,        // plain pixels, none of them 0
  Partial = 1,       // plain pixels, some 0 and some not
  Transparent = 2,   // plain pixels, all 0
  Unclassified = 3,  // plain pixels, class not computed yet
  Packed = 4,        // still packed in the program image
};

// Transparent when every pixel is 0, Opaque when none is, otherwise Partial.
PixelState classify_pixels(const uint8_t* pixels, int64_t n);

// The largest number of pixels a packed stream of `length` bytes can describe (22 pixels per
// 6-bit run code, with room to spare). A record claiming more pixels is damaged.
inline int64_t packed_capacity(int64_t length) { return 32 * length + 64; }

// Unpacks the packed record at `record` (a 32-bit length, then that many bytes, known to lie
// inside the image) into n freshly allocated pixels in rows of w. A stream that ends early
// leaves the rest 0; that is reported as `module`, `line`.
uint8_t* unpack_record(const uint8_t* record, int64_t n, int64_t w, const char* module, int line);

}  // namespace mokel
