// The function tables through the whole path a program takes: source text assembled into an
// image, loaded, compiled with every row the start-up adds, and run headless. Each case is one
// expression in source form; the program prints every result on a line of its own.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../support/console_run.h"
#include "asm/assembler.h"

namespace mokel {
namespace {

// Chooses how a case is printed by `program_of` and how its expected text is framed by
// `expect_table`; a new kind needs both.
enum class Kind { Number, Logic, Text };

// The expression is pasted unchanged into the source, so it must be complete, with its
// parentheses, and must not print a line break itself.
struct Case {
  Kind kind;
  const char* expr;      // in source form
  const char* expected;  // as printed: number_text, true/false, or the text itself
};

// One console line per case: numbers through number_text, texts in brackets, logic values
// through an if.
std::string program_of(const std::vector<Case>& cases) {
  std::ostringstream p;
  p << "program \"Table\"\n  console_on\n";
  for (const Case& c : cases) {
    switch (c.kind) {
      case Kind::Number: p << "  console_write (text_join (number_text " << c.expr << ") new_line)\n"; break;
      // The brackets make an empty result visible and keep leading blanks, as in " 5.03.1999",
      // clearly part of the text.
      case Kind::Text: p << "  console_write (text_join \"[\" " << c.expr << " \"]\" new_line)\n"; break;
      case Kind::Logic:
        // A logic value is not a text to be joined, so it chooses between two writes. The line
        // break is written after the `if`, at the outer indentation, and so follows either branch
        // once.
        p << "  if " << c.expr << "\n    console_write \"true\"\n  else\n    console_write \"false\"\n"
          << "  console_write new_line\n";
        break;
    }
  }
  return p.str();
}

// Assembles the source, runs the image and returns its console lines. Source that doesn't assemble
// is reported with the assembler's diagnostics and gives no lines, so the callers' checks of the
// line count fail too.
std::vector<std::string> run_lines(const std::string& source, std::vector<std::string> args = {}) {
  AsmResult image = assemble_text(source, "table.mks", "");
  if (!image.ok) {
    ADD_FAILURE() << image.diagnostics;
    return {};
  }
  return test::run_console_lines(std::move(image.image), "prog.exe", {}, std::move(args));
}

void expect_table(const std::vector<Case>& cases, std::vector<std::string> args = {}) {
  const std::vector<std::string> lines = run_lines(program_of(cases), std::move(args));
  // Line k belongs to case k only if every case printed exactly one line. The assertion leaves the
  // function on a mismatch, before `lines[k]` could reach past the end.
  ASSERT_EQ(lines.size(), cases.size());
  for (size_t k = 0; k < cases.size(); ++k) {
    const std::string expected = cases[k].kind == Kind::Text ? "[" + std::string(cases[k].expected) + "]"
                                                              : std::string(cases[k].expected);
    EXPECT_EQ(lines[k], expected) << cases[k].expr;
  }
}

constexpr Kind N = Kind::Number;
constexpr Kind L = Kind::Logic;
constexpr Kind T = Kind::Text;

TEST(ProgramTable, NumberFunctions) {
  // Results are compared as printed, after rounding: the fraction of -2.7 is not exactly -0.7 in
  // binary but prints so, and infinity prints as 1#INF. The doubled backslash passes the escape on
  // to the assembler, where the character U+010D becomes the single byte 232.
  expect_table({
      {N, "(difference 5)", "-5"},
      {N, "(quotient 4)", "0.25"},
      {N, "(modulo 7)", "7"},
      {N, "(power 3)", "3"},
      {N, "(modulo -7 3)", "-1"},
      {N, "(power 2 3 2)", "64"},
      {N, "(factorial 0)", "0"},
      {N, "(factorial 1)", "1"},
      {N, "(factorial 5)", "120"},
      {N, "(factorial 4.5)", "24"},
      {N, "(factorial -3)", "-6"},
      {N, "(factorial 200)", "1#INF"},
      {N, "(int_part -2.7)", "-2"},
      {N, "(frac_part -2.7)", "-0.7"},
      {N, "(int_part 3e9)", "-1294967296"},
      {N, "(text_find (text_find_what \"\") (text_operand \"abc\"))", "0"},
      {N, "(text_find (text_find_what \"x\") (text_operand \"abc\"))", "-1"},
      {N, "(char_code \"\")", "0"},
      {N, "(char_code \"\\u{10D}x\")", "232"},
      {N, "(colour_rgb (colour_rgb_red 1) (colour_rgb_green 0) (colour_rgb_blue 0.5))", "8388863"},
      {N, "(time_make)", "0"},
      {N, "(time_make (time_make_month 13))", "0"},
      {N, "(time_weekday (time_make (time_make_year 2024) (time_make_month 2) (time_make_day 29)))", "4"},
      {N, "(arccotan 0)", "1.5707963267949"},
      {N, "(log10 1000)", "3"},
  });
}

TEST(ProgramTable, LogicFunctions) {
  // Just the results are seen here, not whether a skipped operand ran. Every row with `random` has
  // a result that no draw can change, so the output is the same on each run.
  expect_table({
      {L, "(equal 1 2 (random))", "false"},
      {L, "(equal 2 2 2)", "true"},
      {L, "(not_equal 1 2 1)", "true"},
      {L, "(less -0.5)", "true"},
      {L, "(greater_equal 0)", "true"},
      {L, "(less 1 2 2)", "false"},
      {L, "(text_equal \"abc\" \"ABC\")", "false"},
      {L, "(text_equal \"\")", "true"},
      {L, "(text_greater \"c\" \"b\" \"a\")", "true"},
      {L, "(text_greater \"c\" \"a\" \"b\")", "false"},
      {L, "(text_greater \"chata\" \"hrad\")", "true"},
      {L, "(logic_xor true true true)", "true"},
      {L, "(logic_and false (less (random) 2))", "false"},
      {L, "(logic_or false true)", "true"},
      {L, "(logic_not (logic_and true true))", "false"},
  });
}

TEST(ProgramTable, TextFunctions) {
  // Counts and positions outside the text are limited to it, and text_two_digits keeps to 0 to 99.
  // Character codes round and wrap at 256: 65.4 becomes 65, and 321 - 256 is 65 as well, both "A".
  // Half past midnight prints as 12:30:00a, noon as 12:00:00p. The argument "a b" stays one
  // parameter despite its blank, and a parameter past the last is empty.
  expect_table(
      {
          {T, "(text_left (text_left_count 0) (text_operand \"abc\"))", ""},
          {T, "(text_left (text_left_count -1) (text_operand \"abc\"))", ""},
          {T, "(text_left (text_left_count 10) (text_operand \"abc\"))", "abc"},
          {T, "(text_from (text_from_pos 2) (text_operand \"abcdef\"))", "cdef"},
          {T, "(text_from (text_from_pos -1) (text_operand \"abcdef\"))", "abcdef"},
          {T, "(text_from (text_from_pos 6) (text_operand \"abcdef\"))", ""},
          {T, "(text_mid (text_operand \"abc\"))", "a"},
          {T, "(text_line (text_line_index 1) (text_operand (text_join \"a\" new_line \"b\")))", "b"},
          {T, "(text_line (text_line_index 1) (text_operand (text_join \"a\" new_line)))", ""},
          {T, "(text_join \"x\")", "x"},
          {T, "(char_text 65.4)", "A"},
          {T, "(char_text 321)", "A"},
          {T, "(text_two_digits 7)", "07"},
          {T, "(text_two_digits 100)", "99"},
          {T, "(text_two_digits -5)", "00"},
          {T, "(text_hex 255)", "000000FF"},
          {T, "(time_text_12 (time_make (time_make_year 2000) (time_make_minute 30)))", "12:30:00a"},
          {T, "(time_text_12 (time_make (time_make_year 2000) (time_make_hour 12)))", "12:00:00p"},
          {T, "(date_text_dmy (time_make (time_make_year 1999) (time_make_month 3) (time_make_day 5)))", " 5.03.1999"},
          {T, "(text_upper \"abc\")", "ABC"},
          {T, "(command_line_param 1)", "a b"},
          {T, "(command_line_param 2)", "c"},
          {T, "(command_line_param 3)", ""},
      },
      {"a b", "c"});
}

}  // namespace
}  // namespace mokel

