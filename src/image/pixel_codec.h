// The packed pixel stream of icons, pictures and sprite phases.
//
// A stream interleaves 16-bit little-endian control words with literal bytes. Control bits are
// taken from bit 0 upwards; a new word is fetched when a bit is needed and the current word is
// used up, and a literal byte is fetched when a literal code is decoded, so each control word is
// followed by the literals of the codes that begin in it. With i the next pixel and W the row
// width (taken as n when W > n or W <= 1), the codes are:
//
//   0              literal: the next literal byte
//   1 0 0          repeat-left: out[i-1]
//   1 0 1 k0 k1 k2 left run: k = 1 gives out[i-2]; k = 2..7 gives k copies of the byte before
//                  each, k = 0 gives 22 of them
//   1 1 0          repeat-up: out[i-W]
//   1 1 1 k0 k1 k2 up run: k = 1 gives out[i-W+1]; k = 2..7 (0 = 22) bytes each copied from W
//                  positions back
//
// Runs copy one byte at a time, so a run sees its own earlier bytes. The encoder is
// deterministic: the streams it makes are byte for byte those the authoring tool stores.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace mokel {

// Bytes dst must hold for n pixels: 9 bits per pixel (a literal's flag bit and its byte) plus
// two control words.
int64_t pack_bound(int64_t n);

// Packs n pixels of src in rows of w; returns the number of bytes written to dst (0 when n < 1).
// dst must hold pack_bound(n) bytes.
int64_t pack_pixels(uint8_t* dst, const uint8_t* src, int64_t n, int64_t w);
std::vector<uint8_t> pack_pixels(std::span<const uint8_t> src, int64_t w);

// Unpacks exactly n pixels in rows of w into dst from the stream src. The stream is read only
// within its bytes: when it ends before n pixels are produced the rest of dst is set to 0 and
// the result is false. References to pixels before the first one (possible only in a damaged
// stream) read as 0. Never writes outside dst[0 .. n).
bool unpack_pixels(uint8_t* dst, int64_t n, std::span<const uint8_t> src, int64_t w);

}  // namespace mokel
