// Code page 1250 conversions, checked against glibc's independent WINDOWS-1250 tables.
#include "text/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace mokel {
namespace {

// What glibc makes of one UTF-16 unit; '?' where it has no mapping (the code page's default).
char iconv_cp1250(iconv_t cd, char16_t unit) {
  char16_t in[1] = {unit};
  char out[8];
  char* inp = reinterpret_cast<char*>(in);
  char* outp = out;
  size_t inleft = sizeof in, outleft = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
  if (r == size_t(-1) || outp - out != 1) return '?';
  return out[0];
}

TEST(Codepage, EveryUtf16UnitMatchesGlibc) {
  iconv_t cd = iconv_open("WINDOWS-1250", "UTF-16LE");
  ASSERT_NE(cd, iconv_t(-1));
  std::u16string all;
  for (int u = 0; u < 0x10000; ++u) all.push_back(char16_t(u));
  std::string ours = utf16_to_cp1250(all);
  ASSERT_EQ(ours.size(), all.size());
  int mismatches = 0;
  for (int u = 0; u < 0x10000; ++u) {
    char want = iconv_cp1250(cd, char16_t(u));
    if (ours[u] != want && ++mismatches <= 10) {
      ADD_FAILURE() << "U+" << std::hex << u << ": ours 0x" << int(uint8_t(ours[u]))
                    << ", glibc 0x" << int(uint8_t(want));
    }
    ASSERT_EQ(utf16_unit_to_cp1250(char16_t(u)), ours[u]);
  }
  iconv_close(cd);
  EXPECT_EQ(mismatches, 0);
}

TEST(Codepage, BytesRoundTripThroughUtf16AndUtf8) {
  for (int b = 0; b < 256; ++b) {
    std::string byte(1, char(b));
    char16_t u = cp1250_to_utf16(byte)[0];
    if (u == 0xFFFD) continue;  // unassigned in the code page
    EXPECT_EQ(utf16_to_cp1250(std::u16string(1, u)), byte) << b;
    EXPECT_EQ(utf8_to_cp1250(cp1250_to_utf8(byte)), byte) << b;
  }
}

TEST(Codepage, CzechTextAndSubstitutes) {
  struct Case {
    std::string utf8;
    std::string cp1250;
  } cases[] = {
      {"P\u0159\u00edli\u0161 \u017elu\u0165ou\u010dk\u00fd k\u016f\u0148",
       "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2"},
      {"\u011a\u0160\u010c\u0158\u017d\u00dd\u00c1\u00cd\u00c9\u016e\u00da\u010e\u0164\u0147",
       "\xCC\x8A\xC8\xD8\x8E\xDD\xC1\xCD\xC9\xD9\xDA\xCF\x8D\xD2"},
      {"\u20ac \u201e\u201c", "\x80 \x84\x93"},
      {"\u65e5x", "?x"},          // outside the code page
      {"\U0001F600x", "?x"},      // outside the BMP: one '?' per code point
      {"a\xC3", "a?"},            // truncated sequence at the end
      {"\xE2\x82x", "?x"},        // truncated sequence in the middle: one '?'
      {"\xFF\xFEz", "??z"},       // bytes that never start a sequence
      {"\xC0\xAF", "??"},         // overlong form
      {"\xED\xA0\x80", "???"},    // encoded surrogate
      {std::string("\x1A\0?", 3), std::string("\x1A\0?", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_to_cp1250(c.utf8), c.cp1250) << c.utf8;
  }
  EXPECT_EQ(cp1250_to_utf8(cases[0].cp1250), cases[0].utf8);
  EXPECT_EQ(cp1250_to_utf8(cases[1].cp1250), cases[1].utf8);
}

TEST(Codepage, LoneSurrogatesAndUnassignedBytes) {
  EXPECT_EQ(utf16_to_cp1250(u"a\xD83D" u"b\xDE00"), "a?b?");
  EXPECT_EQ(utf16_to_cp1250(u"\U0001F600"), "??");  // one byte per unit, always
  std::u16string u = cp1250_to_utf16("\x81\x83\x88\x90\x98");
  EXPECT_EQ(u, std::u16string(5, u'\xFFFD'));
  EXPECT_EQ(cp1250_to_utf8("\x81"), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace mokel