namespace mokel {
namespace {

// Two-operand operations on constants and plain variables read their operands in place; the
// results must be those of the general handlers, whatever the operands' kinds and order.
TEST(ProgramTable, TwoSimpleOperandsGiveTheSameResultsAsTheGeneralForm) {
  // With g 7, p 4 by default, l 2 and cell 5, the first line is 2+7, 4-10, 2*4, 1-2, 5+2 and
  // 2+7+1. The last sum has three operands, so it takes the general form beside the pairs. The
  // pairs mix constants, a global, a parameter, a local and a list cell, on either side. Since
  // `bad` is not a number, it is not equal to itself: "ne" is printed and neither "never" is.
  const char* source = R"(number g = 7
number bad = nan
list column size 3
  number cell = 5

function f
  in number p = 4
  number l = 2
  console_write (text_join (number_text (sum l g)) " " (number_text (difference p 10)) " ")
  console_write (text_join (number_text (product l p)) " " (number_text (difference 1 l)) " ")
  console_write (text_join (number_text (sum cell l)) " " (number_text (sum l g 1)) new_line)
  if (less l p)
    console_write "lt "
  if (less_equal p l)
    console_write "never "
  if (greater g l)
    console_write "gt "
  if (equal bad bad)
    console_write "never "
  if (not_equal bad bad)
    console_write "ne"

program "Pairs"
  console_on
  f
  console_write new_line
  console_write (number_text (difference g 0.5))
)";
  const std::vector<std::string> lines = run_lines(source);
  // `f` ends its first line itself, the program ends the second after the call, and the last
  // result counts as a line without a closing break.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "9 -6 8 -1 7 10");
  EXPECT_EQ(lines[1], "lt gt ne");
  EXPECT_EQ(lines[2], "6.5");
}

}  // namespace
}  // namespace mokel
