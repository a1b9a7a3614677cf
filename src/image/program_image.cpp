// Writing program images and decoding them back for the tools.
#include "image/program_image.h"

#include <algorithm>
#include <cstring>

#include "image/image_reader.h"
#include "image/image_records.h"

namespace mokel {

namespace {

// Compares bit patterns, so a NaN equals an identical NaN while 0.0 and -0.0 differ; the ==
// operator would say the opposite in both cases.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---- writing ---------------------------------------------------------------------------

class ByteWriter {
 public:
  std::vector<uint8_t> bytes;
  void u8(uint8_t v) { bytes.push_back(v); }
  void u16(uint16_t v) { put(2, v); }
  void i32(int32_t v) { put(4, static_cast<uint32_t>(v)); }
  void u32(uint32_t v) { put(4, v); }
  void f64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put(8, bits);
  }
  void raw(std::span<const uint8_t> b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
  // Writes the layout that read_counted takes apart: a 32-bit length, then the bytes.
  void counted(std::span<const uint8_t> b) {
    i32(static_cast<int32_t>(b.size()));
    raw(b);
  }

 private:
  // Writes the low byte first whatever the host's byte order: 0x01020304 with n = 4 becomes 04 03
  // 02 01.
  void put(int n, uint64_t v) {
    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
};

// A section is built in its own buffer because the directory, which precedes all section data,
// needs its final size. The count is kept apart since it cannot be worked out from the bytes,
// least of all for the raw sections.
struct SectionOut {
  ByteWriter w;
  int32_t count = 0;
};

template <class T>
int32_t count_of(const std::vector<T>& v) {
  return static_cast<int32_t>(v.size());
}

void write_imports(SectionOut& s, const ProgramImage& im) {
  for (const std::string& name : im.imports) {
    // The length is a single byte, so a longer name is cut: one of 300 bytes is stored as its
    // first 255. Writing the full name would put the reader out of step with the next record.
    size_t n = std::min<size_t>(name.size(), 255);
    s.w.u8(static_cast<uint8_t>(n));
    s.w.raw({reinterpret_cast<const uint8_t*>(name.data()), n});
  }
  s.count = count_of(im.imports);
}

// The count is passed through as it was decoded, since nothing here can derive it from the bytes.
void write_raw(SectionOut& s, const RawSection& raw) {
  s.w.raw(raw.bytes);
  s.count = raw.count;
}

// Eight 32-bit words make a record of 32 bytes. The field order must stay the same as in
// read_item.
void write_items(SectionOut& s, const std::vector<ItemRecord>& items) {
  for (const ItemRecord& r : items)
    for (int32_t f : {r.flags, r.ref_block, r.ref_index, r.data_block, r.data_index, r.icon_index,
                      r.name_index, r.func_code})
      s.w.i32(f);
  s.count = count_of(items);
}

void write_reals(SectionOut& s, const ProgramImage& im) {
  for (double d : im.reals) s.w.f64(d);
  s.count = count_of(im.reals);
}

void write_texts(SectionOut& s, const ProgramImage& im) {
  for (const std::u16string& t : im.texts) {
    // The length counts UTF-16 units, not bytes: a text of 3 units is stored as the word 3 and 6
    // bytes.
    s.w.i32(static_cast<int32_t>(t.size()));
    for (char16_t u : t) s.w.u16(u);
  }
  s.count = count_of(im.texts);
}

void write_bools(SectionOut& s, const ProgramImage& im) {
  s.w.raw(im.bools);
  s.count = count_of(im.bools);
}

void write_icons(SectionOut& s, const ProgramImage& im) {
  for (const IconRecord& icon : im.icons) s.w.counted(icon.packed);
  s.count = count_of(im.icons);
}

void write_maps(SectionOut& s, const ProgramImage& im) {
  for (const MapRecord& m : im.maps) {
    s.w.i32(m.width);
    s.w.i32(m.height);
    // The dimensions decide how many cells are written, because read_map computes the same number
    // from them. Missing cells are filled with the default cell and surplus ones dropped: a 3 x 2
    // map holding 4 cells gets 2 default ones.
    int64_t n = grid_count(m.width, m.height);
    for (int64_t i = 0; i < n; ++i) {
      MapCell c = i < static_cast<int64_t>(m.cells.size()) ? m.cells[i] : MapCell{};
      s.w.i32(c.icon);
      s.w.u32(c.param);
    }
  }
  s.count = count_of(im.maps);
}

void write_pictures(SectionOut& s, const ProgramImage& im) {
  for (const PictureRecord& p : im.pictures) {
    s.w.i32(p.width);
    s.w.i32(p.height);
    s.w.counted(p.packed);
  }
  s.count = count_of(im.pictures);
}

// Writes the 32-byte head in the order read_sprite_head expects, then one counted picture per
// phase and direction. A picture missing from the vector becomes a zero length word, so the number
// of pictures agrees with the head.
void write_sprite(ByteWriter& w, const SpriteRecord& sp) {
  w.i32(sp.phases);
  w.i32(sp.directions);
  w.i32(sp.rest_phases);
  w.u16(static_cast<uint16_t>(sp.width));
  w.u16(static_cast<uint16_t>(sp.height));
  w.i32(sp.delay);
  w.i32(sp.level);
  w.f64(sp.steps);
  int64_t n = grid_count(sp.phases, sp.directions);
  static const std::vector<uint8_t> kNone;
  for (int64_t i = 0; i < n; ++i)
    w.counted(i < static_cast<int64_t>(sp.pictures.size()) ? sp.pictures[i] : kNone);
}

void write_sprites(SectionOut& s, const ProgramImage& im) {
  for (const SpriteRecord& sp : im.sprites) write_sprite(s.w, sp);
  s.count = count_of(im.sprites);
}

void write_sounds(SectionOut& s, const ProgramImage& im) {
  for (const SoundRecord& snd : im.sounds) {
    // Rate, format, channels and bits stand between the length and the data, so counted() cannot
    // write this record.
    s.w.i32(static_cast<int32_t>(snd.data.size()));
    s.w.i32(snd.rate);
    s.w.u16(static_cast<uint16_t>(snd.format));
    s.w.u8(snd.channels);
    s.w.u8(snd.bits);
    s.w.raw(snd.data);
  }
  s.count = count_of(im.sounds);
}

void write_music(SectionOut& s, const ProgramImage& im) {
  for (const MusicRecord& m : im.music) s.w.counted(m.data);
  s.count = count_of(im.music);
}

void write_palette(SectionOut& s, const ProgramImage& im) {
  for (uint32_t c : im.palette) s.w.u32(c);
  s.count = count_of(im.palette);
}

// Fills the slots by section index. decode_section pairs the same indexes with its decoders, so a
// section added or moved here must be changed there too.
void write_sections(const ProgramImage& im, SectionOut (&out)[kSectionCount]) {
  write_imports(out[kSecImport], im);
  write_raw(out[kSecClass], im.class_section);
  write_items(out[kSecGlobal], im.global);
  write_items(out[kSecLocal], im.local);
  write_items(out[kSecProgram], im.program);
  write_raw(out[kSecStruc], im.struc_section);
  write_reals(out[kSecReal], im);
  write_texts(out[kSecText], im);
  write_bools(out[kSecBool], im);
  write_icons(out[kSecPicture], im);
  write_maps(out[kSecMap], im);
  write_pictures(out[kSecBackgrnd], im);
  write_sprites(out[kSecSprite], im);
  write_sounds(out[kSecSound], im);
  write_music(out[kSecMusic], im);
  write_palette(out[kSecPalette], im);
}

// The authoring tool marks the sections whose records hold packed pixels.
bool marks_packed(int k) { return k == kSecPicture || k == kSecBackgrnd || k == kSecSprite; }

// Writes 32 bytes per section: size, count, 8 name bytes, the packed mark and three zero words. No
// offset is stored, so the section data must follow in this same index order.
void write_directory(ByteWriter& w, const SectionOut (&sections)[kSectionCount]) {
  for (int k = 0; k < kSectionCount; ++k) {
    w.i32(static_cast<int32_t>(sections[k].w.bytes.size()));
    w.i32(sections[k].count);
    w.raw({reinterpret_cast<const uint8_t*>(kSectionNames[k]), 8});
    w.u32(marks_packed(k) ? 1 : 0);
    for (int i = 0; i < 3; ++i) w.u32(0);
  }
}

// ---- decoding --------------------------------------------------------------------------

std::string section_name(int k) {
  std::string name(kSectionNames[k], 8);
  // Strips the blanks that pad the name to 8 characters. For a name of blanks alone, npos + 1
  // wraps to 0 and the whole string is erased.
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

// Walks the records of one section, reporting a walk that does not fit the directory entry.
class SectionWalk {
 public:
  SectionWalk(const ImageReader& r, int k, std::vector<std::string>& errors)
      : k_(k), count_(r.section_count(k)), cursor_(r.section_cursor(k)), errors_(errors) {
    // Runs in the constructor's body, when errors_ is already bound, so a bad size or count is
    // reported before any record is read.
    check_place(r);
  }

  // Calls read(cursor) once per counted record until one fails.
  template <class F>
  void each(F&& read) {
    // Records carry no index of their starts, so the walk cannot go past a bad one. The number
    // reported is zero-based: if the third of 5 records fails, the message says record 2 of 5. A
    // negative count reads nothing, and bytes in the section are then reported as left over.
    int32_t done = 0;
    while (done < count_ && read(cursor_)) ++done;
    if (done < count_)
      report("record " + std::to_string(done) + " of " + std::to_string(count_) +
             " is cut short or has a negative length");
    else if (!cursor_.at_end())
      report(std::to_string(cursor_.remaining()) + (cursor_.remaining() == 1 ? " byte" : " bytes") +
             " left after the last record");
  }

 private:
  // Problems found here are added to the list without stopping the walk.
  void check_place(const ImageReader& r) {
    int32_t size = r.section_size(k_);
    if (size < 0) report("size " + std::to_string(size) + " is negative");
    else if (!r.section_in_bounds(k_))
      report("size " + std::to_string(size) + " at offset " + std::to_string(r.section_start(k_)) +
             " runs past the end of the image (" + std::to_string(r.size()) + " bytes)");
    if (count_ < 0) report("count " + std::to_string(count_) + " is negative");
  }
  void report(const std::string& what) { errors_.push_back("section " + section_name(k_) + ": " + what); }

  int k_;
  int32_t count_;
  ByteCursor cursor_;
  std::vector<std::string>& errors_;
};

bool read_item(ByteCursor& c, ItemRecord& r) {
  // The size is tested first, so a record cut short fails before a field is read and the cursor
  // stays at its start; the read_* functions get the same effect from transact.
  return c.remaining() >= kItemRecordSize && c.read_i32(r.flags) && c.read_i32(r.ref_block) &&
         c.read_i32(r.ref_index) && c.read_i32(r.data_block) && c.read_i32(r.data_index) &&
         c.read_i32(r.icon_index) && c.read_i32(r.name_index) && c.read_i32(r.func_code);
}

std::vector<uint8_t> copy_of(std::span<const uint8_t> b) { return {b.begin(), b.end()}; }

void decode_imports(SectionWalk& w, ProgramImage& out) {
  // As in the other decoders, a record is appended after its read has succeeded, so out keeps the
  // good records that precede a bad one.
  w.each([&](ByteCursor& c) {
    std::span<const uint8_t> name;
    if (!read_import_name(c, name)) return false;
    out.imports.emplace_back(name.begin(), name.end());
    return true;
  });
}

// CLASS and STRUC have no record layout the runtime knows: they are kept whole.
void decode_raw(const ImageReader& r, int k, RawSection& out) {
  out.count = r.section_count(k);
  out.bytes = copy_of(r.section_bytes(k));
}

void decode_items(SectionWalk& w, std::vector<ItemRecord>& out) {
  w.each([&](ByteCursor& c) {
    ItemRecord rec;
    if (!read_item(c, rec)) return false;
    out.push_back(rec);
    return true;
  });
}

void decode_reals(SectionWalk& w, ProgramImage& out) {
  w.each([&](ByteCursor& c) {
    double d;
    if (!c.read_f64(d)) return false;
    out.reals.push_back(d);
    return true;
  });
}

void decode_texts(SectionWalk& w, ProgramImage& out) {
  w.each([&](ByteCursor& c) {
    TextView t;
    if (!read_text(c, t)) return false;
    // The cast is sound because read_text has already refused a negative length. The string gets
    // its full size first and is then filled unit by unit.
    std::u16string& s = out.texts.emplace_back(static_cast<size_t>(t.units), u'\0');
    for (int32_t i = 0; i < t.units; ++i) s[i] = t.unit(i);
    return true;
  });
}

void decode_bools(SectionWalk& w, ProgramImage& out) {
  w.each([&](ByteCursor& c) {
    uint8_t b;
    if (!c.read_u8(b)) return false;
    out.bools.push_back(b);
    return true;
  });
}

void decode_icons(SectionWalk& w, ProgramImage& out) {
  w.each([&](ByteCursor& c) {
    PackedView p;
    if (!read_packed(c, p)) return false;
    out.icons.push_back({copy_of(p.bytes)});
    return true;
  });
}

void decode_maps(SectionWalk& w, ProgramImage& out) {
  w.each([&](ByteCursor& c) {
    MapView m;
    if (!read_map(c, m)) return false;
    // The reference stays valid through the loop because rec.cells grows there, not out.maps.
    MapRecord& rec = out.maps.emplace_back(MapRecord{m.width, m.height, {}});
    for (int64_t i = 0; i < m.cell_count(); ++i) rec.cells.push_back(m.cell(i));
    return true;
  });
}

void decode_pictures(SectionWalk& w, ProgramImage& out) {
  w.each([&](ByteCursor& c) {
    PictureView p;
    if (!read_picture(c, p)) return false;
    out.pictures.push_back({p.width, p.height, copy_of(p.packed.bytes)});
    return true;
  });
}

// Head and pictures are separate reads, so a failure in a picture leaves the cursor after the
// parts already read and sp partly filled. decode_sprites then drops sp, and the walk ends there.
bool read_sprite(ByteCursor& c, SpriteRecord& sp) {
  SpriteHead h;
  if (!read_sprite_head(c, h)) return false;
  sp = {h.phases, h.directions, h.rest_phases, h.width, h.height, h.delay, h.level, h.steps, {}};
  // A damaged head can claim a huge number of pictures, but each one needs at least its 4-byte
  // length word, so the loop stops when the section's bytes run out.
  for (int64_t i = 0; i < h.picture_count(); ++i) {
    PackedView p;
    if (!read_packed(c, p)) return false;
    sp.pictures.push_back(copy_of(p.bytes));
  }
  return true;
}

void decode_sprites(SectionWalk& w, ProgramImage& out) {
  w.each([&](ByteCursor& c) {
    SpriteRecord sp;
    if (!read_sprite(c, sp)) return false;
    out.sprites.push_back(std::move(sp));
    return true;
  });
}

void decode_sounds(SectionWalk& w, ProgramImage& out) {
  w.each([&](ByteCursor& c) {
    SoundView s;
    if (!read_sound(c, s)) return false;
    // The length is not kept in the record; write_sounds takes it from the size of the data.
    out.sounds.push_back({s.rate, s.format, s.channels, s.bits, copy_of(s.data)});
    return true;
  });
}

void decode_music(SectionWalk& w, ProgramImage& out) {
  w.each([&](ByteCursor& c) {
    MusicView m;
    if (!read_music(c, m)) return false;
    out.music.push_back({copy_of(m.data)});
    return true;
  });
}

void decode_palette(SectionWalk& w, ProgramImage& out) {
  w.each([&](ByteCursor& c) {
    uint32_t v;
    if (!c.read_u32(v)) return false;
    out.palette.push_back(v);
    return true;
  });
}

void decode_section(const ImageReader& r, int k, ProgramImage& out, std::vector<std::string>& errors) {
  // Built for every section, even the two raw ones that do not walk it, because its constructor
  // checks the size and the count.
  SectionWalk w(r, k, errors);
  switch (k) {
    case kSecImport: return decode_imports(w, out);
    case kSecClass: return decode_raw(r, k, out.class_section);
    case kSecGlobal: return decode_items(w, out.global);
    case kSecLocal: return decode_items(w, out.local);
    case kSecProgram: return decode_items(w, out.program);
    case kSecStruc: return decode_raw(r, k, out.struc_section);
    case kSecReal: return decode_reals(w, out);
    case kSecText: return decode_texts(w, out);
    case kSecBool: return decode_bools(w, out);
    case kSecPicture: return decode_icons(w, out);
    case kSecMap: return decode_maps(w, out);
    case kSecBackgrnd: return decode_pictures(w, out);
    case kSecSprite: return decode_sprites(w, out);
    case kSecSound: return decode_sounds(w, out);
    case kSecMusic: return decode_music(w, out);
    default: return decode_palette(w, out);
  }
}

// Header and directory problems that leave nothing to decode.
std::string header_error(const ImageReader& r) {
  // The order matters: the size is tested before the first bytes are looked at, and the directory
  // must be complete before the data offset is judged.
  if (r.size() < kMinImageSize)
    return "image is " + std::to_string(r.size()) + " bytes; a program image has at least " +
           std::to_string(kMinImageSize);
  if (std::memcmp(r.base(), "MOK", 3) != 0) return "not a program image: it does not start with \"MOK\"";
  if (r.base()[3] != 1) return "unsupported image version " + std::to_string(r.base()[3]) + " (expected 1)";
  if (!r.directory_complete())
    return "the section directory is cut short: the image is " + std::to_string(r.size()) +
           " bytes, the directory ends at " + std::to_string(kImageDataOffset);
  if (r.data_offset() < kImageDataOffset)
    return "data offset " + std::to_string(r.data_offset()) + " lies inside the header and directory";
  return {};
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += (all.empty() ? "" : "\n") + l;
  return all;
}

}  // namespace

std::vector<uint8_t> write_image(const ProgramImage& image) {
  // Sections are finished first so that the directory can state their sizes. The header takes 16
  // bytes and each directory entry 32; the data comes straight after, so kImageDataOffset has to
  // equal that total.
  SectionOut sections[kSectionCount];
  write_sections(image, sections);
  ByteWriter w;
  w.raw({reinterpret_cast<const uint8_t*>("MOK\x01"), 4});
  w.u32(0);
  w.i32(kImageDataOffset);
  w.i32(kSectionCount);
  write_directory(w, sections);
  for (const SectionOut& s : sections) w.raw(s.w.bytes);
  // bytes is a member of w, so without the move the return would copy the whole image.
  return std::move(w.bytes);
}

bool decode_image(std::span<const uint8_t> bytes, ProgramImage& out, std::string& error) {
  // Clears what the caller passed in, so a header error leaves an empty image and no old records
  // mix with new ones.
  out = ProgramImage{};
  ImageReader r(bytes);
  error = header_error(r);
  if (!error.empty()) return false;
  std::vector<std::string> errors;
  for (int k = 0; k < kSectionCount; ++k) {
    // A section's place depends on the sizes before it, so once one is unusable the rest cannot be
    // found. Other errors do not stop the loop: a bad record in one section still lets the next be
    // decoded, and a false result can come with a partly filled out.
    if (!r.section_located(k)) {
      errors.push_back("section " + section_name(k) + " and those after it cannot be located: " +
                       "an earlier section's size is negative or runs past the end");
      break;
    }
    decode_section(r, k, out, errors);
  }
  error = join_lines(errors);
  return errors.empty();
}

// Compares steps by its bits, so a sprite holding a NaN there still equals its decoded copy.
bool SpriteRecord::operator==(const SpriteRecord& o) const {
  return phases == o.phases && directions == o.directions && rest_phases == o.rest_phases &&
         width == o.width && height == o.height && delay == o.delay && level == o.level &&
         same_bits(steps, o.steps) && pictures == o.pictures;
}

bool ProgramImage::operator==(const ProgramImage& o) const {
  // Passing both end iterators makes lists of different lengths unequal and keeps the comparison
  // from reading past the shorter one.
  auto same_reals = std::equal(reals.begin(), reals.end(), o.reals.begin(), o.reals.end(), same_bits);
  return same_reals && imports == o.imports && class_section == o.class_section &&
         struc_section == o.struc_section && global == o.global && local == o.local &&
         program == o.program && texts == o.texts && bools == o.bools && icons == o.icons &&
         maps == o.maps && pictures == o.pictures && sprites == o.sprites && sounds == o.sounds &&
         music == o.music && palette == o.palette;
}

}  // namespace mokel
