// The value forms of the source format that are written in the text (numbers, texts, logic
// values, hexadecimal bytes, settings) and the attributes in square brackets. The media values
// are in assembler_media_values.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "asm/assembler_internal.h"
#include "asm/source_model.h"

namespace mokel::source {

// ---- numbers -------------------------------------------------------------------------------

namespace {

// For a decimal the double range cannot hold: true when it is too large, false when too
// small, from the position of its first significant digit.
bool beyond_largest(const std::string& w) {
  size_t e = w.find_first_of("eE");
  std::string mant = w.substr(0, e);
  long long exp = 0;
  if (e != std::string::npos) {
    const char* p = w.data() + e + 1;
    // from_chars accepts a minus sign but no leading plus, so the plus is stepped over.
    if (*p == '+') ++p;
    auto r = std::from_chars(p, w.data() + w.size(), exp);
    // The exponent itself is too long for 64 bits, so its sign alone decides.
    if (r.ec == std::errc::result_out_of_range) return *p != '-';
  }
  size_t point = mant.find('.');
  if (point == std::string::npos) point = mant.size();
  size_t first = mant.find_first_of("123456789");
  if (first == std::string::npos) return false;
  // The power of ten of the first significant digit, counted from the point: "123.4" gives 3 and
  // "0.001" gives -2. With the exponent added, 1e400 gives 401 and is too large, while 1e-400
  // gives -399 and is too small. A leading minus shifts both positions alike and changes nothing.
  long long order = first < point ? static_cast<long long>(point - first) : -static_cast<long long>(first - point - 1);
  return order + exp > 0;
}

}  // namespace

// Converts a whole word or refuses it with a reason in `why`; reporting is left to the caller.
bool decimal_number(const std::string& w, double& out, std::string& why) {
  // from_chars would also read "inf", "nan" and "infinity": those are no decimals.
  bool decimal = !w.empty() && w.find_first_not_of("0123456789.-+eE") == std::string::npos;
  auto [p, ec] = decimal ? std::from_chars(w.data(), w.data() + w.size(), out)
                         : std::from_chars_result{w.data(), std::errc::invalid_argument};
  // The conversion must use up the whole word. In "1-2" from_chars stops after the 1, so the word
  // is refused.
  if (ec == std::errc() && p == w.data() + w.size()) return true;
  if (ec == std::errc::result_out_of_range && p == w.data() + w.size()) {
    if (beyond_largest(w)) {
      why = "'" + w + "' is too large for a number (the largest is about 1.8e308)";
      return false;
    }
    // A number too small for a double becomes zero and keeps its sign: -1e-400 gives -0.0.
    out = w[0] == '-' ? -0.0 : 0.0;
    return true;
  }
  why = "'" + w + "' is not a number";
  return false;
}

// Adds the two infinities to the decimals. NaN is not accepted here; parse_real handles it because
// it can carry bits of its own.
bool number_value(const std::string& w, double& out, std::string& why) {
  if (w == "inf" || w == "-inf") {
    out = w[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    return true;
  }
  return decimal_number(w, out, why);
}

// ---- values --------------------------------------------------------------------------------

bool Assembler::parse_real(Cursor& c, double& out) {
  Pos pos = c.pos();
  if (!c.is(TokKind::Word)) {
    err(pos, "a number was expected");
    return false;
  }
  std::string w = c.next().text;
  if (w == "nan" || w == "-nan") {
    // The quiet NaN, with the sign bit set for "-nan". Bits given in parentheses replace this
    // pattern as a whole, sign included.
    uint64_t bits = w == "nan" ? 0x7FF8000000000000ull : 0xFFF8000000000000ull;
    if (c.is(TokKind::LParen)) {
      c.next();
      Pos p = c.pos();
      std::string h = c.is(TokKind::Word) ? c.next().text : std::string();
      // Skips the "0x"; min keeps the start inside the text when the word is empty or a single
      // character. Whether the prefix was really there is checked next, together with the result.
      auto hex = std::from_chars(h.data() + std::min<size_t>(h.size(), 2), h.data() + h.size(), bits, 16);
      if (h.size() < 3 || h.substr(0, 2) != "0x" || h.size() > 18 || hex.ec != std::errc() ||
          hex.ptr != h.data() + h.size()) {
        err(p, "nan(...) holds the 64 bits of the number in hexadecimal, as in nan(0x7ff8000000000001)");
        if (c.is(TokKind::RParen)) c.next();  // the ')' is no mistake of its own
        return false;
      }
      if (!c.is(TokKind::RParen)) {
        err(c.pos(), "missing ')'");
        return false;
      }
      c.next();
    }
    // Copies the bits directly, so a NaN keeps its exact payload.
    std::memcpy(&out, &bits, sizeof out);
    return true;
  }
  std::string why;
  if (!number_value(w, out, why)) {
    err(pos, why);
    return false;
  }
  return true;
}

// Passes no continuation to hex_bytes, so lines nested one level deeper are not read as bytes but
// reported. `out` grows across the lines in their written order.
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
  // A '[' ends the bytes because the attributes begin there.
  while (!c.done() && !c.is(TokKind::LBrack)) {
    Pos p = c.pos();
    const Token& t = c.next();
    // Pairs never span two words, so each word needs an even number of digits.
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
        // Bytes read before the bad pair stay in `out`; the false result tells the caller not to
        // use them.
        break;
      }
      // Bytes are appended and `out` is not cleared first: the word "0aff" adds 10 and 255.
      out.push_back(static_cast<uint8_t>(h * 16 + l));
    }
  }
  if (continuation) ok = hex_lines(continuation->children, out) && ok;
  return ok;
}

