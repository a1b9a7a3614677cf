// Number functions compiled from item trees and run: operand lists with one and several
// operands, the mathematical functions at their edges, parameters found by code with their
// defaults, numbers from texts, colours and date and time.
#include <cmath>
#include <iomanip>
#include <limits>
#include <string>

#include "function_fixture.h"
#include "graphics/palette.h"
#include "platform/civil_time.h"
#include "platform/headless/headless_platform.h"

namespace mokel::test {
namespace {

using NumberRows = FunctionTest;

struct NumberCase {
  const char* what;
  Node expr;
  long double expected;
};

void expect_all(const std::vector<NumberCase>& cases) {
  for (const NumberCase& c : cases) EXPECT_EQ(eval_number(c.expr), c.expected) << c.what << " " << std::setprecision(21) << double(eval_number(c.expr));
}

Node n(std::string_view spelled) { return number(spelled); }

TEST_F(NumberRows, OperandListsLeftToRightAndTheirOneOperandForms) {
  const long double inf = std::numeric_limits<long double>::infinity();
  expect_all({
      {"sum", item(39, {n("1"), n("2"), n("3.5")}), 6.5L},
      {"sum through groups", item(39, {n("1"), group({n("2"), group({n("3")})}), n("4")}), 10},
      {"sum without a disabled operand", item(39, {n("1"), disabled(n("100")), n("2")}), 3},
      {"difference", item(40, {n("10"), n("3"), n("2")}), 5},
      {"difference of one negates", item(40, {n("5")}), -5},
      {"product", item(41, {n("2"), n("3"), n("4")}), 24},
      {"quotient", item(42, {n("12"), n("3"), n("2")}), 2},
      {"quotient of one is the reciprocal", item(42, {n("4")}), 0.25L},
      {"quotient by zero", item(42, {n("1"), n("0")}), inf},
      {"modulo keeps the dividend's sign", item(89, {n("-7"), n("3")}), -1},
      {"modulo of the remainder", item(89, {n("17"), n("10"), n("4")}), 3},
      {"modulo of one", item(89, {n("-7")}), -7},
      {"power folds from the left", item(111, {n("2"), n("3"), n("2")}), 64},
      {"power of one", item(111, {n("3")}), 3},
  });
  EXPECT_FALSE(compile_tree(ExprType::Number, item(39)));
  EXPECT_FALSE(compile_tree(ExprType::Number, item(39, {disabled(n("1")), group({})})));
  EXPECT_EQ(exec_array.count, 0);
  EXPECT_TRUE(std::isnan(eval_number(item(89, {n("1"), n("0")}))));
  EXPECT_TRUE(std::isnan(eval_number(item(111, {n("-8"), n("0.5")}))));
}

TEST_F(NumberRows, MathematicalFunctionsAtTheirEdges) {
  const long double inf = std::numeric_limits<long double>::infinity();
  const long double pi = 3.141592653589793;
  expect_all({
      {"factorial 0 is 0", item(103, {n("0")}), 0},
      {"factorial 1", item(103, {n("1")}), 1},
      {"factorial 5", item(103, {n("5")}), 120},
      {"factorial 4.5 rounds to 4", item(103, {n("4.5")}), 24},
      {"factorial 5.5 rounds to 6", item(103, {n("5.5")}), 720},
      {"factorial -3", item(103, {n("-3")}), -6},
      {"factorial 200", item(103, {n("200")}), inf},
      {"factorial -200", item(103, {n("-200")}), -inf},
      {"int_part -2.7", item(99, {n("-2.7")}), -2},
      {"int_part 3e9 wraps", item(99, {n("3E9")}), -1294967296},
      {"int_part 1e19 has no 64-bit value", item(99, {n("1E19")}), 0},
      {"abs", item(101, {n("-2.5")}), 2.5L},
      {"square", item(424, {n("-3")}), 9},
      {"sqrt", item(102, {n("2.25")}), 1.5L},
      {"arccotan 0", item(97, {n("0")}), pi / 2},
      {"arccotan -0", item(97, {item(40, {n("0")})}), -pi / 2},
      {"exp 0", item(110, {n("0")}), 1},
      {"ln 1", item(109, {n("1")}), 0},
      {"log10 1000", item(108, {n("1000")}), 3},
      {"sin 0", item(90, {n("0")}), 0},
      {"cos 0", item(91, {n("0")}), 1},
  });
  EXPECT_NEAR(double(eval_number(item(100, {n("-2.7")}))), -0.7, 1e-15);
  EXPECT_NEAR(double(eval_number(item(106, {n("180")}))), 3.141592653589793, 1e-15);
  EXPECT_NEAR(double(eval_number(item(107, {item(98)}))), 180, 1e-12);
  EXPECT_NEAR(double(eval_number(item(93, {n("0.5")}))), 1 / std::tan(0.5), 1e-15);
  EXPECT_NEAR(double(eval_number(item(95, {n("-1")}))), 3.141592653589793, 1e-15);
  EXPECT_TRUE(std::isnan(eval_number(item(94, {n("2")}))));
  EXPECT_TRUE(std::isnan(eval_number(item(102, {n("-1")}))));

  // A function without its operand does not compile.
  for (int32_t code : {90, 97, 99, 103, 424, 495}) {
    EXPECT_FALSE(compile_tree(ExprType::Number, item(code))) << code;
    EXPECT_FALSE(compile_tree(ExprType::Number, item(code, {disabled(n("1"))}))) << code;
  }
}

TEST_F(NumberRows, RandomTakesTheGeneratorAfterItsOperand) {
  shell().random_seed = 777;
  std::vector<long double> got;
  for (int k = 0; k < 50; ++k) got.push_back(eval_number(item(104, {n("10")})));
  shell().random_seed = 777;
  bool fractional = false;
  for (long double v : got) {
    EXPECT_EQ(v, random_real() * 10.0L);
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 10);
    fractional = fractional || v != std::floor(v);
  }
  EXPECT_TRUE(fractional);

