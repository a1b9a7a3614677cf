// Text functions compiled from item trees and run: sub-texts with their parameter defaults,
// lines, joining, case, numbers and characters as texts, date texts and the command line.
#include "function_fixture.h"

namespace mokel::test {
namespace {

using TextRows = FunctionTest;

// Numbers are given as written, so a case can use a spelling such as 2E9.
Node n(std::string_view spelled) { return number(spelled); }

// The expected value is a std::string because one case expects a single 0 byte, which a C string
// would lose.
struct TextCase {
  const char* what;
  Node expr;
  std::string expected;
};

void expect_all(const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases) EXPECT_EQ(eval_text(c.expr), c.expected) << c.what;
}

// The operand goes in as a named parameter after those f already has. f is taken by value, so the
// caller's node is unchanged.
Node on(Node f, std::string_view operand) {
  f.kids.push_back(param("text_operand", {text(operand)}));
  return f;
}

// A left-out count means 1 and a left-out position 0. The two text_mid rows give count and
// position in opposite orders, so parameters are found by name. Lines split at CR LF, while a lone
// LF stays inside its line, and a text ending in CR LF has an empty last line. A missing operand
// counts as an empty text and still compiles.
TEST_F(TextRows, SubTextsAndLinesWithTheirDefaults) {
  expect_all({
      {"left without a count: one character", on(item("text_left"), "abc"), "a"},
      {"left 0", on(item("text_left", {param("text_left_count", {n("0")})}), "abc"), ""},
      {"left negative", on(item("text_left", {param("text_left_count", {n("-2")})}), "abc"), ""},
      {"left beyond the length", on(item("text_left", {param("text_left_count", {n("10")})}), "abc"), "abc"},
      {"left rounds its count", on(item("text_left", {param("text_left_count", {n("1.5")})}), "abc"), "ab"},
      {"from 2", on(item("text_from", {param("text_from_pos", {n("2")})}), "abcdef"), "cdef"},
      {"from -1", on(item("text_from", {param("text_from_pos", {n("-1")})}), "abcdef"), "abcdef"},
      {"from the end", on(item("text_from", {param("text_from_pos", {n("6")})}), "abcdef"), ""},
      {"mid without parameters: the first character", on(item("text_mid"), "xyz"), "x"},
      {"mid 2, 2", on(item("text_mid", {param("text_mid_count", {n("2")}), param("text_mid_pos", {n("2")})}), "abcdef"), "cd"},
      {"mid past the end", on(item("text_mid", {param("text_mid_pos", {n("5")}), param("text_mid_count", {n("9")})}), "abcdef"), "f"},
      {"line 1", on(item("text_line", {param("text_line_index", {n("1")})}), "a\r\nb"), "b"},
      {"line past the last", on(item("text_line", {param("text_line_index", {n("1")})}), "a\r\n"), ""},
      {"line negative is line 0", on(item("text_line", {param("text_line_index", {n("-3")})}), "a\r\nb"), "a"},
      {"line of a lone LF", on(item("text_line", {param("text_line_index", {n("0")})}), "a\nb\r\nc"), "a\nb"},
      {"no text operand", item("text_left", {param("text_left_count", {n("3")})}), ""},
  });
}

// Join takes a group's members as if they stood in the list and skips disabled items. Case mapping
// covers accented bytes, whose distance varies: 9E goes to 8E, but E8 goes to C8, so one fixed
// offset would not do.
TEST_F(TextRows, JoiningAndCase) {
  expect_all({
      {"join of three", item("text_join", {text("ab"), text(""), text("cd")}), "abcd"},
      {"join of one", item("text_join", {text("only")}), "only"},
      {"join through groups", item("text_join", {text("1"), group({text("2"), text("3")}), disabled(text("x"))}), "123"},
      {"join of a join", item("text_join", {item("text_join", {text("a"), text("b")}), text("c")}), "abc"},
      {"upper with accents", item("text_upper", {text("\x9Elu\x9Dou\xE8k\xFD k\xF9\xF2")}), "\x8ELU\x8DOU\xC8K\xDD K\xD9\xD2"},
      {"lower", item("text_lower", {text("\xC8\xCDSLO 5")}), "\xE8\xEDslo 5"},
      {"new_line", item("new_line"), "\r\n"},
  });
  // Join needs at least one enabled operand. A disabled one counts as absent, so the second tree
  // fails to compile just like the empty one.
  EXPECT_FALSE(compile_tree(ExprType::Text, item("text_join")));
  EXPECT_FALSE(compile_tree(ExprType::Text, item("text_join", {disabled(text("a"))})));
  EXPECT_FALSE(compile_tree(ExprType::Text, item("text_upper")));
}

TEST_F(TextRows, NumbersAndCharactersAsTexts) {
  expect_all({
      {"number_text", item("number_text", {item("quotient", {n("1"), n("3")})}), "0.333333333333333"},
      {"number_text of a sum", item("number_text", {item("sum", {n("0.1"), n("0.2")})}), "0.3"},
      {"char_text 65.4", item("char_text", {n("65.4")}), "A"},
      {"char_text 321", item("char_text", {n("321")}), "A"},
      {"char_text 0", item("char_text", {n("0")}), std::string(1, '\0')},
      {"two digits 7", item("text_two_digits", {n("7")}), "07"},
      {"two digits 100", item("text_two_digits", {n("100")}), "99"},
      {"two digits -5", item("text_two_digits", {n("-5")}), "00"},
      {"two digits 9.5 rounds to even", item("text_two_digits", {n("9.5")}), "10"},
      {"hex 255", item("text_hex", {n("255")}), "000000FF"},
      {"hex -1", item("text_hex", {n("-1")}), "FFFFFFFF"},
  });
}

// Arguments run from year down to second, each as a written number.
Node at(const char* y, const char* mo, const char* d, const char* h, const char* mi, const char* s) {
  return item("time_make", {param("time_make_year", {n(y)}), param("time_make_month", {n(mo)}), param("time_make_day", {n(d)}), param("time_make_hour", {n(h)}), param("time_make_minute", {n(mi)}),
                    param("time_make_second", {n(s)})});
}

// A time is a plain number to these items, and 0 is the start of 1601. The rows with hours 0, 12
// and 23 cover the turns of the 12-hour clock.
TEST_F(TextRows, DateAndTimeTexts) {
  const Node day = at("1999", "3", "5", "9", "5", "7");
  expect_all({
      {"d.mm.yyyy pads the day with a space", item("date_text_dmy", {day}), " 5.03.1999"},
      {"m/dd/yyyy", item("date_text_mdy", {day}), " 3/05/1999"},
      {"yyyy-mm-dd", item("date_text_ymd", {day}), "1999-03-05"},
      {"h:mm:ss", item("time_text", {day}), " 9:05:07"},
      {"12-hour morning", item("time_text_12", {day}), " 9:05:07a"},
      {"half past midnight", item("time_text_12", {at("2000", "1", "1", "0", "30", "0")}), "12:30:00a"},
      {"noon", item("time_text_12", {at("2000", "1", "1", "12", "0", "0")}), "12:00:00p"},
      {"evening", item("time_text_12", {at("2000", "1", "1", "23", "59", "59")}), "11:59:59p"},
      {"the first instant", item("date_text_ymd", {n("0")}), "1601-01-01"},
  });
}

TEST_F(TextRows, CommandLineAndProgramFile) {
  // Set before the cases run, since the items read these fields. The two are separate: word 0
  // comes from the command line as typed, while program_file returns the stored full path.
  shell().command_line = "prog.exe \"a b\" c";
  shell().program_file_name = "C:\\Hry\\prog.exe";
  expect_all({
      {"the whole line", item("command_line"), "prog.exe \"a b\" c"},
      {"word 0", item("command_line_param", {n("0")}), "prog.exe"},
      {"word 1 in quotes", item("command_line_param", {n("1")}), "a b"},
      {"word 2", item("command_line_param", {n("2")}), "c"},
      {"past the last word", item("command_line_param", {n("3")}), ""},
      {"a huge word number", item("command_line_param", {n("2E9")}), ""},
      {"program_file", item("program_file"), "C:\\Hry\\prog.exe"},
  });
  // The word number has no default, so leaving it out is a compile failure and not word 0.
  EXPECT_FALSE(compile_tree(ExprType::Text, item("command_line_param")));
}

}  // namespace
}  // namespace mokel::test