bool Assembler::parse_keys(Cursor& c, std::map<std::string, std::pair<std::string, Pos>>& keys,
                           std::initializer_list<const char*> allowed) {
  // Looks one token ahead for the '=', so the first word without one ends the settings. In
  // "rate=22050 bits=8 80 7f" the cursor is left on "80".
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
    // A repeated setting is refused, so a later value never silently replaces an earlier one.
    if (keys.count(key)) {
      err(p, "'" + key + "=' is given twice");
      c.next();  // its value is no mistake of its own
      return false;
    }
    // The value is kept as text together with its position; key_int or the caller converts it
    // later and can still point to it in an error.
    keys[key] = {c.peek()->text, c.pos()};
    c.next();
  }
  return true;
}

// A missing key counts as success and leaves `out` alone, so the caller presets the default there.
// A value that is no whole number, or lies outside lo..hi, is reported at its own position.
bool Assembler::key_int(std::map<std::string, std::pair<std::string, Pos>>& keys, const char* key, int64_t lo,
                        int64_t hi, int64_t& out) {
  auto it = keys.find(key);
  if (it == keys.end()) return true;
  int64_t v = 0;
  if (!parse_int(it->second.first, v) || v < lo || v > hi) {
    err(it->second.second, std::string(key) + " is a whole number from " + std::to_string(lo) + " to " +
                               std::to_string(hi));
    return false;
  }
  out = v;
  return true;
}

// The value a declaration starts with when the source gives none.
Value* Assembler::default_value(int32_t type) {
  Value* v = new_value(section_of_type(type));
  const DefaultValues& d = default_values();
  // All media fields are filled regardless of type. place_value copies only the field that belongs
  // to the value's section, so the others have no effect.
  v->icon = d.icon;
  v->picture = d.picture;
  v->map = d.map;
  v->sprite = d.sprite;
  v->sound = d.sound;
  v->music = d.music;
  return v;
}

// After `=`: a name shares that declaration's record; anything else is a value of the type.
bool Assembler::parse_value(int32_t type, Cursor& c, const Line& line, bool& used_children, Item* holder,
                            Value*& out) {
  Pos pos = c.pos();
  // Stays null when a name is shared: the caller then finds the result in the holder's Share mode,
  // not in `out`.
  out = nullptr;
  if (c.done()) {
    err(pos, "a value was expected after '='");
    return false;
  }
  const Token& t = *c.peek();
  std::string w = t.kind == TokKind::Word ? t.text : std::string();
  // These words begin a written value, so they are not taken as the name of a declaration to
  // share.
  static const char* kForms[] = {"file", "packed", "map", "sprite", "pcm", "midi", "true", "false", "inf", "nan"};
  bool form_word = false;
  for (const char* f : kForms) form_word = form_word || w == f;
  std::u16string share;
  if (!form_word && !is_number_word(w) && token_name(t, share)) {
    c.next();
    // The name is only noted here. item_data looks it up during layout, when the shared record has
    // its index, and checks the type there.
    holder->data_mode = DataMode::Share;
    holder->share_name = share;
    holder->share_pos = pos;
    return true;
  }
  Value* v = new_value(section_of_type(type));
  // resolve_names needs the scope to look up icons that a map names in its cells.
  v->scope = holder->scope;
  // Set before the form is parsed, so `out` can be non-null even when the result is false.
  out = v;
  ValueForm form{c, line, pos, used_children};
  switch (type) {
    case kFuncNumber: return parse_real(c, v->real);
    case kFuncText: return text_value(form, v->text);
    case kFuncLogic: return logic_value(form, v->logic);
    case kFuncIcon: return icon_value(form, v->icon);
    case kFuncPicture: return picture_value(form, v->picture);
    case kFuncMap: return map_value(form, v);
    case kFuncSprite: return sprite_value(form, v->sprite);
    case kFuncSound: return sound_value(form, v->sound);
    case kFuncMusic: return music_value(form, v->music);
    default: return form_mistake(type, pos);
  }
}