  // Without an operand: random_real itself. The operand runs first: a random operand
  // advances the seed before the outer one takes its number.
  shell().random_seed = 5;
  const long double plain = eval_number(item(104));
  shell().random_seed = 5;
  EXPECT_EQ(plain, random_real());
  shell().random_seed = 5;
  const long double nested = eval_number(item(104, {item(104)}));
  shell().random_seed = 5;
  const double first = random_real();
  EXPECT_EQ(nested, random_real() * (long double)first);
}

TEST_F(NumberRows, ConstantsAndNumbersFromTexts) {
  expect_all({
      {"pi", item(98), 3.141592653589793},
      {"euler", item(105), 2.718281828459045},
      {"dir_left_down", item(118), 3.9269908169872414},
      {"one_pixel", item(634), 0.03125L},
      {"minus_one", item(635), -1},
      {"key A", item(146), 65},
      {"key F12", item(145), 123},
      {"keypad Enter", item(187), 173},
      {"right Alt", item(353), 165},
      {"no key", item(349), 0},
      {"text_length", item(284, {text("h\xE9llo")}), 5},
      {"text_number", item(286, {text("  -12,5e1x")}), -125},
      {"char_code of empty", item(296, {text("")}), 0},
      {"char_code above 127", item(296, {text("\xE8")}), 232},
      {"text_line_count", item(380, {text("a\r\nb\r\nc")}), 3},
      {"text_find", item(291, {param(292, text("abcabc")), param(293, text("ca"))}), 2},
      {"text_find of empty", item(291, {param(293, text("")), param(292, text("abc"))}), 0},
      {"text_find missing", item(291, {param(293, text("x")), param(292, text("abc"))}), -1},
      {"text_find in nothing", item(291), 0},
  });
}

TEST_F(NumberRows, ReturnCodeReadsWhatTheCommandSet) {
  EXPECT_EQ(eval_number(item(245)), 0);
  run_commands({item(245, {n("3.6")})});
  EXPECT_EQ(eval_number(item(245)), 4);
  run_commands({item(245, {n("1E10")})});
  EXPECT_EQ(eval_number(item(245)), 4294967295.0L);  // unsigned, not -1
}

TEST_F(NumberRows, ColoursFromParametersAndFromTheItemsIcon) {
  expect_all({
      {"colour_rgb", item(417, {param(418, n("1")), param(420, n("0.5"))}), 8388863},
      {"colour_rgb defaults", item(417), 0},
      {"colour_rgb limited", item(417, {param(419, n("7"))}), 0xFF00},
      {"colour_shade defaults: white", item(345), (long double)colour_of(kWhiteIndex)},
      {"colour_shade of black", item(345, {param(346, n("0")), param(303, n("16777215"))}), 0},
  });

  // The icon's centre pixel (column 16, row 16), fixed when compiling; without an icon, white.
  Icon icon;
  icon.new_blank();
  icon.set_pixel(16, 16, 7);
  icon_buf().append_value(Icon());
  icon_buf().append_value(icon);
  Node with_icon = item(301);
  with_icon.icon = 1;
  EXPECT_EQ(eval_number(with_icon), colour_of(7));
  with_icon.icon = 0;  // transparent centre
  EXPECT_EQ(eval_number(with_icon), 0);
  with_icon.icon = -1;
  EXPECT_EQ(eval_number(with_icon), colour_of(kWhiteIndex));
  with_icon.icon = 99;
  EXPECT_EQ(eval_number(with_icon), colour_of(kWhiteIndex));
}

Node make(std::vector<std::pair<int32_t, const char*>> fields) {
  Node t = item(487);
  for (auto [code, v] : fields) t.kids.push_back(param(code, n(v)));
  return t;
}

TEST_F(NumberRows, DateAndTimeFieldsOfMadeTimes) {
  const Node leap_day = make({{494, "250"}, {488, "2024"}, {489, "2"}, {490, "29"}, {491, "13"}, {492, "45"}, {493, "30"}});
  struct Field {
    int32_t code;
    long double value;
  };
  const Field fields[] = {{495, 2024}, {496, 2}, {497, 29}, {498, 4}, {499, 13}, {500, 45}, {501, 30}, {502, 250}};
  for (const Field& f : fields) EXPECT_EQ(eval_number(item(f.code, {leap_day})), f.value) << f.code;

  expect_all({
      {"time_make with no parameters", make({}), 0},
      {"time_make month 13", make({{488, "2024"}, {489, "13"}}), 0},
      {"time_make Feb 30", make({{488, "2024"}, {489, "2"}, {490, "30"}}), 0},
      {"time_make 1601-01-02", make({{490, "2"}}), 86400},
      {"time_make rounds its fields", make({{490, "1.6"}, {493, "2.5"}}), 86402},
  });

  // Past the last year the fields of the previous split are kept.
  EXPECT_EQ(eval_number(item(495, {leap_day})), 2024);
  EXPECT_EQ(eval_number(item(495, {n("1E15")})), 2024);
  EXPECT_EQ(eval_number(item(497, {n("1E15")})), 29);
  EXPECT_EQ(eval_number(item(495, {n("-1")})), 1601);
}

TEST_F(NumberRows, LocalAndWorldTimeThroughTheZone) {
  const char* old = std::getenv("TZ");
  const std::string saved = old != nullptr ? old : "";
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  const long double noon = eval_number(make({{488, "2024"}, {489, "7"}, {490, "1"}, {491, "12"}}));
  const long double utc = eval_number(item(485, {make({{488, "2024"}, {489, "7"}, {490, "1"}, {491, "12"}})}));
  const long double back = eval_number(item(486, {item(485, {make({{488, "2024"}, {489, "7"}, {490, "1"}, {491, "12"}})})}));
  if (old != nullptr) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  EXPECT_EQ(noon - utc, 7200);  // summer time: two hours ahead of world time
  EXPECT_EQ(back, noon);
}

TEST_F(NumberRows, TimeNowReadsThePlatformsClock) {
  platform::LocalTime start;
  start.year = 2001;
  start.month = 2;
  start.day = 3;
  start.hour = 4;
  start.minute = 5;
  start.second = 6;
  start.milliseconds = 789;
  platform::HeadlessOptions options;
  options.start_time_ms = platform::ms_from_local_time(start);
  platform::install(std::make_unique<platform::HeadlessPlatform>(options));
  const DateTimeFields f = split_seconds(eval_number(item(484)));
  platform::install(nullptr);
  EXPECT_EQ(f, (DateTimeFields{2001, 2, 6, 3, 4, 5, 6, 789}));
}

}  // namespace
}  // namespace mokel::test
