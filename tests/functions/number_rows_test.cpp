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

// The expected value is compared exactly, so it must carry the same rounding as the computed one.
// A not-a-number can't be listed here, since it equals nothing; such results are checked with
// `isnan` instead.
struct NumberCase {
  const char* what;
  Node expr;
  long double expected;
};

void expect_all(const std::vector<NumberCase>& cases) {
  // The second `eval_number` belongs to the failure message and runs only when the comparison
  // fails. For an expression that changes state, the printed value could then differ from the one
  // compared.
  for (const NumberCase& c : cases) EXPECT_EQ(eval_number(c.expr), c.expected) << c.what << " " << std::setprecision(21) << double(eval_number(c.expr));
}

Node n(std::string_view spelled) { return number(spelled); }

TEST_F(NumberRows, OperandListsLeftToRightAndTheirOneOperandForms) {
  const long double inf = std::numeric_limits<long double>::infinity();
  // Lists fold from the left: power 2 3 2 is (2^3)^2 = 64, not 2^9 = 512, and modulo 17 10 4 goes
  // 17 to 7 to 3. Groups, even nested ones, add their items to the list in place, and disabled
  // items are left out.
  expect_all({
      {"sum", item("sum", {n("1"), n("2"), n("3.5")}), 6.5L},
      {"sum through groups", item("sum", {n("1"), group({n("2"), group({n("3")})}), n("4")}), 10},
      {"sum without a disabled operand", item("sum", {n("1"), disabled(n("100")), n("2")}), 3},
      {"difference", item("difference", {n("10"), n("3"), n("2")}), 5},
      {"difference of one negates", item("difference", {n("5")}), -5},
      {"product", item("product", {n("2"), n("3"), n("4")}), 24},
      {"quotient", item("quotient", {n("12"), n("3"), n("2")}), 2},
      {"quotient of one is the reciprocal", item("quotient", {n("4")}), 0.25L},
      {"quotient by zero", item("quotient", {n("1"), n("0")}), inf},
      {"modulo keeps the dividend's sign", item("modulo", {n("-7"), n("3")}), -1},
      {"modulo of the remainder", item("modulo", {n("17"), n("10"), n("4")}), 3},
      {"modulo of one", item("modulo", {n("-7")}), -7},
      {"power folds from the left", item("power", {n("2"), n("3"), n("2")}), 64},
      {"power of one", item("power", {n("3")}), 3},
  });
  EXPECT_FALSE(compile_tree(ExprType::Number, item("sum")));
  // A disabled item and an empty group count as no operand at all, so this is the same case as the
  // bare sum above.
  EXPECT_FALSE(compile_tree(ExprType::Number, item("sum", {disabled(n("1")), group({})})));
  // `compile_tree` clears the array first, so a count of 0 shows that the failed compilation left
  // no partial code behind.
  EXPECT_EQ(exec_array.count, 0);
  EXPECT_TRUE(std::isnan(eval_number(item("modulo", {n("1"), n("0")}))));
  EXPECT_TRUE(std::isnan(eval_number(item("power", {n("-8"), n("0.5")}))));
}

