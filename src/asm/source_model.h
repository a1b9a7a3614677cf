// What the assembler and the disassembler agree on: the words the source format reserves,
// the func codes its short forms stand for, and the defaults it fills in when the text says
// nothing (flag bits, initial values, the palette). Keeping them in one place is what makes
// `dump` followed by `build` give the same bytes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "image/image_format.h"
#include "image/program_image.h"

namespace mokel::source {

// Func codes the short forms expand to.
inline constexpr int32_t kFuncIf = 2;
inline constexpr int32_t kFuncIfCond = 3;
inline constexpr int32_t kFuncIfThen = 4;
inline constexpr int32_t kFuncIfElse = 5;
inline constexpr int32_t kFuncWhile = 6;
inline constexpr int32_t kFuncWhileCond = 7;
inline constexpr int32_t kFuncWhileBody = 8;
inline constexpr int32_t kFuncNumMinus = 10;
inline constexpr int32_t kFuncNum = 16;
inline constexpr int32_t kFuncNum0 = 17;  // num_0 .. num_9 are 17 .. 26
inline constexpr int32_t kFuncNumPoint = 27;
inline constexpr int32_t kFuncNumExponent = 28;
inline constexpr int32_t kFuncTextConst = 64;
inline constexpr int32_t kFuncRepeat = 247;
inline constexpr int32_t kFuncRepeatCount = 248;

// Flag bits beyond the two tree bits. The authoring tool marks the last item of every sibling
// run with bit 2; the assembler does the same, and writes bit 4 for a disabled item.
inline constexpr int32_t kFlagLastSibling = 0x04;
inline constexpr int32_t kFlagDisabled = 0x10;
inline constexpr int32_t kTreeBits = kItemHasChildren | kItemHasNext;
constexpr int32_t default_extra_flags(bool has_next) { return has_next ? 0 : kFlagLastSibling; }

// The type words of declarations and the value types they declare.
struct TypeWord {
  const char* word;
  int32_t func;
};
inline constexpr TypeWord kTypeWords[] = {
    {"number", kFuncNumber}, {"text", kFuncText},       {"logic", kFuncLogic},
    {"picture", kFuncIcon},  {"background", kFuncPicture}, {"map", kFuncMap},
    {"sprite", kFuncSprite}, {"sound", kFuncSound},     {"music", kFuncMusic},
};
int32_t type_of_word(std::string_view word);  // 0 when the word is no type word
const char* word_of_type(int32_t func);        // nullptr when func is no value type

// Words that open a line or a value of their own kind somewhere in the format. A name spelled
// like one of them is written in backquotes by the disassembler.
bool is_reserved_word(std::string_view word);
// Words a built-in element's name would be mistaken for at the start of a command line;
// the disassembler writes such elements as @name.
bool is_line_keyword(std::string_view word);

// The digit item a character of a numeric constant stands for, 0 for none; and back.
int32_t digit_code(char c);
char digit_char(int32_t code);  // 0 for a code that is no digit item

// Section of the image a value type's initial values live in (kSecReal ...).
inline int32_t section_of_type(int32_t func) { return value_section_of(func); }

// The value a declaration starts with when the source gives none.
struct DefaultValues {
  IconRecord icon;        // 32 x 32 transparent pixels
  PictureRecord picture;  // 32 x 32 transparent pixels
  MapRecord map;          // 15 x 10 cells without icons
  SpriteRecord sprite;    // one phase, one direction, a transparent 32 x 32 picture
  SoundRecord sound;      // no samples, 22050 Hz, PCM, mono, 8 bits
  MusicRecord music;      // no data
};
const DefaultValues& default_values();

// The PALETTE section an authoring tool writes: the standard palette as blue, green, red, 0.
const std::vector<uint32_t>& standard_palette_words();

}  // namespace mokel::source
