// Sub-texts, characters, digits, command-line words and date texts at their edges.
#include "functions/text_ops.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace mokel {
namespace {

// Copies by length rather than up to a 0 byte, so texts holding zeros compare in full.
std::string s(const Text& t) { return std::string(t.view()); }

// One n serves as the count for text_left and the position for text_from, so in each row the two
// results join up to the whole text. The INT_MIN and INT_MAX rows catch arithmetic on n that would
// overflow before the clamp.
TEST(TextOps, LeftAndFromClampToTheText) {
  const Text abc("abcdef");
  struct Case {
    int32_t n;
    const char* left;
    const char* from;
  };
  const Case cases[] = {
      {0, "", "abcdef"},       {-1, "", "abcdef"},  {2, "ab", "cdef"},       {6, "abcdef", ""},
      {7, "abcdef", ""},       {INT_MIN, "", "abcdef"}, {INT_MAX, "abcdef", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s(text_left(abc, c.n)), c.left) << c.n;
    EXPECT_EQ(s(text_from(abc, c.n)), c.from) << c.n;
  }
  EXPECT_EQ(s(text_left(Text(), 3)), "");
}

TEST(TextOps, CharactersDigitsAndHex) {
  EXPECT_EQ(s(char_text(65)), "A");
  // 321 = 256 + 65, so the low byte is 65 again.
  EXPECT_EQ(s(char_text(321)), "A");  // low 8 bits
  EXPECT_EQ(s(char_text(-1)), "\xFF");
  const Text zero = char_text(0);
  // Code 0 gives a text of one byte, not an empty text; a C string comparison could not tell them
  // apart.
  EXPECT_EQ(zero.length(), 1);
  EXPECT_EQ(zero.c_str()[0], '\0');

  struct Case {
    int32_t v;
    const char* two;
    const char* hex;
  };
  // Two digits clamp to 0..99, so 100 gives "99" and -5 gives "00". Hex shows the 32 bits in two's
  // complement, padded to eight digits.
  const Case cases[] = {
      {7, "07", "00000007"},   {0, "00", "00000000"},  {99, "99", "00000063"},
      {100, "99", "00000064"}, {-5, "00", "FFFFFFFB"}, {255, "99", "000000FF"},
      {-1, "00", "FFFFFFFF"},  {INT_MIN, "00", "80000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s(text_two_digits(c.v)), c.two) << c.v;
    EXPECT_EQ(s(text_hex(c.v)), c.hex) << c.v;
  }

  EXPECT_EQ(char_code(Text()), 0);
  EXPECT_EQ(char_code(Text("\xE8x")), 232);  // a byte above 127 is not negative
}

TEST(TextOps, CommandLineWords) {
  struct Case {
    const char* line;
    int32_t n;
    const char* word;
  };
  // Word 0 is the program name. A number out of range gives an empty text, the same as an empty
  // argument, but a "" argument still uses up a number: in the row with x, it is word 1 and x is
  // word 2.
  const Case cases[] = {
      {"prog.exe \"a b\" c", 0, "prog.exe"},
      {"prog.exe \"a b\" c", 1, "a b"},
      {"prog.exe \"a b\" c", 2, "c"},
      {"prog.exe \"a b\" c", 3, ""},
      {"prog.exe \"a b\" c", -1, ""},
      {"prog.exe \"a b\" c", INT_MAX, ""},
      {"  \t lead   trail  ", 0, "lead"},
      {"  \t lead   trail  ", 1, "trail"},
      {"p say\"\"hi\"\"", 1, "say\"hi\""},         // a doubled quote stands for one
      {"p \"C:\\Program Files\\x\" y", 1, "C:\\Program Files\\x"},
      {"p a\xA0\xE8 b", 1, "a\xA0\xE8"},            // bytes above 127 are not blanks
      {"p \"open quote to the end", 1, "open quote to the end"},
      {"", 0, ""},
      {"p \"\" x", 1, ""},                        // one pair of quotes: the empty argument
      {"p \"\" x", 2, "x"},
      {"p \"\"\"\" \"a\"\"b\"", 1, "\"\""},  // runs of quotes keep half of them
      {"p \"\"\"\" \"a\"\"b\"", 2, "a\"b"},
  };
  for (const Case& c : cases) EXPECT_EQ(s(command_line_word(Text(c.line), c.n)), c.word) << c.line << " #" << c.n;

  // A 0 byte ends the words: nothing after it is found.
  const Text with_zero("p a\0b c", 7);
  EXPECT_EQ(s(command_line_word(with_zero, 1)), "a");
  EXPECT_EQ(s(command_line_word(with_zero, 2)), "");
}

TEST(TextOps, DateAndTimeTexts) {
  struct Case {
    DateTimeFields f;
    const char *dmy, *mdy, *ymd, *hms, *hms12;
  };
  // The third field appears in no text: the 2024 row has 2 there and its day, 31, comes fourth.
  // The leading day, month or hour is padded with a space, later parts with a zero. On the 12-hour
  // clock 0 becomes 12 a, 12 stays 12 p and 13 becomes 1 p. A five-digit year is not cut, and 999
  // milliseconds do not round the second up.
  const Case cases[] = {
      {{1999, 3, 5, 5, 9, 5, 7, 0}, " 5.03.1999", " 3/05/1999", "1999-03-05", " 9:05:07", " 9:05:07a"},
      {{2024, 12, 2, 31, 0, 30, 0, 0}, "31.12.2024", "12/31/2024", "2024-12-31", " 0:30:00", "12:30:00a"},
      {{1601, 1, 1, 1, 12, 0, 0, 0}, " 1.01.1601", " 1/01/1601", "1601-01-01", "12:00:00", "12:00:00p"},
      {{2000, 10, 0, 10, 23, 59, 59, 999}, "10.10.2000", "10/10/2000", "2000-10-10", "23:59:59", "11:59:59p"},
      {{30827, 12, 5, 31, 13, 1, 2, 0}, "31.12.30827", "12/31/30827", "30827-12-31", "13:01:02", " 1:01:02p"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s(date_text_dmy(c.f)), c.dmy);
    EXPECT_EQ(s(date_text_mdy(c.f)), c.mdy);
    EXPECT_EQ(s(date_text_ymd(c.f)), c.ymd);
    EXPECT_EQ(s(time_text(c.f)), c.hms);
    EXPECT_EQ(s(time_text_12(c.f)), c.hms12);
  }
}

}  // namespace
}  // namespace mokel
