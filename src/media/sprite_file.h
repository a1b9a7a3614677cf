// Sprite files: the "MSPR" format the sprite file command writes and the sprite file function
// reads, all numbers little-endian.
//
//   0  "MSPR"            20 int32 delay 0 .. 3600000      36 int16 colour count 10 .. 256
//   4  int32 phases      24 int32 level                   38 int16 packing: 0 raw, 1 packed
//      1 .. 2048         28 float64 steps 0 .. 1000000    40 colour table, count x (blue,
//   8  int32 directions  16 uint16 width  1 .. 32768         green, red, 0)
//      1 .. 1024         18 uint16 height 1 .. 32768      then the pixels of every picture in
//   12 int32 rest phases 1 .. 1024, at most phases, and      picture-index order: packed, a
//      phases - rest phases at most 1024                     uint32 length L and one packed
//                                                            stream of L bytes in rows of
//                                                            width; raw, the bytes themselves
//
// Files come from anywhere (a program may read what it downloaded), so nothing in them is
// trusted. A header outside these ranges is refused whole. A file that ends inside the colour
// table or the pixel data is read as far as it goes: missing colours are black, missing pixels
// 0. A sprite of more than kMaxSpriteFilePixels pixels in all is refused too, so that a few
// header bytes cannot make a program allocate gigabytes; and the pixels a short file does not
// carry are never allocated here (the result holds only the pixels its data describe).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace mokel {
class SpriteDef;
}

namespace mokel::media {

inline constexpr int kSpriteFileHeadSize = 40;
inline constexpr int kSpriteFileColours = 223;  // the standard palette, as files are written
// The header, colour table and packed length of a written file.
inline constexpr int kSpriteFileWrittenHead = kSpriteFileHeadSize + 4 * kSpriteFileColours + 4;
inline constexpr int64_t kMaxSpriteFilePixels = int64_t{64} << 20;

struct SpriteFileHead {
  int32_t phases = 1;
  int32_t directions = 1;
  int32_t rest_phases = 1;
  int32_t width = 1;
  int32_t height = 1;
  int32_t delay = 55;
  int32_t level = 1000;
  double steps = 8.0;
  int32_t colour_count = kSpriteFileColours;
  int32_t packing = 1;

  int64_t picture_pixels() const { return int64_t{width} * height; }
  int64_t total_pixels() const { return picture_pixels() * phases * directions; }
};

// True when the first 40 bytes are a sprite file header within every range (and the sprite
// within kMaxSpriteFilePixels); out is then filled.
bool read_sprite_head(std::span<const uint8_t> bytes, SpriteFileHead& out);

enum class SpriteFileStatus : uint8_t {
  Whole,      // every byte the header promised was there
  Truncated,  // the file ended inside the colour table or the pixel data
  Refused,    // not a sprite file or a header out of range: nothing was read
};

struct SpriteFileRead {
  SpriteFileStatus status = SpriteFileStatus::Refused;
  int64_t consumed = 0;  // bytes read from the start; 0 when refused
};

// Reads a sprite file from the start of `bytes` (which may go on past its end). `pixels`
// gets the pixels of all pictures in picture-index order, mapped to the standard palette
// through the file's colour table (its entry 0, and any entry of the key colour, giving 0),
// but only as many as the file's data describe: the rest, up to head.total_pixels(), are 0.
SpriteFileRead read_sprite_file(std::span<const uint8_t> bytes, SpriteFileHead& head,
                                std::vector<uint8_t>& pixels);

// A packed sprite file with the standard colour table: `pixels` holds head.total_pixels()
// palette indexes. The head's colour count and packing are ignored (written as 223 and 1).
std::vector<uint8_t> write_sprite_file(const SpriteFileHead& head, std::span<const uint8_t> pixels);

// ---- Sprite definitions ------------------------------------------------------------------

// The file of a definition: its counts and constants, and its pictures (unpacked first) at the
// size of picture entry 0; a picture of another size contributes the part that overlaps that
// size. False (and nothing written) when the definition cannot be read back from a file: more
// phases, directions or rest phases, or larger pictures, than the format carries. A delay or
// steps outside the file's ranges is written at the nearest end of the range.
bool write_sprite(const SpriteDef& def, std::vector<uint8_t>& out);

// A definition from a sprite file at the start of `bytes`: on Whole or Truncated, def is
// replaced by a new one with the file's counts, constants and pictures (the pictures the file
// does not reach share one blank picture); on Refused def is unchanged. `consumed` says where
// the file ended, for the caller's read position.
SpriteFileRead read_sprite(std::span<const uint8_t> bytes, SpriteDef& def);

}  // namespace mokel::media
