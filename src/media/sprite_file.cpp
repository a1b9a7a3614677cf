/*
 * Turns sprite files into sprite definitions and back, by way of a checked head and one flat
 * buffer that holds the pictures one after another. Reading maps the file's colour table to the
 * standard palette, copies or unpacks the pixel bytes, passes them through that mapping and cuts
 * the buffer into pictures. Writing joins the pictures into such a buffer and packs it behind a
 * head and the standard palette. Reading and writing a definition share one range check. A file
 * cut short after its head still gives a sprite, filled as far as its data goes.
 */
#include "media/sprite_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "graphics/palette.h"
#include "image/byte_cursor.h"
#include "image/pixel_codec.h"
#include "values/image_value.h"
#include "values/pixels.h"
#include "values/sprite.h"

namespace mokel::media {

namespace {

constexpr uint8_t kMagic[4] = {'M', 'S', 'P', 'R'};
constexpr int32_t kMaxPhases = 2048;
constexpr int32_t kMaxDirections = 1024;
constexpr int32_t kMaxRestPhases = 1024;
constexpr int32_t kMaxWalkingPhases = 1024;
constexpr int32_t kMaxSide = 32768;
constexpr int32_t kMaxDelay = 3600000;
constexpr double kMaxSteps = 1000000;

bool in_range(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

// The gate for sizes that later code allocates and indexes by. The rest phases may not exceed the
// phases, so the difference tested next is not negative. The pixel total comes last, when the
// factors are bounded: 2048 x 1024 x 32768 x 32768 is 2^51, which fits in 64 bits.
bool head_in_range(const SpriteFileHead& h) {
  return in_range(h.phases, 1, kMaxPhases) && in_range(h.directions, 1, kMaxDirections) &&
         in_range(h.rest_phases, 1, kMaxRestPhases) && h.rest_phases <= h.phases &&
         h.phases - h.rest_phases <= kMaxWalkingPhases && in_range(h.width, 1, kMaxSide) &&
         in_range(h.height, 1, kMaxSide) && in_range(h.delay, 0, kMaxDelay) &&
         h.steps >= 0 && h.steps <= kMaxSteps &&  // a NaN fails both
         in_range(h.colour_count, 10, 256) && (h.packing == 0 || h.packing == 1) &&
         h.total_pixels() <= kMaxSpriteFilePixels;
}

// The colour mapping of the file's colour table: the whole entries the file holds, entry 0
// always the key colour (transparent); entries the file lacks are black.
std::array<uint8_t, 256> read_colour_map(ByteCursor& in, int32_t count, bool& whole) {
  std::array<uint8_t, 4 * 256> table{};
  // A partly present entry is dropped: 10 bytes left give 2 entries. The count is at most 256 once
  // the head has passed its check, so the copy below fits the table.
  const int64_t have = std::min<int64_t>(in.remaining() / 4, count);
  std::span<const uint8_t> bytes;
  in.read_bytes(have * 4, bytes);
  std::memcpy(table.data(), bytes.data(), bytes.size());
  whole = have == count;
  const uint8_t key[4] = {kKeyRgb.b, kKeyRgb.g, kKeyRgb.r, 0};
  // Done after the copy, so that it replaces whatever the file holds in entry 0.
  std::memcpy(table.data(), key, 4);
  // At least one entry is passed on, since entry 0 is set here even when the file holds none.
  return build_remap(std::span<const uint8_t>(table.data(), static_cast<size_t>(std::max<int64_t>(have, 1) * 4)),
                     count);
}

// The pixel data as far as the file holds it, unmapped. True when it was all there.
bool read_pixel_data(ByteCursor& in, const SpriteFileHead& head, std::vector<uint8_t>& pixels) {
  const int64_t total = head.total_pixels();
  if (head.packing == 0) {
    // Unpacked data has no length field; the head alone says how many bytes belong to the sprite.
    const int64_t n = std::min(total, in.remaining());
    std::span<const uint8_t> raw;
    in.read_bytes(n, raw);
    pixels.assign(raw.begin(), raw.end());
    return n == total;
  }
  uint32_t length = 0;
  if (!in.read_u32(length)) return false;
  // The stored length is only a claim, so it is limited to the bytes that are left.
  const int64_t have = std::min<int64_t>(length, in.remaining());
  std::span<const uint8_t> stream;
  in.read_bytes(have, stream);
  // No more pixels than a stream of this length can describe: a short stream cannot make
  // the buffer large.
  pixels.resize(static_cast<size_t>(std::min(total, packed_capacity(have))));
  const bool complete = unpack_pixels(pixels.data(), static_cast<int64_t>(pixels.size()), stream, head.width);
  // All three are needed: the stream may be cut, it may end before the buffer is full, or the
  // buffer may have been made smaller than the total above, in which case filling it is not
  // enough.
  return have == length && complete && static_cast<int64_t>(pixels.size()) == total;
}

int32_t clamp_delay(int32_t ms) { return std::clamp(ms, 0, kMaxDelay); }
// Written so that a NaN, which fails the comparison, becomes 0 just as a negative value does.
double clamp_steps(double steps) { return steps >= 0 ? std::min(steps, kMaxSteps) : 0.0; }

}  // namespace

// Fills `out` only when the head passes every check; on false it is unchanged.
bool read_sprite_head(std::span<const uint8_t> bytes, SpriteFileHead& out) {
  // This size test comes first so that the comparison and the field reads below, whose results are
  // not looked at, have their bytes.
  if (bytes.size() < kSpriteFileHeadSize || std::memcmp(bytes.data(), kMagic, 4) != 0) return false;
  ByteCursor in(bytes.first(kSpriteFileHeadSize));
  in.skip(4);
  SpriteFileHead h;
  uint16_t w = 0, hgt = 0;
  int16_t count = 0, packing = 0;
  in.read_i32(h.phases);
  in.read_i32(h.directions);
  in.read_i32(h.rest_phases);
  // The sides are read unsigned, so 40000 arrives as 40000 and is refused as too large, while the
  // colour count and packing are signed and a negative one is refused.
  in.read_u16(w);
  in.read_u16(hgt);
  in.read_i32(h.delay);
  in.read_i32(h.level);
  in.read_f64(h.steps);
  in.read_i16(count);
  in.read_i16(packing);
  h.width = w;
  h.height = hgt;
  h.colour_count = count;
  h.packing = packing;
  if (!head_in_range(h)) return false;
  out = h;
  return true;
}

// A refused head leaves `head` and `pixels` as they were. Otherwise both are set, and with a
// truncated file `pixels` may be shorter than the head's total, or empty.
SpriteFileRead read_sprite_file(std::span<const uint8_t> bytes, SpriteFileHead& head,
                                std::vector<uint8_t>& pixels) {
  SpriteFileHead h;
  if (!read_sprite_head(bytes, h)) return {};
  ByteCursor in(bytes);
  in.skip(kSpriteFileHeadSize);
  bool whole = false;
  const std::array<uint8_t, 256> remap = read_colour_map(in, h.colour_count, whole);
  pixels.clear();
  // With a cut colour table there is nothing left that could be pixel data, so the buffer stays
  // empty.
  if (whole) whole = read_pixel_data(in, h, pixels);
  // The pixels are the file's own colour indexes until here; a byte can index all 256 entries of
  // the mapping.
  for (uint8_t& p : pixels) p = remap[p];
  head = h;
  if (!whole) return {SpriteFileStatus::Truncated, static_cast<int64_t>(bytes.size())};  // read to the end
  // The position is just behind the pixel data, so bytes that follow the sprite are not counted.
  return {SpriteFileStatus::Whole, in.position()};
}

// Does not check the head's ranges; write_sprite does so before it calls this. The buffer is made
// for the worst case of packing and cut to the real length at the end.
std::vector<uint8_t> write_sprite_file(const SpriteFileHead& head, std::span<const uint8_t> pixels) {
  const int64_t n = std::min<int64_t>(head.total_pixels(), static_cast<int64_t>(pixels.size()));
  std::vector<uint8_t> out(static_cast<size_t>(kSpriteFileWrittenHead + pack_bound(n)));
  uint8_t* p = out.data();
  std::memcpy(p, kMagic, 4);
  store_le32(p + 4, static_cast<uint32_t>(head.phases));
  store_le32(p + 8, static_cast<uint32_t>(head.directions));
  store_le32(p + 12, static_cast<uint32_t>(head.rest_phases));
  store_le16(p + 16, static_cast<uint16_t>(head.width));
  store_le16(p + 18, static_cast<uint16_t>(head.height));
  store_le32(p + 20, static_cast<uint32_t>(head.delay));
  store_le32(p + 24, static_cast<uint32_t>(head.level));
  uint64_t steps_bits;
  std::memcpy(&steps_bits, &head.steps, 8);
  store_le64(p + 28, steps_bits);
  store_le16(p + 36, kSpriteFileColours);
  store_le16(p + 38, 1);
  // The standard palette's slots (blue, green, red, 0), entry 0 being the key colour.
  std::memcpy(p + kSpriteFileHeadSize, palette_bitmap_header().data() + 40, 4 * kSpriteFileColours);
  const int64_t length = pack_pixels(p + kSpriteFileWrittenHead, pixels.data(), n, head.width);
  // The packed length is known only now; it goes into the four bytes just before the stream, where
  // read_pixel_data looks for it.
  store_le32(p + kSpriteFileWrittenHead - 4, static_cast<uint32_t>(length));
  out.resize(static_cast<size_t>(kSpriteFileWrittenHead + length));
  return out;
}

// ---- Sprite definitions ------------------------------------------------------------------

bool write_sprite(const SpriteDef& def, std::vector<uint8_t>& out) {
  SpriteFileHead head;
  head.phases = def.phases();
  head.directions = def.directions();
  head.rest_phases = def.rest_phases();
  head.width = def.picture_at(0).width();
  head.height = def.picture_at(0).height();
  head.delay = clamp_delay(def.delay());
  head.level = def.level();
  head.steps = clamp_steps(def.steps());
  if (!head_in_range(head)) return false;
  const int64_t size = head.picture_pixels();
  std::vector<uint8_t> pixels(static_cast<size_t>(head.total_pixels()));
  for (int64_t i = 0; i < def.picture_count(); i++) {
    Picture picture = def.picture_at(i);  // a handle of its own: unpacking it is no change
    uint8_t* to = pixels.data() + i * size;
    if (picture.width() == head.width && picture.height() == head.height) {
      std::memcpy(to, picture.pixels(), static_cast<size_t>(size));
      continue;
    }
    // A picture of another size is fetched pixel by pixel within the common size, so whatever a
    // larger one has beyond it is not written.
    for (int32_t y = 0; y < head.height; y++) {
      for (int32_t x = 0; x < head.width; x++) to[x + int64_t{y} * head.width] = picture.pixel(x, y);
    }
  }
  out = write_sprite_file(head, pixels);
  return true;
}

// The definition is built aside and moved into `def` at the end, so a refused file leaves `def`
// unchanged. A truncated one still replaces it, and the returned status tells the caller.
SpriteFileRead read_sprite(std::span<const uint8_t> bytes, SpriteDef& def) {
  SpriteFileHead head;
  std::vector<uint8_t> pixels;
  const SpriteFileRead r = read_sprite_file(bytes, head, pixels);
  if (r.status == SpriteFileStatus::Refused) return r;
  SpriteDef fresh;
  fresh.new_def(head.phases, head.directions);
  fresh.set_rest_phases(head.rest_phases);
  fresh.set_delay(head.delay);
  fresh.set_level(head.level);
  fresh.set_steps(head.steps);
  const int64_t size = head.picture_pixels();
  const int64_t have = static_cast<int64_t>(pixels.size());
  Picture blank;  // every picture the data does not reach shares it
  blank.new_blank(head.width, head.height);
  for (int64_t i = 0; i < fresh.picture_count(); i++) {
    const int64_t from = i * size;
    if (from >= have) {
      fresh.set_picture(i, blank);
      continue;
    }
    Picture picture;
    picture.new_blank(head.width, head.height);
    // Copies only what the data still holds. With 100 pixels a picture and 250 read, pictures 0
    // and 1 are full, picture 2 gets 50 and keeps its blank rest, and picture 3 onwards take the
    // shared blank.
    std::memcpy(picture.writable_pixels(), pixels.data() + from, static_cast<size_t>(std::min(size, have - from)));
    fresh.set_picture(i, picture);
  }
  def = std::move(fresh);
  return r;
}

}  // namespace mokel::media
