/*
 * Turns the records of an image section into views that point at the image's own bytes. The read_*
 * functions pass a lambda to transact, which runs it on a trial cursor; the lambda chains its
 * reads with &&, so the first failure ends the record. Views are filled during the trial, which is
 * why a failed read can leave one partly set.
 */
#include "image/image_records.h"

namespace mokel {

namespace {

// Runs a record reader on a copy of the cursor and moves the real one only when it succeeded,
// so a failed read leaves the cursor at the start of the bad record.
template <class F>
bool transact(ByteCursor& c, F&& read) {
  ByteCursor trial = c;
  if (!read(trial)) return false;
  c = trial;
  return true;
}

// A non-negative length word followed by that many bytes.
bool read_counted(ByteCursor& c, int32_t& length, std::span<const uint8_t>& bytes,
                  int64_t unit = 1) {
  // The product is 64-bit: a text of 2147483647 units asks for 4294967294 bytes, which a 32-bit
  // product could not hold.
  return c.read_i32(length) && length >= 0 && c.read_bytes(length * unit, bytes);
}

}  // namespace

bool read_packed(ByteCursor& c, PackedView& out) {
  return transact(c, [&](ByteCursor& t) {
    out.length_field = t.here();
    return read_counted(t, out.length, out.bytes);
  });
}

bool read_text(ByteCursor& c, TextView& out) {
  return transact(c, [&](ByteCursor& t) { return read_counted(t, out.units, out.bytes, 2); });
}

MapCell MapView::cell(int64_t i) const {
  MapCell cell;
  if (i < 0 || i >= cell_count()) return cell;
  const uint8_t* p = cells.data() + i * 8;
  cell.icon = static_cast<int32_t>(load_le32(p));
  cell.param = load_le32(p + 4);
  return cell;
}

bool read_map(ByteCursor& c, MapView& out) {
  return transact(c, [&](ByteCursor& t) {
    if (!t.read_i32(out.width) || !t.read_i32(out.height)) return false;
    int64_t cells = grid_count(out.width, out.height);
    // The count is compared before it is multiplied, because two sides of 2147483647 give about
    // 4.6e18 cells and eight times that overflows int64_t. A side of zero or less gives 0 cells,
    // so such a map is just its two size words.
    return cells <= t.remaining() / 8 && t.read_bytes(cells * 8, out.cells);
  });
}

bool read_picture(ByteCursor& c, PictureView& out) {
  return transact(c, [&](ByteCursor& t) {
    return t.read_i32(out.width) && t.read_i32(out.height) && read_packed(t, out.packed);
  });
}

bool read_sprite_head(ByteCursor& c, SpriteHead& out) {
  return transact(c, [&](ByteCursor& t) {
    return t.read_i32(out.phases) && t.read_i32(out.directions) && t.read_i32(out.rest_phases) &&
           t.read_i16(out.width) && t.read_i16(out.height) && t.read_i32(out.delay) &&
           t.read_i32(out.level) && t.read_f64(out.steps);
  });
}

bool read_sound(ByteCursor& c, SoundView& out) {
  return transact(c, [&](ByteCursor& t) {
    out.record = t.here();
    // The length comes first but its bytes follow the other fields, so read_counted does not fit
    // here.
    return t.read_i32(out.length) && t.read_i32(out.rate) && t.read_i16(out.format) &&
           t.read_u8(out.channels) && t.read_u8(out.bits) && out.length >= 0 &&
           t.read_bytes(out.length, out.data);
  });
}

bool read_music(ByteCursor& c, MusicView& out) {
  return transact(c, [&](ByteCursor& t) {
    out.record = t.here();
    return read_counted(t, out.length, out.data);
  });
}

bool read_import_name(ByteCursor& c, std::span<const uint8_t>& out) {
  return transact(c, [&](ByteCursor& t) {
    uint8_t n = 0;
    return t.read_u8(n) && t.read_bytes(n, out);
  });
}

}  // namespace mokel