TEST_F(NumberRows, MathematicalFunctionsAtTheirEdges) {
  const long double inf = std::numeric_limits<long double>::infinity();
  // The literal has no L suffix on purpose of the exact comparisons below: the expected values are
  // pi rounded to double precision, and halving it loses nothing. A long double pi would differ in
  // the low bits where that type is wider.
  const long double pi = 3.141592653589793;
  // Halves round to the even neighbour, so 4.5 gives 4! = 24 and 5.5 gives 6! = 720. The integer
  // part of 3E9 wraps to 32 bits: 3000000000 - 4294967296 = -1294967296. Negative zero is made by
  // the one-operand difference of 0, and its arc cotangent takes the negative sign.
  expect_all({
      {"factorial 0 is 0", item("factorial", {n("0")}), 0},
      {"factorial 1", item("factorial", {n("1")}), 1},
      {"factorial 5", item("factorial", {n("5")}), 120},
      {"factorial 4.5 rounds to 4", item("factorial", {n("4.5")}), 24},
      {"factorial 5.5 rounds to 6", item("factorial", {n("5.5")}), 720},
      {"factorial -3", item("factorial", {n("-3")}), -6},
      {"factorial 200", item("factorial", {n("200")}), inf},
      {"factorial -200", item("factorial", {n("-200")}), -inf},
      {"int_part -2.7", item("int_part", {n("-2.7")}), -2},
      {"int_part 3e9 wraps", item("int_part", {n("3E9")}), -1294967296},
      {"int_part 1e19 has no 64-bit value", item("int_part", {n("1E19")}), 0},
      {"abs", item("abs", {n("-2.5")}), 2.5L},
      {"square", item("square", {n("-3")}), 9},
      {"sqrt", item("sqrt", {n("2.25")}), 1.5L},
      {"arccotan 0", item("arccotan", {n("0")}), pi / 2},
      {"arccotan -0", item("arccotan", {item("difference", {n("0")})}), -pi / 2},
      {"exp 0", item("exp", {n("0")}), 1},
      {"ln 1", item("ln", {n("1")}), 0},
      {"log10 1000", item("log10", {n("1000")}), 3},
      {"sin 0", item("sin", {n("0")}), 0},
      {"cos 0", item("cos", {n("0")}), 1},
  });
  EXPECT_NEAR(double(eval_number(item("frac_part", {n("-2.7")}))), -0.7, 1e-15);
  EXPECT_NEAR(double(eval_number(item("deg_to_rad", {n("180")}))), 3.141592653589793, 1e-15);
  // The tolerance is wider here because the conversion multiplies by about 57, and any rounding
  // error in pi with it.
  EXPECT_NEAR(double(eval_number(item("rad_to_deg", {item("pi")}))), 180, 1e-12);
  EXPECT_NEAR(double(eval_number(item("cotan", {n("0.5")}))), 1 / std::tan(0.5), 1e-15);
  EXPECT_NEAR(double(eval_number(item("arccos", {n("-1")}))), 3.141592653589793, 1e-15);
  EXPECT_TRUE(std::isnan(eval_number(item("arcsin", {n("2")}))));
  EXPECT_TRUE(std::isnan(eval_number(item("sqrt", {n("-1")}))));

  // A function without its operand does not compile.
  for (const char* code : {"sin", "arccotan", "int_part", "factorial", "square", "time_year"}) {
    EXPECT_FALSE(compile_tree(ExprType::Number, item(code))) << code;
    EXPECT_FALSE(compile_tree(ExprType::Number, item(code, {disabled(n("1"))}))) << code;
  }
}

TEST_F(NumberRows, RandomTakesTheGeneratorAfterItsOperand) {
  shell().random_seed = 777;
  std::vector<long double> got;
  // All fifty numbers are drawn before the seed is set back. Replaying inside this loop would take
  // numbers from the same sequence and the two series would no longer match.
  for (int k = 0; k < 50; ++k) got.push_back(eval_number(item("random", {n("10")})));
  shell().random_seed = 777;
  bool fractional = false;
  for (long double v : got) {
    // Exact equality holds because the same seed gives the same draws and both sides multiply in
    // long double.
    EXPECT_EQ(v, random_real() * 10.0L);
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 10);
    fractional = fractional || v != std::floor(v);
  }
  // Guards against a result cut to whole numbers, which the range checks alone would let through.
  EXPECT_TRUE(fractional);

  // Without an operand: random_real itself. The operand runs first: a random operand
  // advances the seed before the outer one takes its number.
  shell().random_seed = 5;
  const long double plain = eval_number(item("random"));
  shell().random_seed = 5;
  EXPECT_EQ(plain, random_real());
  shell().random_seed = 5;
  const long double nested = eval_number(item("random", {item("random")}));
  shell().random_seed = 5;
  // The inner draw is the first after seeding, the outer one the second. It is kept in a variable
  // because C++ doesn't fix the order in which two calls in one product run.
  const double first = random_real();
  EXPECT_EQ(nested, random_real() * (long double)first);
}

