// The value forms of the source format (numbers, texts, media written inline or read from
// files) and the attributes in square brackets.
#include <cstring>
#include <filesystem>

#include "asm/assembler_internal.h"
#include "asm/source_model.h"
#include "image/pixel_codec.h"

namespace mokel::source {

// ---- values --------------------------------------------------------------------------------

bool Assembler::parse_real(Cursor& c, double& out) {
  Pos pos = c.pos();
  if (!c.is(TokKind::Word)) {
    err(pos, "a number was expected");
    return false;
  }
  std::string w = c.next().text;
  if (w == "nan" || w == "-nan") {
    uint64_t bits = w == "nan" ? 0x7FF8000000000000ull : 0xFFF8000000000000ull;
    if (c.is(TokKind::LParen)) {
      c.next();
      int64_t v;
      Pos p = c.pos();
      std::string h = c.is(TokKind::Word) ? c.next().text : std::string();
      if (h.size() < 3 || h.substr(0, 2) != "0x" || h.size() > 18 ||
          std::from_chars(h.data() + 2, h.data() + h.size(), bits, 16).ec != std::errc()) {
        err(p, "nan(...) holds the 64 bits of the number in hexadecimal, as in nan(0x7ff8000000000001)");
        return false;
      }
      (void)v;
      if (!c.is(TokKind::RParen)) {
        err(c.pos(), "missing ')'");
        return false;
      }
      c.next();
    }
    std::memcpy(&out, &bits, sizeof out);
    return true;
  }
  if (!parse_real_word(w, out)) {
    err(pos, "'" + w + "' is not a number");
    return false;
  }
  return true;
}

bool Assembler::hex_lines(const std::vector<Line>& lines, std::vector<uint8_t>& out) {
  bool ok = true;
  for (const Line& l : lines) {
    Cursor k(l);
    ok = hex_bytes(k, nullptr, out) && ok;
    if (!l.children.empty()) {
      err({l.children[0].number, l.children[0].indent + 1}, "hexadecimal lines take no indented lines");
      ok = false;
    }
  }
  return ok;
}

// Reads the hex words left on the cursor's line and, when `continuation` is given, the lines
// indented under it.
bool Assembler::hex_bytes(Cursor& c, const Line* continuation, std::vector<uint8_t>& out) {
  bool ok = true;
  while (!c.done() && !c.is(TokKind::LBrack)) {
    Pos p = c.pos();
    const Token& t = c.next();
    if (t.kind != TokKind::Word || t.text.size() % 2 != 0) {
      err(p, "bytes are written as pairs of hexadecimal digits");
      ok = false;
      continue;
    }
    for (size_t i = 0; i < t.text.size(); i += 2) {
      int h = hex_digit(t.text[i]), l = hex_digit(t.text[i + 1]);
      if (h < 0 || l < 0) {
        err(p, "'" + t.text + "' is not hexadecimal");
        ok = false;
        break;
      }
      out.push_back(static_cast<uint8_t>(h * 16 + l));
    }
  }
  if (continuation) ok = hex_lines(continuation->children, out) && ok;
  return ok;
}

// After `file`: the file name must follow.
bool Assembler::has_file_argument(Cursor& c, Pos pos) {
  if (!c.done()) return true;
  err(pos, "a file name in quotes was expected after 'file'");
  return false;
}

// After `file`: reads the named media file.
bool Assembler::read_file_argument(Cursor& c, Pos pos, std::vector<uint8_t>& bytes, std::string& shown) {
  return has_file_argument(c, pos) && read_media(c.next(), pos, bytes, shown);
}

bool Assembler::read_media(const Token& t, Pos pos, std::vector<uint8_t>& bytes, std::string& shown) {
  std::string path, e;
  if (t.kind != TokKind::String || !decode_utf8(t.text, path, e)) {
    err(pos, e.empty() ? "a file name in quotes was expected after 'file'" : e);
    return false;
  }
  shown = path;
  std::filesystem::path p(path);
  if (p.is_relative() && !base_dir_.empty()) p = std::filesystem::path(base_dir_) / p;
  if (!read_file_bytes(p.string(), bytes, e)) {
    err(pos, e);
    return false;
  }
  return true;
}

bool Assembler::picture_from_file(const Token& t, Pos pos, IndexedPicture& pic) {
  std::vector<uint8_t> bytes;
  std::string shown, e;
  if (!read_media(t, pos, bytes, shown)) return false;
  if (!read_picture(bytes, pic, e)) {
    err(pos, shown + ": " + e);
    return false;
  }
  return true;
}

bool Assembler::parse_keys(Cursor& c, std::map<std::string, std::pair<std::string, Pos>>& keys,
                           std::initializer_list<const char*> allowed) {
  while (c.is(TokKind::Word) && c.is(TokKind::Equals, 1)) {
    Pos p = c.pos();
    std::string key = c.next().text;
    c.next();
    bool known = false;
    for (const char* a : allowed) known = known || key == a;
    if (!known) {
      std::string list;
      for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
      err(p, "unknown setting '" + key + "' (expected " + list + ")");
      return false;
    }
    if (!c.is(TokKind::Word)) {
      err(c.pos(), "a value was expected after '" + key + "='");
      return false;
    }
    keys[key] = {c.peek()->text, c.pos()};
    c.next();
  }
  return true;
}

bool Assembler::key_int(std::map<std::string, std::pair<std::string, Pos>>& keys, const char* key, int64_t lo,
                        int64_t hi, int64_t& out) {
  auto it = keys.find(key);
  if (it == keys.end()) return true;
  int64_t v;
  if (!parse_int(it->second.first, v) || v < lo || v > hi) {
    err(it->second.second, std::string(key) + " is a whole number from " + std::to_string(lo) + " to " +
                               std::to_string(hi));
    return false;
  }
  out = v;
  return true;
}

bool Assembler::parse_map(Cursor& c, const Line& line, Value* v) {
  int32_t w = 0, h = 0;
  Pos p = c.pos();
  if (!attr_int(c, w) || !attr_int(c, h)) {
    err(p, "a map reads: map WIDTH HEIGHT, then one indented line of cells per row, top row first");
    return false;
  }
  // A map with a side below 1 holds no cells (the loader makes such a side 1).
  int64_t cells = w > 0 && h > 0 ? int64_t{w} * h : 0;
  if (cells > 16 * 1024 * 1024) {
    err(p, "a map holds at most 16777216 cells");
    return false;
  }
  v->map.width = w;
  v->map.height = h;
  v->map.cells.assign(static_cast<size_t>(cells), MapCell{});
  if (cells == 0) h = 0;
  if (static_cast<int32_t>(line.children.size()) != h) {
    err(p, "the map has " + std::to_string(h) + " rows but " + std::to_string(line.children.size()) +
               " indented lines follow");
    return false;
  }
  bool ok = true;
  for (int32_t r = 0; r < h; ++r) {
    const Line& row = line.children[r];
    int32_t y = h - 1 - r;  // rows are written as they appear on screen: top row first
    Cursor k(row);
    int32_t x = 0;
    while (!k.done()) {
      Pos cp = k.pos();
      if (x >= w) {
        err(cp, "this row has more than " + std::to_string(w) + " cells");
        ok = false;
        break;
      }
      MapCell& cell = v->map.cells[static_cast<size_t>(x) + static_cast<size_t>(y) * w];
      const Token& t = k.next();
      int64_t n;
      std::u16string name;
      if (t.kind == TokKind::Word && t.text == ".") {
        cell.icon = -1;
      } else if (t.kind == TokKind::Word && parse_int(t.text, n) && n >= INT32_MIN && n <= INT32_MAX) {
        cell.icon = static_cast<int32_t>(n);
      } else if (token_name(t, name)) {
        v->cell_names.push_back({static_cast<size_t>(x) + static_cast<size_t>(y) * w, name, cp});
      } else {
        err(cp, "a cell is '.', an icon number or an icon name, optionally followed by :PARAMETER");
        ok = false;
      }
      if (k.is(TokKind::Colon)) {
        k.next();
        Pos pp = k.pos();
        if (!k.is(TokKind::Word) || !parse_int(k.peek()->text, n) || n < INT32_MIN || n > 0xFFFFFFFFll) {
          err(pp, "a cell parameter is a 32-bit number");
          ok = false;
        } else {
          cell.param = static_cast<uint32_t>(n);
        }
        if (k.is(TokKind::Word)) k.next();
      }
      ++x;
    }
    if (x < w && ok) {
      err({row.number, row.end_column}, "this row has " + std::to_string(x) + " cells; the map is " +
                                            std::to_string(w) + " wide");
      ok = false;
    }
  }
  return ok;
}

bool Assembler::parse_sprite(Cursor& c, const Line& line, Value* v) {
  Pos p = c.pos();
  int32_t phases = 0, directions = 0;
  if (!attr_int(c, phases) || !attr_int(c, directions) ||
      (phases > 0 && directions > 0 && int64_t{phases} * directions > 65536)) {
    err(p, "a sprite reads: sprite PHASES DIRECTIONS [rest= delay= level= steps= width= height=]");
    return false;
  }
  std::map<std::string, std::pair<std::string, Pos>> keys;
  if (!parse_keys(c, keys, {"rest", "delay", "level", "steps", "width", "height"})) return false;
  SpriteRecord& s = v->sprite;
  s = SpriteRecord{};
  s.phases = phases;
  s.directions = directions;
  int64_t rest = 1, delay = 55, level = 1000, width = 32, height = 32;
  bool ok = key_int(keys, "rest", INT32_MIN, INT32_MAX, rest) && key_int(keys, "delay", INT32_MIN, INT32_MAX, delay) &&
            key_int(keys, "level", INT32_MIN, INT32_MAX, level) && key_int(keys, "width", -32768, 32767, width) &&
            key_int(keys, "height", -32768, 32767, height);
  if (auto it = keys.find("steps"); it != keys.end() && it->second.first.rfind("0x", 0) == 0) {
    // The 64 bits of the number, for the values a decimal cannot spell (NaN payloads).
    uint64_t bits = 0;
    const std::string& h = it->second.first;
    if (h.size() > 18 || std::from_chars(h.data() + 2, h.data() + h.size(), bits, 16).ptr != h.data() + h.size()) {
      err(it->second.second, "steps=0x... holds 16 hexadecimal digits");
      ok = false;
    }
    std::memcpy(&s.steps, &bits, sizeof bits);
  } else if (it != keys.end()) {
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
  size_t n = phases > 0 && directions > 0 ? static_cast<size_t>(phases) * directions : 0;
  if (line.children.size() != n) {
    err(p, "the sprite has " + std::to_string(n) + " pictures (phases x directions) but " +
               std::to_string(line.children.size()) + " indented lines follow");
    return false;
  }
  int32_t fw = -1, fh = -1;
  for (const Line& frame : line.children) {
    Cursor k(frame);
    Pos fp = k.pos();
    if (k.is_word("file")) {
      k.next();
      IndexedPicture pic;
      Pos tp = k.pos();
      if (k.done() || !picture_from_file(k.next(), tp, pic)) {
        if (k.done()) err(tp, "a file name in quotes was expected after 'file'");
        ok = false;
        continue;
      }
      if (pic.width > 32767 || pic.height > 32767) {
        err(tp, "a sprite picture is at most 32767 pixels wide and high");
        ok = false;
        continue;
      }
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
      ok = hex_bytes(k, &frame, bytes) && ok;
      s.pictures.push_back(std::move(bytes));
    } else {
      err(fp, "a sprite picture line reads: file \"name.png\", or packed HEX");
      ok = false;
    }
  }
  bool given_w = keys.count("width") != 0, given_h = keys.count("height") != 0;
  if (fw >= 0) {
    if ((given_w && width != fw) || (given_h && height != fh)) {
      err(p, "width= and height= differ from the size of the picture files");
      ok = false;
    }
    width = fw;
    height = fh;
  }
  s.width = static_cast<int16_t>(given_w || fw >= 0 ? width : 32);
  s.height = static_cast<int16_t>(given_h || fw >= 0 ? height : 32);
  return ok;
}

bool Assembler::parse_value(int32_t type, Cursor& c, const Line& line, bool& used_children, Item* holder,
                            Value*& out) {
  Pos pos = c.pos();
  out = nullptr;
  if (c.done()) {
    err(pos, "a value was expected after '='");
    return false;
  }
  const Token& t = *c.peek();
  std::string w = t.kind == TokKind::Word ? t.text : std::string();
  int32_t section = section_of_type(type);
  static const char* kForms[] = {"file", "packed", "map", "sprite", "pcm", "midi", "true", "false", "inf", "nan"};
  bool form_word = false;
  for (const char* f : kForms) form_word = form_word || w == f;
  std::u16string share;
  if (!form_word && !is_number_word(w) && token_name(t, share)) {
    c.next();
    holder->data_mode = DataMode::Share;
    holder->share_name = share;
    holder->share_pos = pos;
    return true;
  }
  Value* v = new_value(section);
  v->scope = holder->scope;
  out = v;
  const DefaultValues& d = default_values();
  switch (type) {
    case kFuncNumber:
      return parse_real(c, v->real);
    case kFuncText: {
      std::string e;
      if (t.kind != TokKind::String || !decode_utf16(t.text, v->text, e)) {
        err(pos, e.empty() ? "a text value is written in quotes" : e);
        return false;
      }
      c.next();
      return true;
    }
    case kFuncLogic: {
      int64_t n;
      c.next();
      if (w == "true" || w == "false") {
        v->logic = w == "true";
      } else if (parse_int(w, n) && n >= 0 && n <= 255) {
        v->logic = static_cast<uint8_t>(n);
      } else {
        err(pos, "a logic value is true, false or a byte value 0 .. 255");
        return false;
      }
      return true;
    }
    case kFuncIcon:
    case kFuncPicture: {
      c.next();
      if (w == "file") {
        IndexedPicture pic;
        Pos tp = c.pos();
        if (!has_file_argument(c, tp) || !picture_from_file(c.next(), tp, pic)) return false;
        if (type == kFuncIcon && (pic.width != 32 || pic.height != 32)) {
          err(tp, "an icon is 32 x 32 pixels; this picture is " + std::to_string(pic.width) + " x " +
                      std::to_string(pic.height) + " (declare it as a background for any size)");
          return false;
        }
        if (type == kFuncIcon) {
          v->icon.packed = pack_pixels(pic.pixels, 32);
        } else {
          v->picture.width = pic.width;
          v->picture.height = pic.height;
          v->picture.packed = pack_pixels(pic.pixels, pic.width);
        }
        return true;
      }
      if (w == "packed") {
        used_children = true;
        if (type == kFuncIcon) return hex_bytes(c, &line, v->icon.packed);
        if (!attr_int(c, v->picture.width) || !attr_int(c, v->picture.height)) {
          err(pos, "a packed background reads: packed WIDTH HEIGHT HEX...");
          return false;
        }
        return hex_bytes(c, &line, v->picture.packed);
      }
      break;
    }
    case kFuncMap:
      if (w != "map") break;
      c.next();
      used_children = true;
      return parse_map(c, line, v);
    case kFuncSprite:
      if (w != "sprite") break;
      c.next();
      used_children = true;
      return parse_sprite(c, line, v);
    case kFuncSound: {
      c.next();
      if (w == "file") {
        std::vector<uint8_t> bytes;
        std::string shown, e;
        Pos tp = c.pos();
        if (!read_file_argument(c, tp, bytes, shown)) return false;
        if (!read_wav(bytes, v->sound, e)) {
          err(tp, shown + ": " + e);
          return false;
        }
        return true;
      }
      if (w == "pcm") {
        used_children = true;
        std::map<std::string, std::pair<std::string, Pos>> keys;
        if (!parse_keys(c, keys, {"rate", "channels", "bits", "format"})) return false;
        int64_t rate = d.sound.rate, channels = 1, bits = 8, format = 1;
        if (!key_int(keys, "rate", INT32_MIN, INT32_MAX, rate) || !key_int(keys, "channels", 0, 255, channels) ||
            !key_int(keys, "bits", 0, 255, bits) || !key_int(keys, "format", 0, 65535, format))
          return false;
        v->sound.rate = static_cast<int32_t>(rate);
        v->sound.channels = static_cast<uint8_t>(channels);
        v->sound.bits = static_cast<uint8_t>(bits);
        v->sound.format = static_cast<int16_t>(static_cast<uint16_t>(format));
        return hex_bytes(c, &line, v->sound.data);
      }
      break;
    }
    case kFuncMusic: {
      c.next();
      if (w == "file") {
        std::vector<uint8_t> bytes;
        std::string shown, e;
        Pos tp = c.pos();
        if (!read_file_argument(c, tp, bytes, shown)) return false;
        if (!check_midi(bytes, e)) {
          err(tp, shown + ": " + e);
          return false;
        }
        v->music.data = std::move(bytes);
        return true;
      }
      if (w == "midi") {
        used_children = true;
        return hex_bytes(c, &line, v->music.data);
      }
      break;
    }
    default:
      break;
  }
  static const char* kHints[] = {
      "a picture is: file \"x.png\", or packed HEX",
      "a background is: file \"x.png\", or packed WIDTH HEIGHT HEX",
      "a map is: map WIDTH HEIGHT with one indented line per row",
      "a sprite is: sprite PHASES DIRECTIONS with one indented line per picture",
      "a sound is: file \"x.wav\", or pcm rate=R channels=C bits=B HEX",
      "a music value is: file \"x.mid\", or midi HEX"};
  int hint = type == kFuncIcon ? 0 : type == kFuncPicture ? 1 : type == kFuncMap ? 2 : type == kFuncSprite ? 3
                                                             : type == kFuncSound ? 4 : 5;
  err(pos, std::string("not a value of this type: ") + kHints[hint]);
  return false;
}

// ---- attributes ----------------------------------------------------------------------------

bool Assembler::attr_int(Cursor& c, int32_t& out) {
  int64_t v;
  if (!c.is(TokKind::Word) || !parse_int(c.peek()->text, v) || v < INT32_MIN || v > 0xFFFFFFFFll) return false;
  c.next();
  out = static_cast<int32_t>(static_cast<uint32_t>(v));  // 0x80000000 .. 0xFFFFFFFF wrap to negative
  return true;
}

bool Assembler::attr_pair(Cursor& c, int32_t& a, int32_t& b) {
  if (c.is_word("none")) {
    c.next();
    a = b = -1;
    return true;
  }
  if (!attr_int(c, a) || !c.is(TokKind::Colon)) return false;
  c.next();
  return attr_int(c, b);
}

bool Assembler::parse_attrs(Cursor& c, Item* it, bool records) {
  Pos open = c.pos();
  c.next();  // '['
  while (!c.done() && !c.is(TokKind::RBrack)) {
    Pos p = c.pos();
    if (c.is(TokKind::Comma)) {
      c.next();
      continue;
    }
    if (!c.is(TokKind::Word)) {
      err(p, "an attribute name was expected");
      c.next();
      continue;
    }
    std::string key = c.next().text;
    if (key == "disabled") {
      it->disabled = true;
      continue;
    }
    if (!c.is(TokKind::Equals)) {
      err(p, "unknown attribute '" + key + "' (expected disabled, flags=, ref=, data=, icon= or name=)");
      continue;
    }
    c.next();
    Pos vp = c.pos();
    bool ok = true;
    if (key == "flags") {
      ok = attr_int(c, it->flags);
      it->flags_given = true;
    } else if (key == "ref") {
      ok = attr_pair(c, it->ref_block, it->ref_index);
      it->ref_mode = RefMode::Explicit;
    } else if (key == "data") {
      ok = attr_pair(c, it->data_block, it->data_index);
      it->data_mode = DataMode::Explicit;
    } else if (key == "icon") {
      std::u16string name;
      if (c.is_word("none")) {
        c.next();
        it->icon = -1;
      } else if (attr_int(c, it->icon)) {
      } else if (!records && !c.done() && token_name(*c.peek(), name)) {
        c.next();
        it->icon_name = name;
        it->icon_pos = vp;
      } else {
        ok = false;
      }
    } else if (key == "name") {
      std::string e;
      if (c.is_word("none")) {
        c.next();
        it->name_mode = NameMode::None;
      } else if (c.is(TokKind::Word) && c.peek()->text.size() > 1 && c.peek()->text[0] == '@') {
        int64_t v;
        ok = parse_int(c.peek()->text.substr(1), v) && v >= INT32_MIN && v <= INT32_MAX;
        c.next();
        it->name_mode = NameMode::Explicit;
        it->name_index = static_cast<int32_t>(v);
      } else if (!records && c.is(TokKind::String)) {
        ok = decode_utf16(c.next().text, it->name, e);
        it->name_mode = NameMode::Text;
      } else {
        ok = false;
      }
    } else {
      err(p, "unknown attribute '" + key + "' (expected disabled, flags=, ref=, data=, icon= or name=)");
      if (!c.done() && !c.is(TokKind::RBrack)) c.next();
      continue;
    }
    if (!ok) {
      static const std::map<std::string, std::string> kForms = {
          {"flags", "a number"},
          {"ref", "BLOCK:INDEX or none"},
          {"data", "BLOCK:INDEX or none"},
          {"icon", records ? "an icon number or none" : "an icon number, an icon name or none"},
          {"name", records ? "@TEXTINDEX or none" : "a quoted text, @TEXTINDEX or none"}};
      err(vp, key + "= takes " + kForms.at(key));
      while (!c.done() && !c.is(TokKind::RBrack) && !c.is(TokKind::Comma)) c.next();
    }
  }
  if (!c.is(TokKind::RBrack)) {
    err(open, "this '[' has no closing ']'");
    return false;
  }
  c.next();
  return true;
}

}  // namespace mokel::source
