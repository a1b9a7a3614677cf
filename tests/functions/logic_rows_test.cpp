// Logic functions compiled from item trees and run: the comparison chains and where they stop,
// the one-operand forms, text collation, icon identity and the logical operators. A skipped
// operand must have no effect: a `random` operand would advance the generator's seed.
#include "function_fixture.h"

namespace mokel::test {
namespace {

using LogicRows = FunctionTest;

// The spelling may hold digits, '-', '.' and 'E' alone: `number` turns every other character into
// a digit item by its distance from '0', so a blank or a '+' would give a wrong item code.
Node n(std::string_view spelled) { return number(spelled); }
Node random_number() { return item("random"); }
Node yes() { return item("true"); }
Node no() { return item("false"); }
// A logic operand with an effect: true, after advancing the random seed.
Node random_true() { return item("less", {random_number(), n("2")}); }

// One expression with the two things checked after a single run: its value, and whether the seed
// moved. `what` is printed when either check fails.
struct LogicCase {
  const char* what;
  Node expr;
  bool expected;
  bool runs_random;  // whether the random operand inside runs
};

void expect_all(const std::vector<LogicCase>& cases) {
  for (const LogicCase& c : cases) {
    // The seed is set anew for each case, so an operand run by an earlier case can't make a later
    // one look as if it had run `random`. Any value other than 99 afterwards means the generator
    // was used.
    shell().random_seed = 99;
    // This has to come before the seed check, since it is what runs the code. `eval_logic` also
    // checks that the cursor ends just past the code, so a chain that stops early must still step
    // over the operands it skips.
    EXPECT_EQ(eval_logic(c.expr), c.expected) << c.what;
    EXPECT_EQ(shell().random_seed != 99, c.runs_random) << c.what;
  }
}

TEST_F(LogicRows, NumberChainsCompareAdjacentPairsAndStopAtTheFirstFailure) {
  // Digit items can't spell a not-a-number, so it is made at run time as the root of -1.
  const Node nan = item("sqrt", {n("-1")});
  // A single operand is compared with 0. With more, each is compared with the one before it:
  // not_equal 1 2 1 holds because 1 differs from 2 and 2 from 1, while the two 1s never meet. In
  // the third row the random number times 0 is 0, so the pair holds and the last operand really
  // runs.
  expect_all({
      {"equal stops before its third operand", item("equal", {n("1"), n("2"), random_number()}), false, false},
      {"equal of a pair", item("equal", {n("3"), n("3")}), true, false},
      {"equal runs every operand while pairs hold", item("equal", {n("0"), n("0"), item("product", {random_number(), n("0")})}), true, true},
      {"not_equal compares only neighbours", item("not_equal", {n("1"), n("2"), n("1")}), true, false},
      {"not_equal with a repeated neighbour", item("not_equal", {n("1"), n("1"), random_number()}), false, false},
      {"less ascending", item("less", {n("1"), n("2"), n("3")}), true, false},
      {"less with a tie", item("less", {n("1"), n("2"), n("2")}), false, false},
      {"less_equal with a tie", item("less_equal", {n("1"), n("2"), n("2")}), true, false},
      {"greater descending", item("greater", {n("3"), n("2"), n("1")}), true, false},
      {"greater_equal", item("greater_equal", {n("3"), n("3"), n("4")}), false, false},
      {"the last pair fails, nothing left to skip", item("greater", {n("3"), random_number()}), true, true},
      {"less of one operand: below 0", item("less", {n("-0.5")}), true, false},
      {"greater_equal of one operand 0", item("greater_equal", {n("0")}), true, false},
      {"equal of one operand: is 0", item("equal", {n("0.001")}), false, false},
      {"not_equal of one operand", item("not_equal", {n("5")}), true, false},
      {"greater of one operand 0", item("greater", {n("0")}), false, false},
      {"less_equal of one negative zero", item("less_equal", {item("difference", {n("0")})}), true, false},
      {"not-a-number is equal to nothing", item("equal", {nan, nan}), false, false},
      {"not-a-number differs from itself", item("not_equal", {nan, nan}), true, false},
      {"not-a-number is not below anything", item("less", {nan, n("1")}), false, false},
  });
  // A comparison or a negation with no operand has no value to fall back on; the compiler must
  // refuse it rather than produce code.
  EXPECT_FALSE(compile_tree(ExprType::Logic, item("equal")));
  EXPECT_FALSE(compile_tree(ExprType::Logic, item("logic_not")));
}

TEST_F(LogicRows, TextChainsAreExactAndCollateTheCzechWay) {
  // Alone, text_equal asks whether its text is empty and text_greater whether it is not. \xE8 is
  // one byte, the letter č in the Windows Central European code page. "chata" is greater than
  // "hrad" because Czech treats "ch" as a letter following "h"; a comparison byte by byte would
  // say the opposite.
  expect_all({
      {"text_equal is case-sensitive", item("text_equal", {text("abc"), text("ABC")}), false, false},
      {"text_equal", item("text_equal", {text("abc"), text("abc"), text("abc")}), true, false},
      {"text_equal of one empty operand", item("text_equal", {text("")}), true, false},
      {"text_equal of one text", item("text_equal", {text("a")}), false, false},
      {"text_greater strictly descending", item("text_greater", {text("c"), text("b"), text("a")}), true, false},
      {"text_greater out of order", item("text_greater", {text("c"), text("a"), text("b")}), false, false},
      {"text_greater of equal texts", item("text_greater", {text("b"), text("b")}), false, false},
      {"text_greater of one text", item("text_greater", {text("x")}), true, false},
      {"text_greater of one empty text", item("text_greater", {text("")}), false, false},
      {"ch sorts after h", item("text_greater", {text("chata"), text("hrad")}), true, false},
      {"\xE8 sorts between c and d", item("text_greater", {text("d"), text("\xE8"), text("c")}), true, false},
      {"upper case after lower case", item("text_greater", {text("A"), text("a")}), true, false},
  });
}

TEST_F(LogicRows, IconsAreEqualOnlyAsTheSameValue) {
  Icon first;
  first.new_blank();
  Icon twin;
  twin.new_blank();  // the same pixels, a record of its own
  // The order of the three appends matters, as variable g reads value g of the buffer: 0 and 2 are
  // the same icon, 1 is the twin.
  icon_buf().append_value(first);
  icon_buf().append_value(twin);
  icon_buf().append_value(first);  // a variable assigned from the first icon shares its record
  // Loading each case's tree replaces just the PROGRAM block, so these variables serve all the
  // cases below.
  load_globals("picture", 3);
  auto icon = [](int32_t g) { return global("picture", g); };
  // A lone operand is compared with value 0 of the buffer, hence variable 2 passes and the twin
  // fails. In the third row the pair 1, 0 already settles the result, although 0 and 2 would
  // match.
  expect_all({
      {"an icon and a copy of it", item("icon_equal", {icon(0), icon(2)}), true, false},
      {"equal pixels, separate records", item("icon_equal", {icon(0), icon(1)}), false, false},
      {"stops at the first pair that differs", item("icon_equal", {icon(1), icon(0), icon(2)}), false, false},
      {"one operand: the first icon", item("icon_equal", {icon(2)}), true, false},
      {"one operand: another icon", item("icon_equal", {icon(1)}), false, false},
  });
}

TEST_F(LogicRows, LogicalOperatorsShortCutExceptXor) {
  // Xor gives true for an odd number of true operands, so no operand but the last can settle it
  // and none may be skipped. In the nested row the `or` is true, the inner `and` stops at its
  // false first operand, and that false stops the outer one: both random operands are skipped, one
  // at each level.
  expect_all({
      {"and stops at false", item("logic_and", {no(), random_true()}), false, false},
      {"and runs on while true", item("logic_and", {yes(), random_true()}), true, true},
      {"and of one", item("logic_and", {no()}), false, false},
      {"and of three true", item("logic_and", {yes(), yes(), yes()}), true, false},
      {"and false last", item("logic_and", {yes(), yes(), no()}), false, false},
      {"or stops at true", item("logic_or", {yes(), random_true()}), true, false},
      {"or runs on while false", item("logic_or", {no(), random_true()}), true, true},
      {"or of false only", item("logic_or", {no(), no()}), false, false},
      {"or of one", item("logic_or", {yes()}), true, false},
      {"xor of three true", item("logic_xor", {yes(), yes(), yes()}), true, false},
      {"xor of two true", item("logic_xor", {yes(), group({yes()})}), false, false},
      {"xor runs every operand", item("logic_xor", {yes(), no(), random_true()}), false, true},
      {"not", item("logic_not", {no()}), true, false},
      {"not of a comparison", item("logic_not", {item("equal", {n("1"), n("1")})}), false, false},
      {"nested short cuts", item("logic_and", {item("logic_or", {no(), yes()}), item("logic_and", {no(), random_true()}), random_true()}),
       false, false},
  });
}

}  // namespace
}  // namespace mokel::test