TEST_F(NumberRows, ConstantsAndNumbersFromTexts) {
  // Text positions count from 0, so "ca" is found in "abcabc" at 2. The number in "  -12,5e1x" is
  // read past the blanks, with the comma as decimal point, up to the x: -12.5 times 10 is -125.
  // Parameters are given in both orders, as they are found by code and not by place.
  expect_all({
      {"pi", item("pi"), 3.141592653589793},
      {"euler", item("euler"), 2.718281828459045},
      {"dir_left_down", item("dir_left_down"), 3.9269908169872414},
      {"one_pixel", item("one_pixel"), 0.03125L},
      {"minus_one", item("minus_one"), -1},
      {"key A", item("key_a"), 65},
      {"key F12", item("key_f12"), 123},
      {"keypad Enter", item("key_pad_enter"), 173},
      {"right Alt", item("key_alt_right"), 165},
      {"no key", item("key_none"), 0},
      {"text_length", item("text_length", {text("h\xE9llo")}), 5},
      {"text_number", item("text_number", {text("  -12,5e1x")}), -125},
      {"char_code of empty", item("char_code", {text("")}), 0},
      {"char_code above 127", item("char_code", {text("\xE8")}), 232},
      {"text_line_count", item("text_line_count", {text("a\r\nb\r\nc")}), 3},
      {"text_find", item("text_find", {param("text_operand", {text("abcabc")}), param("text_find_what", {text("ca")})}), 2},
      {"text_find of empty", item("text_find", {param("text_find_what", {text("")}), param("text_operand", {text("abc")})}), 0},
      {"text_find missing", item("text_find", {param("text_find_what", {text("x")}), param("text_operand", {text("abc")})}), -1},
      {"text_find in nothing", item("text_find"), 0},
  });
}

TEST_F(NumberRows, ReturnCodeReadsWhatTheCommandSet) {
  EXPECT_EQ(eval_number(item("return_code")), 0);
  // The same code serves as a command with an operand, which sets the value, and as a number
  // function without one, which reads it. The value outlives the trees and code replaced between
  // the runs.
  run_commands({item("return_code", {n("3.6")})});
  EXPECT_EQ(eval_number(item("return_code")), 4);
  // 1E10 doesn't fit in 32 bits. It comes back with all 32 bits set, not as its low half,
  // 1410065408.
  run_commands({item("return_code", {n("1E10")})});
  EXPECT_EQ(eval_number(item("return_code")), 4294967295.0L);  // unsigned, not -1
}

TEST_F(NumberRows, ColoursFromParametersAndFromTheItemsIcon) {
  // Components are limited to 0 to 1 and scaled to 255: red 1 gives 255, blue 0.5 gives 128 in the
  // third byte, together 8388863. Green 7 counts as 1.
  expect_all({
      {"colour_rgb", item("colour_rgb", {param("colour_rgb_red", {n("1")}), param("colour_rgb_blue", {n("0.5")})}), 8388863},
      {"colour_rgb defaults", item("colour_rgb"), 0},
      {"colour_rgb limited", item("colour_rgb", {param("colour_rgb_green", {n("7")})}), 0xFF00},
      {"colour_shade defaults: white", item("colour_shade"), (long double)colour_of(kWhiteIndex)},
      {"colour_shade of black", item("colour_shade", {param("colour_shade_brightness", {n("0")}), param("colour_shade_colour", {n("16777215")})}), 0},
  });

  // The icon's centre pixel (column 16, row 16), fixed when compiling; without an icon, white.
  Icon icon;
  icon.new_blank();
  icon.set_pixel(16, 16, 7);
  // The order fixes the indices used below: the default-made icon is 0, the painted one 1.
  icon_buf().append_value(Icon());
  icon_buf().append_value(icon);
  Node with_icon = item("colour");
  with_icon.icon_index = 1;
  EXPECT_EQ(eval_number(with_icon), colour_of(7));
  with_icon.icon_index = 0;  // transparent centre
  EXPECT_EQ(eval_number(with_icon), 0);
  with_icon.icon_index = -1;
  EXPECT_EQ(eval_number(with_icon), colour_of(kWhiteIndex));
  // An index past the end of the buffer is treated like no icon.
  with_icon.icon_index = 99;
  EXPECT_EQ(eval_number(with_icon), colour_of(kWhiteIndex));
}

