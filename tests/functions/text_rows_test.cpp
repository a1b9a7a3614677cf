// Text functions compiled from item trees and run: sub-texts with their parameter defaults,
// lines, joining, case, numbers and characters as texts, date texts and the command line.
#include "function_fixture.h"

namespace mokel::test {
namespace {

using TextRows = FunctionTest;

Node n(std::string_view spelled) { return number(spelled); }

struct TextCase {
  const char* what;
  Node expr;
  std::string expected;
};

void expect_all(const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases) EXPECT_EQ(eval_text(c.expr), c.expected) << c.what;
}

Node on(Node f, std::string_view operand) {
  f.kids.push_back(param(292, text(operand)));
  return f;
}

TEST_F(TextRows, SubTextsAndLinesWithTheirDefaults) {
  expect_all({
      {"left without a count: one character", on(item(277), "abc"), "a"},
      {"left 0", on(item(277, {param(278, n("0"))}), "abc"), ""},
      {"left negative", on(item(277, {param(278, n("-2"))}), "abc"), ""},
      {"left beyond the length", on(item(277, {param(278, n("10"))}), "abc"), "abc"},
      {"left rounds its count", on(item(277, {param(278, n("1.5"))}), "abc"), "ab"},
      {"from 2", on(item(279, {param(280, n("2"))}), "abcdef"), "cdef"},
      {"from -1", on(item(279, {param(280, n("-1"))}), "abcdef"), "abcdef"},
      {"from the end", on(item(279, {param(280, n("6"))}), "abcdef"), ""},
      {"mid without parameters: the first character", on(item(281), "xyz"), "x"},
      {"mid 2, 2", on(item(281, {param(283, n("2")), param(282, n("2"))}), "abcdef"), "cd"},
      {"mid past the end", on(item(281, {param(282, n("5")), param(283, n("9"))}), "abcdef"), "f"},
      {"line 1", on(item(381, {param(382, n("1"))}), "a\r\nb"), "b"},
      {"line past the last", on(item(381, {param(382, n("1"))}), "a\r\n"), ""},
      {"line negative is line 0", on(item(381, {param(382, n("-3"))}), "a\r\nb"), "a"},
      {"line of a lone LF", on(item(381, {param(382, n("0"))}), "a\nb\r\nc"), "a\nb"},
      {"no text operand", item(277, {param(278, n("3"))}), ""},
  });
}

TEST_F(TextRows, JoiningAndCase) {
  expect_all({
      {"join of three", item(285, {text("ab"), text(""), text("cd")}), "abcd"},
      {"join of one", item(285, {text("only")}), "only"},
      {"join through groups", item(285, {text("1"), group({text("2"), text("3")}), disabled(text("x"))}), "123"},
      {"join of a join", item(285, {item(285, {text("a"), text("b")}), text("c")}), "abc"},
      {"upper with accents", item(290, {text("\x9Elu\x9Dou\xE8k\xFD k\xF9\xF2")}), "\x8ELU\x8DOU\xC8K\xDD K\xD9\xD2"},
      {"lower", item(289, {text("\xC8\xCDSLO 5")}), "\xE8\xEDslo 5"},
      {"new_line", item(523), "\r\n"},
  });
  EXPECT_FALSE(compile_tree(ExprType::Text, item(285)));
  EXPECT_FALSE(compile_tree(ExprType::Text, item(285, {disabled(text("a"))})));
  EXPECT_FALSE(compile_tree(ExprType::Text, item(290)));
}

TEST_F(TextRows, NumbersAndCharactersAsTexts) {
  expect_all({
      {"number_text", item(287, {item(42, {n("1"), n("3")})}), "0.333333333333333"},
      {"number_text of a sum", item(287, {item(39, {n("0.1"), n("0.2")})}), "0.3"},
      {"char_text 65.4", item(297, {n("65.4")}), "A"},
      {"char_text 321", item(297, {n("321")}), "A"},
      {"char_text 0", item(297, {n("0")}), std::string(1, '\0')},
      {"two digits 7", item(512, {n("7")}), "07"},
      {"two digits 100", item(512, {n("100")}), "99"},
      {"two digits -5", item(512, {n("-5")}), "00"},
      {"two digits 9.5 rounds to even", item(512, {n("9.5")}), "10"},
      {"hex 255", item(513, {n("255")}), "000000FF"},
      {"hex -1", item(513, {n("-1")}), "FFFFFFFF"},
  });
}

Node at(const char* y, const char* mo, const char* d, const char* h, const char* mi, const char* s) {
  return item(487, {param(488, n(y)), param(489, n(mo)), param(490, n(d)), param(491, n(h)), param(492, n(mi)),
                    param(493, n(s))});
}

TEST_F(TextRows, DateAndTimeTexts) {
  const Node day = at("1999", "3", "5", "9", "5", "7");
  expect_all({
      {"d.mm.yyyy pads the day with a space", item(503, {day}), " 5.03.1999"},
      {"m/dd/yyyy", item(504, {day}), " 3/05/1999"},
      {"yyyy-mm-dd", item(505, {day}), "1999-03-05"},
      {"h:mm:ss", item(506, {day}), " 9:05:07"},
      {"12-hour morning", item(507, {day}), " 9:05:07a"},
      {"half past midnight", item(507, {at("2000", "1", "1", "0", "30", "0")}), "12:30:00a"},
      {"noon", item(507, {at("2000", "1", "1", "12", "0", "0")}), "12:00:00p"},
      {"evening", item(507, {at("2000", "1", "1", "23", "59", "59")}), "11:59:59p"},
      {"the first instant", item(505, {n("0")}), "1601-01-01"},
  });
}

TEST_F(TextRows, CommandLineAndProgramFile) {
  shell().command_line = "prog.exe \"a b\" c";
  shell().program_file_name = "C:\\Hry\\prog.exe";
  expect_all({
      {"the whole line", item(244), "prog.exe \"a b\" c"},
      {"word 0", item(580, {n("0")}), "prog.exe"},
      {"word 1 in quotes", item(580, {n("1")}), "a b"},
      {"word 2", item(580, {n("2")}), "c"},
      {"past the last word", item(580, {n("3")}), ""},
      {"a huge word number", item(580, {n("2E9")}), ""},
      {"program_file", item(581), "C:\\Hry\\prog.exe"},
  });
  EXPECT_FALSE(compile_tree(ExprType::Text, item(580)));
}

}  // namespace
}  // namespace mokel::test
