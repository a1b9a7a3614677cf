// Defaults and reserved words shared by the assembler and the disassembler.
#include "asm/source_model.h"

#include <algorithm>
#include <string_view>

#include "graphics/palette_data.h"
#include "image/pixel_codec.h"

namespace mokel::source {

// Maps type words and numeric characters to func codes and back, tests words against the format's
// keyword lists, and supplies the default values and palette. The lookups are linear,
// case-sensitive searches without state. The defaults and the palette words are built on first use
// and then shared by reference.
int32_t type_of_word(std::string_view word) {
  for (const TypeWord& t : kTypeWords)
    if (word == t.word) return t.func;
  return 0;
}

const char* word_of_type(int32_t func) {
  for (const TypeWord& t : kTypeWords)
    if (func == t.func) return t.word;
  return nullptr;
}

bool is_reserved_word(std::string_view word) {
  // Type words are repeated here by hand, so a new entry in kTypeWords must be added to this list
  // too; is_line_keyword picks it up through type_of_word.
  static constexpr std::string_view kWords[] = {
      "background", "class",  "decl",   "else",   "false",   "file",   "function", "group",
      "import",     "in",     "index",  "inf",    "iparam",  "list",   "logic",    "map",
      "midi",       "music",  "nan",    "none",   "number",  "oparam", "out",      "packed",
      "palette",    "pcm",    "picture", "program", "size",  "sound",  "sprite",   "step",
      "struc",      "text",   "tree",   "true",   "value"};
  return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

bool is_line_keyword(std::string_view word) {
  static constexpr std::string_view kWords[] = {"decl", "else",  "function", "in",    "iparam",
                                                "list", "oparam", "out",     "program", "value",
                                                "if",   "while", "repeat"};
  return type_of_word(word) != 0 || std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

// '7' gives 17 + 7 = 24. Both e and E map to one code, so digit_char turns 1E5 into 1e5.
int32_t digit_code(char c) {
  if (c >= '0' && c <= '9') return kFuncNum0 + (c - '0');
  if (c == '-') return kFuncNumMinus;
  if (c == '.') return kFuncNumPoint;
  if (c == 'e' || c == 'E') return kFuncNumExponent;
  return 0;
}

char digit_char(int32_t code) {
  if (code >= kFuncNum0 && code <= kFuncNum0 + 9) return static_cast<char>('0' + code - kFuncNum0);
  if (code == kFuncNumMinus) return '-';
  if (code == kFuncNumPoint) return '.';
  if (code == kFuncNumExponent) return 'e';
  return 0;
}

namespace {

// Index 0 is the transparent pixel, so a zero-filled buffer is a blank picture.
std::vector<uint8_t> packed_blank(int w, int h) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h, 0);
  return pack_pixels(pixels, w);
}

DefaultValues make_defaults() {
  DefaultValues d;
  d.icon.packed = packed_blank(32, 32);
  d.picture.width = 32;
  d.picture.height = 32;
  d.picture.packed = d.icon.packed;
  d.map.width = 15;
  d.map.height = 10;
  // One cell for each of the 15 x 10 positions; the count must change together with width and
  // height.
  d.map.cells.assign(150, MapCell{});
  d.sprite.pictures.push_back(d.icon.packed);
  return d;
}

}  // namespace

// The static is initialised once, on the first call, and the reference stays valid for later
// callers.
const DefaultValues& default_values() {
  static const DefaultValues d = make_defaults();
  return d;
}

const std::vector<uint32_t>& standard_palette_words() {
  static const std::vector<uint32_t> words = [] {
    std::vector<uint32_t> w;
    // Red 0x12, green 0x34, blue 0x56 give 0x00123456, which in little-endian order is 56 34 12
    // 00.
    for (const PaletteRgb& c : kStandardPalette)
      w.push_back(uint32_t{c.b} | (uint32_t{c.g} << 8) | (uint32_t{c.r} << 16));
    return w;
  }();
  return words;
}

}  // namespace mokel::source