// Builds a time_make item with one parameter per pair, in the order given. Fields left out take
// their defaults, which together mean the start of 1601, time 0.
Node make(std::vector<std::pair<const char*, const char*>> fields) {
  Node t = item("time_make");
  for (auto [name, v] : fields) t.kids.push_back(param(name, {n(v)}));
  return t;
}

TEST_F(NumberRows, DateAndTimeFieldsOfMadeTimes) {
  // The milliseconds come first to show that the order of the parameters doesn't matter. 29
  // February exists only because 2024 is a leap year, and it was a Thursday, weekday 4.
  const Node leap_day = make({{"time_make_ms", "250"}, {"time_make_year", "2024"}, {"time_make_month", "2"}, {"time_make_day", "29"}, {"time_make_hour", "13"}, {"time_make_minute", "45"}, {"time_make_second", "30"}});
  struct Field {
    const char* name;
    long double value;
  };
  const Field fields[] = {{"time_year", 2024}, {"time_month", 2}, {"time_day", 29}, {"time_weekday", 4}, {"time_hour", 13}, {"time_minute", 45}, {"time_second", 30}, {"time_ms", 250}};
  for (const Field& f : fields) EXPECT_EQ(eval_number(item(f.name, {leap_day})), f.value) << f.name;

  // Times are seconds from the start of 1601, so its second day is 86400. An impossible date gives
  // 0. Day 1.6 rounds to 2 and second 2.5 to the even 2, which makes 86402.
  expect_all({
      {"time_make with no parameters", make({}), 0},
      {"time_make month 13", make({{"time_make_year", "2024"}, {"time_make_month", "13"}}), 0},
      {"time_make Feb 30", make({{"time_make_year", "2024"}, {"time_make_month", "2"}, {"time_make_day", "30"}}), 0},
      {"time_make 1601-01-02", make({{"time_make_day", "2"}}), 86400},
      {"time_make rounds its fields", make({{"time_make_day", "1.6"}, {"time_make_second", "2.5"}}), 86402},
  });

  // Past the last year the fields of the previous split are kept.
  EXPECT_EQ(eval_number(item("time_year", {leap_day})), 2024);
  // 1E15 seconds is more than 31 million years. The expected 2024 and 29 are left from the split
  // of `leap_day`, so that evaluation must come directly before these two.
  EXPECT_EQ(eval_number(item("time_year", {n("1E15")})), 2024);
  EXPECT_EQ(eval_number(item("time_day", {n("1E15")})), 29);
  // A time below 0 does not keep the old fields: it reads as 1601.
  EXPECT_EQ(eval_number(item("time_year", {n("-1")})), 1601);
}

TEST_F(NumberRows, LocalAndWorldTimeThroughTheZone) {
  const char* old = std::getenv("TZ");
  // The text is copied because the pointer from `getenv` may no longer hold the old value once
  // `setenv` has run.
  const std::string saved = old != nullptr ? old : "";
  // In this notation the sign is reversed: -1 means one hour ahead of world time. Summer time runs
  // from the last Sunday of March to the last Sunday of October.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  const long double noon = eval_number(make({{"time_make_year", "2024"}, {"time_make_month", "7"}, {"time_make_day", "1"}, {"time_make_hour", "12"}}));
  const long double utc = eval_number(item("time_local_to_utc", {make({{"time_make_year", "2024"}, {"time_make_month", "7"}, {"time_make_day", "1"}, {"time_make_hour", "12"}})}));
  const long double back = eval_number(item("time_utc_to_local", {item("time_local_to_utc", {make({{"time_make_year", "2024"}, {"time_make_month", "7"}, {"time_make_day", "1"}, {"time_make_hour", "12"}})})}));
  // The zone belongs to the whole process, so it is put back once all three values are computed. A
  // variable that was not set is removed, as an empty one would not mean the same.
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
  // The clock must be read while the headless platform is installed; it is taken out again right
  // after, before the check.
  const DateTimeFields f = split_seconds(eval_number(item("time_now")));
  platform::install(nullptr);
  // The weekday stands third, before the day. It was not given in `start`: 3 February 2001 was a
  // Saturday, 6.
  EXPECT_EQ(f, (DateTimeFields{2001, 2, 6, 3, 4, 5, 6, 789}));
}

}  // namespace
}  // namespace mokel::test