// Its result is false in every case, so a value function can report and fail in one return
// statement.
bool Assembler::form_mistake(int32_t type, Pos pos) {
  const char* hint = type == kFuncIcon     ? "a picture is: file \"x.png\", or packed HEX"
                     : type == kFuncPicture ? "a background is: file \"x.png\", or packed WIDTH HEIGHT HEX"
                     : type == kFuncMap     ? "a map is: map WIDTH HEIGHT with one indented line per row"
                     : type == kFuncSprite  ? "a sprite is: file \"x.spr\", or sprite PHASES DIRECTIONS with one indented line per picture"
                     : type == kFuncSound   ? "a sound is: file \"x.wav\", or pcm rate=R channels=C bits=B HEX"
                                            : "a music value is: file \"x.mid\", or midi HEX";
  err(pos, std::string("not a value of this type: ") + hint);
  return false;
}

bool Assembler::text_value(ValueForm& f, std::u16string& out) {
  // peek() has a token here because parse_value refuses an empty rest of the line first. The token
  // is consumed only after it has been decoded.
  const Token& t = *f.c.peek();
  std::string e;
  if (t.kind != TokKind::String || !decode_utf16(t.text, out, e)) {
    err(f.pos, e.empty() ? "a text value is written in quotes" : e);
    return false;
  }
  f.c.next();
  return true;
}

bool Assembler::logic_value(ValueForm& f, uint8_t& out) {
  const Token& t = f.c.next();
  const std::string w = t.kind == TokKind::Word ? t.text : std::string();
  int64_t n = 0;
  if (w == "true" || w == "false") {
    // true is stored as 1 and false as 0. A number keeps its byte value, so 2 stays 2 and is not
    // reduced to 1.
    out = w == "true";
  } else if (parse_int(w, n) && n >= 0 && n <= 255) {
    out = static_cast<uint8_t>(n);
  } else {
    err(f.pos, "a logic value is true, false or a byte value 0 .. 255");
    return false;
  }
  return true;
}

// ---- attributes ----------------------------------------------------------------------------

bool Assembler::attr_int(Cursor& c, int32_t& out) {
  int64_t v = 0;
  // The range covers signed and unsigned 32-bit spellings, so -1 and 0xFFFFFFFF mean the same
  // value.
  if (!c.is(TokKind::Word) || !parse_int(c.peek()->text, v) || v < INT32_MIN || v > 0xFFFFFFFFll) return false;
  c.next();
  out = static_cast<int32_t>(static_cast<uint32_t>(v));  // 0x80000000 .. 0xFFFFFFFF wrap to negative
  return true;
}

// Reads BLOCK:INDEX, where `none` stands for -1 in both parts. After a failure the cursor may
// already be past the first number; parse_attrs then skips the rest of the attribute.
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

// False comes back only when the closing ']' is missing. Other mistakes are reported and reading
// goes on with the next attribute, so one bad attribute does not hide the mistakes after it.
bool Assembler::parse_attrs(Cursor& c, Item* it, bool records) {
  Pos open = c.pos();
  c.next();  // '['
  while (!c.done() && !c.is(TokKind::RBrack)) {
    Pos p = c.pos();
    // Commas are simply skipped, so attributes may be separated by commas or just by spaces.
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
      // Makes flags=0 different from no flags at all, for which record_of would use the default
      // flags.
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
        // Only the name and its position are kept; record_of finds the index once the icons are
        // placed.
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
        int64_t v = 0;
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
      // Skips the value of the unknown attribute so that it is not read as an attribute name and
      // reported again.
      if (!c.done() && !c.is(TokKind::RBrack)) c.next();
      continue;
    }
    // After a bad value the rest is skipped up to the next comma or ']', so one mistake gives one
    // message.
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
  // The loop ended with the line and not with a bracket; the error points to the opening '[', as
  // there is no closing one to show.
  if (!c.is(TokKind::RBrack)) {
    err(open, "this '[' has no closing ']'");
    return false;
  }
  c.next();
  return true;
}

}  // namespace mokel::source
