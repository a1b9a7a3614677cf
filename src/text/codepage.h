// Conversions between code page 1250 (the 8-bit character set of every text inside the
// runtime) and Unicode, for the loader (UTF-16 texts of the program image) and for the
// platform boundary (UTF-8 for terminals, toolkits and file names).
//
// Every conversion is one code unit in, one character out where the target is code page 1250:
// a UTF-16 unit or a UTF-8 code point with no mapping (lone surrogates, characters outside the
// code page, malformed UTF-8) becomes '?', the code page's default character, so lengths are
// predictable. The tables are derived once from ICU's "windows-1250" converter on first use.
#pragma once

#include <string>
#include <string_view>

namespace mokel {

// One byte per UTF-16 code unit; unmapped units (surrogate halves included) become '?'.
std::string utf16_to_cp1250(std::u16string_view s);
// One UTF-16 unit per byte; the five bytes the code page leaves unassigned become U+FFFD.
std::u16string cp1250_to_utf16(std::string_view s);
// As cp1250_to_utf16, encoded as UTF-8.
std::string cp1250_to_utf8(std::string_view s);
// One byte per code point; each malformed sequence (maximal ill-formed subpart) and each code
// point outside the code page becomes '?'.
std::string utf8_to_cp1250(std::string_view s);

// The single-character forms the bulk conversions are built on.
char utf16_unit_to_cp1250(char16_t u);
char16_t cp1250_char_to_utf16(unsigned char c);

// Case mapping of one code page character (accented letters included); characters without a
// case partner in the code page are returned unchanged.
char cp1250_upper(char c);
char cp1250_lower(char c);
// The same mappings as 256-entry tables indexed by the unsigned byte, for loops.
const char* cp1250_upper_table();
const char* cp1250_lower_table();

}  // namespace mokel
