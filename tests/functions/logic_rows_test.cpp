// Logic functions compiled from item trees and run: the comparison chains and where they stop,
// the one-operand forms, text collation, icon identity and the logical operators. A skipped
// operand must have no effect: a `random` operand would advance the generator's seed.
#include "function_fixture.h"

namespace mokel::test {
namespace {

using LogicRows = FunctionTest;

Node n(std::string_view spelled) { return number(spelled); }
Node random_number() { return item(104); }
Node yes() { return item(65); }
Node no() { return item(66); }
// A logic operand with an effect: true, after advancing the random seed.
Node random_true() { return item(34, {random_number(), n("2")}); }

struct LogicCase {
  const char* what;
  Node expr;
  bool expected;
  bool runs_random;  // whether the random operand inside runs
};

void expect_all(const std::vector<LogicCase>& cases) {
  for (const LogicCase& c : cases) {
    shell().random_seed = 99;
    EXPECT_EQ(eval_logic(c.expr), c.expected) << c.what;
    EXPECT_EQ(shell().random_seed != 99, c.runs_random) << c.what;
  }
}

TEST_F(LogicRows, NumberChainsCompareAdjacentPairsAndStopAtTheFirstFailure) {
  const Node nan = item(102, {n("-1")});
  expect_all({
      {"equal stops before its third operand", item(29, {n("1"), n("2"), random_number()}), false, false},
      {"equal of a pair", item(29, {n("3"), n("3")}), true, false},
      {"equal runs every operand while pairs hold", item(29, {n("0"), n("0"), item(41, {random_number(), n("0")})}), true, true},
      {"not_equal compares only neighbours", item(30, {n("1"), n("2"), n("1")}), true, false},
      {"not_equal with a repeated neighbour", item(30, {n("1"), n("1"), random_number()}), false, false},
      {"less ascending", item(34, {n("1"), n("2"), n("3")}), true, false},
      {"less with a tie", item(34, {n("1"), n("2"), n("2")}), false, false},
      {"less_equal with a tie", item(32, {n("1"), n("2"), n("2")}), true, false},
      {"greater descending", item(33, {n("3"), n("2"), n("1")}), true, false},
      {"greater_equal", item(31, {n("3"), n("3"), n("4")}), false, false},
      {"the last pair fails, nothing left to skip", item(33, {n("3"), random_number()}), true, true},
      {"less of one operand: below 0", item(34, {n("-0.5")}), true, false},
      {"greater_equal of one operand 0", item(31, {n("0")}), true, false},
      {"equal of one operand: is 0", item(29, {n("0.001")}), false, false},
      {"not_equal of one operand", item(30, {n("5")}), true, false},
      {"greater of one operand 0", item(33, {n("0")}), false, false},
      {"less_equal of one negative zero", item(32, {item(40, {n("0")})}), true, false},
      {"not-a-number is equal to nothing", item(29, {nan, nan}), false, false},
      {"not-a-number differs from itself", item(30, {nan, nan}), true, false},
      {"not-a-number is not below anything", item(34, {nan, n("1")}), false, false},
  });
  EXPECT_FALSE(compile_tree(ExprType::Logic, item(29)));
  EXPECT_FALSE(compile_tree(ExprType::Logic, item(38)));
}

TEST_F(LogicRows, TextChainsAreExactAndCollateTheCzechWay) {
  expect_all({
      {"text_equal is case-sensitive", item(239, {text("abc"), text("ABC")}), false, false},
      {"text_equal", item(239, {text("abc"), text("abc"), text("abc")}), true, false},
      {"text_equal of one empty operand", item(239, {text("")}), true, false},
      {"text_equal of one text", item(239, {text("a")}), false, false},
      {"text_greater strictly descending", item(288, {text("c"), text("b"), text("a")}), true, false},
      {"text_greater out of order", item(288, {text("c"), text("a"), text("b")}), false, false},
      {"text_greater of equal texts", item(288, {text("b"), text("b")}), false, false},
      {"text_greater of one text", item(288, {text("x")}), true, false},
      {"text_greater of one empty text", item(288, {text("")}), false, false},
      {"ch sorts after h", item(288, {text("chata"), text("hrad")}), true, false},
      {"\xE8 sorts between c and d", item(288, {text("d"), text("\xE8"), text("c")}), true, false},
      {"upper case after lower case", item(288, {text("A"), text("a")}), true, false},
  });
}

TEST_F(LogicRows, IconsAreEqualOnlyAsTheSameValue) {
  Icon first;
  first.new_blank();
  Icon twin;
  twin.new_blank();  // the same pixels, a record of its own
  icon_buf().append_value(first);
  icon_buf().append_value(twin);
  icon_buf().append_value(first);  // a variable assigned from the first icon shares its record
  load_globals(kFuncIcon, 3);
  auto icon = [](int32_t g) { return global(kFuncIcon, g); };
  expect_all({
      {"an icon and a copy of it", item(240, {icon(0), icon(2)}), true, false},
      {"equal pixels, separate records", item(240, {icon(0), icon(1)}), false, false},
      {"stops at the first pair that differs", item(240, {icon(1), icon(0), icon(2)}), false, false},
      {"one operand: the first icon", item(240, {icon(2)}), true, false},
      {"one operand: another icon", item(240, {icon(1)}), false, false},
  });
}

TEST_F(LogicRows, LogicalOperatorsShortCutExceptXor) {
  expect_all({
      {"and stops at false", item(35, {no(), random_true()}), false, false},
      {"and runs on while true", item(35, {yes(), random_true()}), true, true},
      {"and of one", item(35, {no()}), false, false},
      {"and of three true", item(35, {yes(), yes(), yes()}), true, false},
      {"and false last", item(35, {yes(), yes(), no()}), false, false},
      {"or stops at true", item(36, {yes(), random_true()}), true, false},
      {"or runs on while false", item(36, {no(), random_true()}), true, true},
      {"or of false only", item(36, {no(), no()}), false, false},
      {"or of one", item(36, {yes()}), true, false},
      {"xor of three true", item(37, {yes(), yes(), yes()}), true, false},
      {"xor of two true", item(37, {yes(), group({yes()})}), false, false},
      {"xor runs every operand", item(37, {yes(), no(), random_true()}), false, true},
      {"not", item(38, {no()}), true, false},
      {"not of a comparison", item(38, {item(29, {n("1"), n("1")})}), false, false},
      {"nested short cuts", item(35, {item(36, {no(), yes()}), item(35, {no(), random_true()}), random_true()}),
       false, false},
  });
}

}  // namespace
}  // namespace mokel::test
