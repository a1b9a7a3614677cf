// Code page 1250 conversions, table driven.
//
// ICU's converter is opened once, on first use, to fill the table of one UTF-16 unit for every
// byte; the table of one byte for every UTF-16 code unit is its inverse, with '?' (the code
// page's default character) for every unit the code page lacks, while a genuine U+001A still
// maps to 0x1A. After that a conversion is a table look-up per character and ASCII passes
// straight through.
#include "text/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>

namespace mokel {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

struct Cp1250Tables {
  std::array<char, 0x10000> from_utf16{};
  std::array<char16_t, 256> to_utf16{};
  std::array<char, 256> upper{};
  std::array<char, 256> lower{};

  Cp1250Tables() {
    UErrorCode status = U_ZERO_ERROR;
    // The name is an alias, so ICU answers with a warning; only a failure counts.
    UConverter* cnv = ucnv_open("windows-1250", &status);
    if (U_FAILURE(status) || cnv == nullptr) {
      fill_ascii_only();
      return;
    }
    fill_to_utf16(cnv);
    ucnv_close(cnv);
    drop_c1_placeholders();
    fill_from_utf16();
    fill_case_maps();
  }

  // A byte changes case when Unicode's simple case mapping of its character is again a
  // character of the code page (so 'ß' and 'µ' stay as they are).
  void fill_case_maps() {
    for (int b = 0; b < 256; ++b) {
      upper[b] = lower[b] = char(b);
      char16_t u = to_utf16[b];
      if (u == kReplacement) continue;
      UChar32 up = u_toupper(u), low = u_tolower(u);
      if (up != u && up <= 0xFFFF && from_utf16[up] != '?') upper[b] = from_utf16[up];
      if (low != u && low <= 0xFFFF && from_utf16[low] != '?') lower[b] = from_utf16[low];
    }
  }

  // ICU pairs the five bytes the code page leaves unassigned (0x81, 0x83, 0x88, 0x90, 0x98)
  // with the C1 control of the same number. They are not characters of the code page: the
  // C1 units have no mapping and the bytes read as U+FFFD.
  void drop_c1_placeholders() {
    for (int b = 0x80; b < 0xA0; ++b) {
      if (to_utf16[b] == b) to_utf16[b] = kReplacement;
    }
  }

  // Without ICU's data nothing but ASCII can be trusted.
  void fill_ascii_only() {
    for (int u = 0; u < 0x10000; ++u) from_utf16[u] = u < 0x80 ? char(u) : '?';
    for (int b = 0; b < 256; ++b) to_utf16[b] = b < 0x80 ? char16_t(b) : kReplacement;
    fill_case_maps();
  }

  // A single-byte code page maps each of its characters to one byte and back, so the table
  // from UTF-16 is the inverse of the 256-entry table; every other unit (surrogate halves
  // included) has no mapping. Inverting 256 entries instead of converting 63 488 units
  // through the converter is most of the start-up time of a small program.
  void fill_from_utf16() {
    from_utf16.fill('?');
    for (int b = 0; b < 256; ++b) {
      if (to_utf16[b] != kReplacement) from_utf16[to_utf16[b]] = char(b);
    }
  }

  // Byte by byte, stopping at the first unassigned byte, so an unassigned byte is told apart
  // from a byte that maps to U+001A.
  void fill_to_utf16(UConverter* cnv) {
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    for (int b = 0; b < 256; ++b) {
      char byte = char(b);
      UChar out[4];
      status = U_ZERO_ERROR;
      int32_t n = ucnv_toUChars(cnv, out, 4, &byte, 1, &status);
      to_utf16[b] = (U_FAILURE(status) || n != 1) ? kReplacement : char16_t(out[0]);
    }
  }
};

const Cp1250Tables& tables() {
  static const Cp1250Tables t;
  return t;
}

// Appends the UTF-8 form of a BMP code unit (never a surrogate here).
void append_utf8(std::string& out, char16_t u) {
  if (u < 0x80) {
    out.push_back(char(u));
  } else if (u < 0x800) {
    out.push_back(char(0xC0 | (u >> 6)));
    out.push_back(char(0x80 | (u & 0x3F)));
  } else {
    out.push_back(char(0xE0 | (u >> 12)));
    out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(char(0x80 | (u & 0x3F)));
  }
}

}  // namespace

char utf16_unit_to_cp1250(char16_t u) {
  return u < 0x80 ? char(u) : tables().from_utf16[u];
}

char16_t cp1250_char_to_utf16(unsigned char c) {
  return c < 0x80 ? char16_t(c) : tables().to_utf16[c];
}

char cp1250_upper(char c) { return tables().upper[static_cast<unsigned char>(c)]; }
char cp1250_lower(char c) { return tables().lower[static_cast<unsigned char>(c)]; }
const char* cp1250_upper_table() { return tables().upper.data(); }
const char* cp1250_lower_table() { return tables().lower.data(); }

std::string utf16_to_cp1250(std::u16string_view s) {
  std::string out(s.size(), '\0');
  const auto& from = tables().from_utf16;
  for (size_t i = 0; i < s.size(); ++i) out[i] = from[s[i]];
  return out;
}

std::u16string cp1250_to_utf16(std::string_view s) {
  std::u16string out(s.size(), u'\0');
  const auto& to = tables().to_utf16;
  for (size_t i = 0; i < s.size(); ++i) out[i] = to[static_cast<unsigned char>(s[i])];
  return out;
}

std::string cp1250_to_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto& to = tables().to_utf16;
  for (char c : s) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      append_utf8(out, to[b]);
    }
  }
  return out;
}

std::string utf8_to_cp1250(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto& from = tables().from_utf16;
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const int32_t n = int32_t(s.size());
  int32_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      out.push_back(char(p[i++]));
      continue;
    }
    UChar32 c;
    U8_NEXT(p, i, n, c);  // advances over one code point or one maximal ill-formed subpart
    out.push_back((c < 0 || c > 0xFFFF) ? '?' : from[c]);
  }
  return out;
}

}  // namespace mokel
