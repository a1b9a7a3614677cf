// Views of the value records inside a program image section.
//
// Each read_* function reads one record at the cursor and, when the whole record lies inside
// the cursor's bytes and its length fields are not negative, fills the view, moves the cursor
// past the record and returns true. Otherwise it returns false with the cursor unchanged; the
// view then holds the header fields that could be read, so the caller can say what was wrong.
// Views point into the image: nothing is copied, and the image must outlive them.
#pragma once

#include <cstdint>
#include <span>

#include "image/byte_cursor.h"
#include "image/program_image.h"

namespace mokel {

// Number of cells of a map or pictures of a sprite: a x b when both are positive, else 0.
inline int64_t grid_count(int32_t a, int32_t b) {
  return a > 0 && b > 0 ? int64_t{a} * b : 0;
}

// A 32-bit length followed by that many bytes of packed pixels: an icon record, the tail of a
// picture record and each phase picture of a sprite.
struct PackedView {
  const uint8_t* length_field = nullptr;  // where the record's length word is
  int32_t length = 0;
  std::span<const uint8_t> bytes;
};
bool read_packed(ByteCursor& c, PackedView& out);

struct TextView {
  int32_t units = 0;               // number of UTF-16 code units
  std::span<const uint8_t> bytes;  // 2 x units bytes, little-endian
  char16_t unit(int32_t i) const {
    return static_cast<char16_t>(load_le16(bytes.data() + int64_t{i} * 2));
  }
};
bool read_text(ByteCursor& c, TextView& out);

struct MapView {
  int32_t width = 0, height = 0;
  std::span<const uint8_t> cells;  // grid_count(width, height) cells of 8 bytes
  int64_t cell_count() const { return static_cast<int64_t>(cells.size()) / 8; }
  MapCell cell(int64_t i) const;   // the empty cell (icon -1) when i is out of range
};
bool read_map(ByteCursor& c, MapView& out);

struct PictureView {
  int32_t width = 0, height = 0;
  PackedView packed;
};
bool read_picture(ByteCursor& c, PictureView& out);

// The fixed 32-byte head of a sprite record; grid_count(phases, directions) packed phase
// pictures (read_packed) follow it.
struct SpriteHead {
  int32_t phases = 0, directions = 0, rest_phases = 0;
  int16_t width = 0, height = 0;
  int32_t delay = 0, level = 0;
  double steps = 0;
  int64_t picture_count() const { return grid_count(phases, directions); }
};
bool read_sprite_head(ByteCursor& c, SpriteHead& out);

struct SoundView {
  const uint8_t* record = nullptr;
  int32_t length = 0;  // bytes of sample data
  int32_t rate = 0;
  int16_t format = 0;
  uint8_t channels = 0, bits = 0;
  std::span<const uint8_t> data;
};
bool read_sound(ByteCursor& c, SoundView& out);

struct MusicView {
  const uint8_t* record = nullptr;
  int32_t length = 0;
  std::span<const uint8_t> data;
};
bool read_music(ByteCursor& c, MusicView& out);

// An IMPORT entry: a length byte, then that many bytes of code page 1250 text.
bool read_import_name(ByteCursor& c, std::span<const uint8_t>& out);

}  // namespace mokel
