// The values of the source format that come from media files or stand for media (pictures,
// backgrounds, maps, sprites, sounds, music), with their inline forms.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "asm/assembler_internal.h"
#include "asm/source_model.h"
#include "base/file_bytes.h"
#include "image/pixel_codec.h"
#include "media/media_bytes.h"
#include "media/midi_file.h"
#include "media/sprite_file.h"
#include "media/wav_file.h"

namespace mokel::source {

namespace {

// The most pictures a sprite of the source may have, in either form.
constexpr int64_t kMaxSpritePictures = 65536;

// Why a sprite file's first bytes are refused: no signature, a short header, or the values
// of a header some field of which lies outside the file format's ranges.
std::string sprite_file_refusal(std::span<const uint8_t> b) {
  if (b.size() < 4 || std::memcmp(b.data(), "MSPR", 4) != 0) return "not a sprite file (it does not start with MSPR)";
  // The fields below are read at fixed offsets up to byte 39, so the length has to be checked
  // first.
  if (b.size() < media::kSpriteFileHeadSize) return "truncated sprite file: the header is cut short";
  double steps = 0;
  // The step value is a double stored as two little-endian 32-bit halves, low half first. A low
  // half of 0 and a high half of 0x3FF00000 give 1.0; memcpy carries the bit pattern over without
  // converting it.
  uint64_t bits = static_cast<uint64_t>(media::le32(b, 28)) | static_cast<uint64_t>(media::le32(b, 32)) << 32;
  std::memcpy(&steps, &bits, sizeof steps);
  char text[64];
  std::snprintf(text, sizeof text, "%g", steps);
  // The counts are shown as signed numbers, so bytes FF FF FF FF appear as -1 and not as
  // 4294967295. Width and height are read unsigned.
  auto i32 = [&](size_t at) { return std::to_string(static_cast<int32_t>(media::le32(b, at))); };
  auto i16 = [&](size_t at) { return std::to_string(static_cast<int16_t>(media::le16(b, at))); };
  return "bad sprite file: its header is out of range (" + i32(4) + " phases, " + i32(8) + " directions, " +
         i32(12) + " rest phases, " + std::to_string(media::le16(b, 16)) + " x " + std::to_string(media::le16(b, 18)) +
         " pixels, delay " + i32(20) + ", steps " + text + ", " + i16(36) + " colours, packing " + i16(38) + ")";
}

// A sprite file as a sprite record: the file's counts and constants, and its pictures mapped
// to the standard palette through the file's colour table, each packed on its own as the
// image keeps them (the file packs all of them as one stream). A file that ends early is
// refused here, though a program reading it at run time would take what it holds.
bool sprite_from_file(std::span<const uint8_t> bytes, SpriteRecord& s, std::string& why) {
  media::SpriteFileHead head;
  std::vector<uint8_t> pixels;
  const media::SpriteFileRead r = media::read_sprite_file(bytes, head, pixels);
  if (r.status == media::SpriteFileStatus::Refused) {
    why = sprite_file_refusal(bytes);
    return false;
  }
  if (r.status == media::SpriteFileStatus::Truncated) {
    why = "truncated sprite file: its colour table or pixel data end early";
    return false;
  }
  // The record keeps width and height in 16-bit signed fields; a larger size would turn negative
  // in the casts below.
  if (head.width > 32767 || head.height > 32767) {
    why = "a sprite picture is at most 32767 pixels wide and high; these are " + std::to_string(head.width) + " x " +
          std::to_string(head.height);
    return false;
  }
  // The product is formed in 64 bits because two large 32-bit counts would overflow: 65536 x 65536
  // does not fit.
  if (int64_t{head.phases} * head.directions > kMaxSpritePictures) {
    why = "a sprite has at most 65536 pictures; this one has " + std::to_string(head.phases) + " x " +
          std::to_string(head.directions);
    return false;
  }
  s = SpriteRecord{};
  s.phases = head.phases;
  s.directions = head.directions;
  s.rest_phases = head.rest_phases;
  s.width = static_cast<int16_t>(head.width);
  s.height = static_cast<int16_t>(head.height);
  s.delay = head.delay;
  s.level = head.level;
  s.steps = head.steps;
  const size_t size = static_cast<size_t>(head.picture_pixels());
  // The decoded pixels hold the pictures end to end. For 32 x 32 pictures `size` is 1024, so the
  // slices start at 0, 1024, 2048 and so on, each packed as a separate picture.
  for (size_t at = 0; at < pixels.size(); at += size)
    s.pictures.push_back(pack_pixels(std::span<const uint8_t>(pixels).subspan(at, size), head.width));
  return true;
}

}  // namespace

// ---- media files -----------------------------------------------------------------------------

bool Assembler::read_media(const Token& t, Pos pos, std::vector<uint8_t>& bytes, std::string& shown) {
  std::string path, e;
  if (t.kind != TokKind::String || !decode_utf8(t.text, path, e)) {
    // An empty `e` means the token was no string at all; otherwise it holds the reason why the
    // string could not be decoded.
    err(pos, e.empty() ? "a file name in quotes was expected after 'file'" : e);
    return false;
  }
  // Kept before the base directory is joined on, so messages name the file the way the source
  // does.
  shown = path;
  std::filesystem::path p(path);
  // Relative names count from base_dir_ when one is set. An absolute name, or a relative one
  // without a base directory, is used as it stands.
  if (p.is_relative() && !base_dir_.empty()) p = std::filesystem::path(base_dir_) / p;
  if (!read_file_bytes(p.string(), bytes, e)) {
    err(pos, e);
    return false;
  }
  return true;
}

// After `file`: reads the named file and gives its bytes to `take`, which fills the value
// from them or says why it cannot; its reason is reported with the file's name.
bool Assembler::value_from_file(Cursor& c, const FileReader& take) {
  // Taken before the name is consumed, so that read errors and the reasons given by `take` point
  // to the file name.
  Pos pos = c.pos();
  if (c.done()) {
    err(pos, "a file name in quotes was expected after 'file'");
    return false;
  }
  std::vector<uint8_t> bytes;
  std::string shown, why;
  // read_media has already reported the reason, so a second message here would be a duplicate.
  if (!read_media(c.next(), pos, bytes, shown)) return false;
  if (!take(bytes, why)) {
    err(pos, shown + ": " + why);
    return false;
  }
  return true;
}

// Decodes the picture inside value_from_file, which reports any failure. Callers only pass the
// false on and add no message.
bool Assembler::picture_from_file(Cursor& c, IndexedPicture& pic) {
  return value_from_file(c, [&](std::vector<uint8_t>& bytes, std::string& why) {
    return media::read_picture(bytes, pic, why);
  });
}

// ---- pictures --------------------------------------------------------------------------------

bool Assembler::icon_value(ValueForm& f, IconRecord& out) {
  Cursor& c = f.c;
  if (c.is_word("file")) {
    c.next();
    // Remembers where the file name stands, because the cursor has moved past it by the time the
    // size is checked.
    Pos tp = c.pos();
    IndexedPicture pic;
    if (!picture_from_file(c, pic)) return false;
    if (pic.width != 32 || pic.height != 32) {
      err(tp, "an icon is 32 x 32 pixels; this picture is " + std::to_string(pic.width) + " x " +
                  std::to_string(pic.height) + " (declare it as a background for any size)");
      return false;
    }
    out.packed = pack_pixels(pic.pixels, 32);
    return true;
  }
  if (c.is_word("packed")) {
    c.next();
    // Marks the indented lines as part of this value, since hex_bytes goes on reading there. The
    // file form leaves the flag alone.
    f.used_children = true;
    return hex_bytes(c, &f.line, out.packed);
  }
  return form_mistake(kFuncIcon, f.pos);
}

// Unlike an icon, a background has no fixed size, so the record carries width and height: taken
// from the file, or written in front of the packed bytes.
bool Assembler::picture_value(ValueForm& f, PictureRecord& out) {
  Cursor& c = f.c;
  if (c.is_word("file")) {
    c.next();
    IndexedPicture pic;
    if (!picture_from_file(c, pic)) return false;
    out.width = pic.width;
    out.height = pic.height;
    out.packed = pack_pixels(pic.pixels, pic.width);
    return true;
  }
  if (c.is_word("packed")) {
    c.next();
    f.used_children = true;
    // The sizes have to be read before the bytes, because hex_bytes would take the two numbers for
    // hexadecimal words.
    if (!attr_int(c, out.width) || !attr_int(c, out.height)) {
      err(f.pos, "a packed background reads: packed WIDTH HEIGHT HEX...");
      return false;
    }
    return hex_bytes(c, &f.line, out.packed);
  }
  return form_mistake(kFuncPicture, f.pos);
}

// ---- sounds and music ------------------------------------------------------------------------

bool Assembler::sound_value(ValueForm& f, SoundRecord& out) {
  Cursor& c = f.c;
  if (c.is_word("file")) {
    c.next();
    return value_from_file(c, [&](std::vector<uint8_t>& bytes, std::string& why) {
      return media::read_wav(bytes, out, why);
    });
  }
  if (!c.is_word("pcm")) return form_mistake(kFuncSound, f.pos);
  c.next();
  f.used_children = true;
  std::map<std::string, std::pair<std::string, Pos>> keys;
  // The settings come before the samples. parse_keys stops at the first word without '=', which
  // leaves the cursor on the first hex word.
  if (!parse_keys(c, keys, {"rate", "channels", "bits", "format"})) return false;
  // These values hold for settings that are not written: the default sound's rate, one channel, 8
  // bits and format 1.
  int64_t rate = default_values().sound.rate, channels = 1, bits = 8, format = 1;
  // The ranges are those of the record's fields, so the casts below lose nothing.
  if (!key_int(keys, "rate", INT32_MIN, INT32_MAX, rate) || !key_int(keys, "channels", 0, 255, channels) ||
      !key_int(keys, "bits", 0, 255, bits) || !key_int(keys, "format", 0, 65535, format))
    return false;
  out.rate = static_cast<int32_t>(rate);
  out.channels = static_cast<uint8_t>(channels);
  out.bits = static_cast<uint8_t>(bits);
  // The field is signed but the source writes the number unsigned; the 16 bits are kept, so 65534
  // is stored as -2.
  out.format = static_cast<int16_t>(static_cast<uint16_t>(format));
  return hex_bytes(c, &f.line, out.data);
}

bool Assembler::music_value(ValueForm& f, MusicRecord& out) {
  Cursor& c = f.c;
  if (c.is_word("file")) {
    c.next();
    return value_from_file(c, [&](std::vector<uint8_t>& bytes, std::string& why) {
      // The file is checked first and then handed over whole: the record takes over the buffer
      // without copying it. The written `midi` form below takes its bytes without this check.
      if (!media::check_midi(bytes, why)) return false;
      out.data = std::move(bytes);
      return true;
    });
  }
  if (!c.is_word("midi")) return form_mistake(kFuncMusic, f.pos);
  c.next();
  f.used_children = true;
  return hex_bytes(c, &f.line, out.data);
}

// ---- maps and sprites ------------------------------------------------------------------------

bool Assembler::map_value(ValueForm& f, Value* v) {
  if (!f.c.is_word("map")) return form_mistake(kFuncMap, f.pos);
  f.c.next();
  f.used_children = true;
  Cursor& c = f.c;
  const Line& line = f.line;
  int32_t w = 0, h = 0;
  Pos p = c.pos();
  if (!attr_int(c, w) || !attr_int(c, h)) {
    err(p, "a map reads: map WIDTH HEIGHT, then one indented line of cells per row, top row first");
    return false;
  }
  // The loader would make a side below 1 a side of 1 and then find the cells missing. Only
  // the record form writes such a map, as an image holds it.
  if (!records_mode_ && (w < 1 || h < 1)) {
    err(p, "a map is at least 1 x 1 cells; this one is " + std::to_string(w) + " x " + std::to_string(h));
    return false;
  }
  // The product is formed in 64 bits so it cannot overflow. A side of 0 or less, which gets this
  // far only in records mode, gives a map without cells.
  int64_t cells = w > 0 && h > 0 ? int64_t{w} * h : 0;
  // Checked before the cells are allocated, so a mistyped size cannot ask for a huge block of
  // memory.
  if (cells > 16 * 1024 * 1024) {
    err(p, "a map holds at most 16777216 cells");
    return false;
  }
  v->map.width = w;
  v->map.height = h;
  v->map.cells.assign(static_cast<size_t>(cells), MapCell{});
  // The record already holds the written height. Setting the local `h` to 0 only means that no row
  // lines are expected and the loop does not run.
  if (cells == 0) h = 0;
  if (static_cast<int32_t>(line.children.size()) != h) {
    err(p, "the map has " + std::to_string(h) + " rows but " + std::to_string(line.children.size()) +
               " indented lines follow");
    return false;
  }
  // From here on mistakes are gathered instead of ending the parse, so several bad cells can be
  // reported in one run.
  bool ok = true;
  for (int32_t r = 0; r < h; ++r) {
    const Line& row = line.children[r];
    // Cells are stored from the bottom row up. In a map 4 wide and 3 high, the first written row
    // has y = 2, and its second cell is stored at 1 + 2 * 4 = 9.
    int32_t y = h - 1 - r;  // rows are written as they appear on screen: top row first
    Cursor k(row);
    int32_t x = 0;
    while (!k.done()) {
      Pos cp = k.pos();
      // Must come before the cell is addressed: x = w would reach into the neighbouring row or
      // past the end.
      if (x >= w) {
        err(cp, "this row has more than " + std::to_string(w) + " cells");
        ok = false;
        break;
      }
      MapCell& cell = v->map.cells[static_cast<size_t>(x) + static_cast<size_t>(y) * w];
      const Token& t = k.next();
      int64_t n = 0;
      std::u16string name;
      if (t.kind == TokKind::Word && t.text == ".") {
        cell.icon = -1;
      } else if (t.kind == TokKind::Word && parse_int(t.text, n) && n >= INT32_MIN && n <= INT32_MAX) {
        cell.icon = static_cast<int32_t>(n);
      } else if (token_name(t, name)) {
        // The icon's index is not known until the values are placed, so the cell's position, the
        // name and its place in the source are noted for resolve_names.
        v->cell_names.push_back({static_cast<size_t>(x) + static_cast<size_t>(y) * w, name, cp});
      } else {
        err(cp, "a cell is '.', an icon number or an icon name, optionally followed by :PARAMETER");
        ok = false;
      }
      if (k.is(TokKind::Colon)) {
        k.next();
        Pos pp = k.pos();
        // Both signed and unsigned spellings are accepted: -1 and 4294967295 store the same 32
        // bits.
        if (!k.is(TokKind::Word) || !parse_int(k.peek()->text, n) || n < INT32_MIN || n > 0xFFFFFFFFll) {
          err(pp, "a cell parameter is a 32-bit number");
          ok = false;
        } else {
          cell.param = static_cast<uint32_t>(n);
        }
        // The word is skipped even when it is no valid parameter, otherwise it would be read as
        // the next cell.
        if (k.is(TokKind::Word)) k.next();
      }
      // A bad cell still takes up its column, so the cells after it keep their right places.
      ++x;
    }
    // Reported only while there is no earlier mistake in the map, since that may be the reason for
    // the short row. The position is the end of the line, where cells are lacking.
    if (x < w && ok) {
      err({row.number, row.end_column}, "this row has " + std::to_string(x) + " cells; the map is " +
                                            std::to_string(w) + " wide");
      ok = false;
    }
  }
  return ok;
}

// Reads a sprite file, or the written form: counts, settings, then one indented line per picture.
// Picture files fix the sprite's size, whereas packed pictures say nothing about it, so there the
// settings or the defaults decide.
bool Assembler::sprite_value(ValueForm& f, SpriteRecord& s) {
  if (f.c.is_word("file")) {
    f.c.next();
    return value_from_file(f.c, [&](std::vector<uint8_t>& bytes, std::string& why) {
      return sprite_from_file(bytes, s, why);
    });
  }
  if (!f.c.is_word("sprite")) return form_mistake(kFuncSprite, f.pos);
  f.c.next();
  f.used_children = true;
  Cursor& c = f.c;
  const Line& line = f.line;
  Pos p = c.pos();
  int32_t phases = 0, directions = 0;
  if (!attr_int(c, phases) || !attr_int(c, directions) ||
      (phases > 0 && directions > 0 && int64_t{phases} * directions > kMaxSpritePictures)) {
    err(p, "a sprite reads: sprite PHASES DIRECTIONS [rest= delay= level= steps= width= height=]");
    return false;
  }
  if (!records_mode_ && (phases < 1 || directions < 1)) {
    err(p, "a sprite has at least one phase and one direction; this one has " + std::to_string(phases) + " x " +
               std::to_string(directions));
    return false;
  }
  std::map<std::string, std::pair<std::string, Pos>> keys;
  if (!parse_keys(c, keys, {"rest", "delay", "level", "steps", "width", "height"})) return false;
  s = SpriteRecord{};
  s.phases = phases;
  s.directions = directions;
  // These stand when a setting is missing, as key_int leaves its output alone then.
  int64_t rest = 1, delay = 55, level = 1000, width = 32, height = 32;
  // The ranges of width and height match the record's 16-bit fields. The chain ends at the first
  // bad setting, so only that one is reported.
  bool ok = key_int(keys, "rest", INT32_MIN, INT32_MAX, rest) && key_int(keys, "delay", INT32_MIN, INT32_MAX, delay) &&
            key_int(keys, "level", INT32_MIN, INT32_MAX, level) && key_int(keys, "width", -32768, 32767, width) &&
            key_int(keys, "height", -32768, 32767, height);
  if (auto it = keys.find("steps"); it != keys.end() && it->second.first.rfind("0x", 0) == 0) {
    // The 64 bits of the number, for the values a decimal cannot spell (NaN payloads).
    uint64_t bits = 0;
    const std::string& h = it->second.first;
    // from_chars does not accept a "0x" prefix in base 16, so reading starts two characters in.
    auto hex = std::from_chars(h.data() + 2, h.data() + h.size(), bits, 16);
    // 18 characters are the prefix and 16 digits, the most that 64 bits can hold. The end must be
    // reached too, which refuses trailing characters. 0x3ff0000000000000 gives 1.0.
    if (h.size() > 18 || hex.ec != std::errc() || hex.ptr != h.data() + h.size()) {
      err(it->second.second, "steps=0x... holds 16 hexadecimal digits");
      ok = false;
    }
    std::memcpy(&s.steps, &bits, sizeof bits);
  } else if (it != keys.end()) {
    // parse_real reads from a cursor, so the setting's text is wrapped in a line with one token.
    // It keeps the original line and column, which lets errors point to the value in the source.
    Line tmp;
    tmp.number = it->second.second.line;
    tmp.tokens.push_back({TokKind::Word, it->second.first, it->second.second.col});
    Cursor k(tmp);
    ok = parse_real(k, s.steps) && ok;
  }
  if (!ok) return false;
  s.rest_phases = static_cast<int32_t>(rest);
  s.delay = static_cast<int32_t>(delay);
  s.level = static_cast<int32_t>(level);
  // Counts of 0 or less mean no pictures; the check also keeps a negative count from becoming a
  // huge unsigned number.
  size_t n = phases > 0 && directions > 0 ? static_cast<size_t>(phases) * directions : 0;
  if (line.children.size() != n) {
    err(p, "the sprite has " + std::to_string(n) + " pictures (phases x directions) but " +
               std::to_string(line.children.size()) + " indented lines follow");
    return false;
  }
  // Size of the first picture read from a file; -1 means none has set it yet.
  int32_t fw = -1, fh = -1;
  for (const Line& frame : line.children) {
    Cursor k(frame);
    Pos fp = k.pos();
    if (k.is_word("file")) {
      k.next();
      IndexedPicture pic;
      Pos tp = k.pos();
      if (!picture_from_file(k, pic)) {
        ok = false;
        // Goes on with the next line so that mistakes in later pictures are reported in the same
        // run.
        continue;
      }
      if (pic.width > 32767 || pic.height > 32767) {
        err(tp, "a sprite picture is at most 32767 pixels wide and high");
        ok = false;
        continue;
      }
      // The record has a single width and height for all its pictures, so each later file must
      // match the first.
      if (fw >= 0 && (pic.width != fw || pic.height != fh)) {
        err(tp, "every picture of a sprite has one size: this one is " + std::to_string(pic.width) + " x " +
                    std::to_string(pic.height) + ", the first " + std::to_string(fw) + " x " + std::to_string(fh));
        ok = false;
        continue;
      }
      fw = pic.width;
      fh = pic.height;
      s.pictures.push_back(pack_pixels(pic.pixels, pic.width));
      if (!k.done()) err(k.pos(), "unexpected '" + k.peek()->text + "'");
    } else if (k.is_word("packed")) {
      k.next();
      std::vector<uint8_t> bytes;
      // hex_bytes stands first so that it runs even after an earlier mistake. With `ok` in front,
      // its errors would go unreported.
      ok = hex_bytes(k, &frame, bytes) && ok;
      s.pictures.push_back(std::move(bytes));
    } else {
      err(fp, "a sprite picture line reads: file \"name.png\", or packed HEX");
      ok = false;
    }
  }
  bool given_w = keys.count("width") != 0, given_h = keys.count("height") != 0;
  if (fw >= 0) {
    // Written sizes may accompany picture files but must agree with them. With 48 x 48 files,
    // width=48 is accepted and width=32 is an error.
    if ((given_w && width != fw) || (given_h && height != fh)) {
      err(p, "width= and height= differ from the size of the picture files");
      ok = false;
    }
    width = fw;
    height = fh;
  }
  // Without a setting or a picture file a side is 32. The casts lose nothing, as settings and
  // files were both held to the 16-bit range.
  s.width = static_cast<int16_t>(given_w || fw >= 0 ? width : 32);
  s.height = static_cast<int16_t>(given_h || fw >= 0 ? height : 32);
  if (ok && !records_mode_ && (s.width < 1 || s.height < 1)) {
    err(p, "a sprite is at least 1 x 1 pixels; this one is " + std::to_string(s.width) + " x " +
               std::to_string(s.height));
    ok = false;
  }
  return ok;
}

}  // namespace mokel::source
