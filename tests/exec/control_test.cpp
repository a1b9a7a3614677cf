// Control structures: if, while, repeat, break, return, case and the loop message check.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/runtime_error.h"
#include "exec/control.h"
#include "exec/exec.h"
#include "exec_fixture.h"

namespace mokel::test {
namespace {

using Control = ExecTest;

// The trailing trace of 3 shows that the program goes on behind the if, whichever part ran. The 11
// and 22 show that a part runs all its commands, not just the first.
TEST_F(Control, IfRunsExactlyOnePart) {
  struct Case {
    const char* what;
    Node if_item;
    std::vector<double> expected;
  };
  Node no_cond = item("if", {param("if_then", {trace(n(1))}), param("if_else", {trace(n(2))})});
  Node disabled_cond = item("if", {param("if_cond", {disabled(logic_false())}), param("if_then", {trace(n(1))}),
                                param("if_else", {trace(n(2))})});
  std::vector<Case> cases;
  cases.push_back({"true", if_(logic_true(), {trace(n(1)), trace(n(11))}, {trace(n(2))}), {1, 11, 3}});
  cases.push_back({"false", if_(logic_false(), {trace(n(1))}, {trace(n(2)), trace(n(22))}), {2, 22, 3}});
  cases.push_back({"no condition: the then-part", no_cond, {1, 3}});
  cases.push_back({"disabled condition: the default true", disabled_cond, {1, 3}});
  cases.push_back({"false without else", if_(logic_false(), {trace(n(1))}), {3}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share the global trace vectors and buffers, so each starts from a reset. SetUp
    // adds the probe rows again after it, and q gives each case a tree of its own.
    reset_engine_state();
    SetUp();
    TreeProgram q;
    q.main({}, {c.if_item, trace(n(3))});
    q.run();
    EXPECT_EQ(traced(), c.expected);
  }
}

// The condition is tested before each pass: i goes 0, 1, 2, 3, and 3 < 3 fails, which leaves the
// traces 1, 2, 3.
TEST_F(Control, WhileRunsWhileTheConditionHolds) {
  p.globals({p.number("i", 0)});
  Node no_cond = item("while", {param("while_body", {trace(n(9))})});
  p.main({}, {while_(less({var("i"), n(3)}), {set("i", sum({var("i"), n(1)})), trace(var("i"))}),
              no_cond, trace(n(100))});
  p.run();
  // A while without a condition never runs its body.
  EXPECT_EQ(traced(), (std::vector<double>{1, 2, 3, 100}));
}

// Ties go to the even integer, so 2.5 gives 2 passes but 3.5 gives 4. The sign is dropped after
// rounding: -3 gives 3.
TEST_F(Control, RepeatCountsByNearestIntegerMadePositive) {
  struct Case {
    double count;
    uint32_t passes;
  } cases[] = {{2.5, 2}, {3.5, 4}, {-3, 3}, {0, 0}, {0.49, 0}, {1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    reset_engine_state();
    SetUp();
    TreeProgram q;
    q.main({}, {repeat_(n(c.count), {trace(n(1))}), trace(n(2))});
    q.run();
    // The extra trace is the 2 behind the loop, which also proves that a count of 0 leaves the
    // rest of the body running.
    EXPECT_EQ(traced().size(), c.passes + 1);
    EXPECT_EQ(traced().back(), 2);
  }
  // The counts nearest_int cannot represent, and -2147483648 itself, have no int32 magnitude.
  EXPECT_EQ(repeat_passes(-2147483648.0L), 2147483648u);
  // NaN ends up at the same 2147483648 passes as -2147483648. That is one more than int32 holds,
  // so the result must stay unsigned.
  EXPECT_EQ(repeat_passes(std::numeric_limits<double>::quiet_NaN()), 2147483648u);
  EXPECT_EQ(repeat_passes(2147483647.0L), 2147483647u);
}

// Each outer pass traces i once, because the break ends the repeat in its first of five passes,
// and then reaches the 100. The while has to go on to i = 3, so the loop that takes the break must
// also clear its bit; exec_flags is checked for that at the end.
TEST_F(Control, BreakLeavesOnlyTheInnermostLoop) {
  p.globals({p.number("i", 0)});
  p.main({}, {while_(less({var("i"), n(3)}),
                     {set("i", sum({var("i"), n(1)})),
                      repeat_(n(5), {trace(var("i")), brk(), trace(n(-1))}), trace(n(100))}),
              trace(n(200))});
  p.run();
  EXPECT_EQ(traced(), (std::vector<double>{1, 100, 2, 100, 3, 100, 200}));
  EXPECT_EQ(exec_flags, 0);
}

// The return crosses the if, the repeat and the endless while, which nothing else would end.
// Calling f twice shows that the call clears the return bit: if it stayed set, main would skip the
// trace of 2 and the second call.
TEST_F(Control, ReturnInsideLoopsLeavesTheFunction) {
  p.function("f", {}, {while_(logic_true(), {repeat_(n(10), {trace(n(1)), if_(logic_true(), {ret()}), trace(n(-1))})}),
                       trace(n(-2))});
  p.main({}, {call("f"), trace(n(2)), call("f"), trace(n(3))});
  p.run();
  EXPECT_EQ(traced(), (std::vector<double>{1, 2, 1, 3}));
  EXPECT_EQ(exec_flags, 0);
}

// With no loop to take the break, the call of f takes it, so main still reaches its trace of 2.
TEST_F(Control, BreakOutsideLoopsEndsTheFunctionOnly) {
  p.function("f", {}, {trace(n(1)), brk(), trace(n(-1))});
  p.main({}, {call("f"), trace(n(2))});
  p.run();
  EXPECT_EQ(traced(), (std::vector<double>{1, 2}));
}

TEST_F(Control, CaseOnNumbersTakesTheFirstMatchingKey) {
  // Keys are evaluated in tree order up to the first match; later keys are not run.
  p.globals({p.number("x", 2)});
  // x is 2. Key 1 fails, tick() yields 1 and fails too, then key 2 matches. The final
  // trace(tick()) gives 2; it would give 3 if the last branch's tick() had run as well.
  p.main({}, {case_(var("x"),
                    {{{n(1), tick()}, {trace(n(10))}},
                     {{n(2)}, {trace(n(20)), trace(n(21))}},
                     {{tick(), n(2)}, {trace(n(30))}}},
                    {trace(n(99))}),
              trace(n(0)), trace(tick())});
  p.run();
  EXPECT_EQ(traced(), (std::vector<double>{20, 21, 0, 2}));  // one tick ran before the match
}

TEST_F(Control, CaseDefaultAndNoMatch) {
  // The first case finds no key and runs both default commands. The second has no default and
  // traces nothing. The third has key 1 twice, and its empty first branch wins, so -1 is not
  // traced.
  p.main({}, {case_(n(5), {{{n(1)}, {trace(n(10))}}}, {trace(n(99)), trace(n(98))}),
              case_(n(5), {{{n(1)}, {trace(n(10))}}}),
              case_(n(1), {{{n(1)}, {}}, {{n(1)}, {trace(n(-1))}}}), trace(n(0))});
  p.run();
  // An empty matching branch does nothing and does not fall through to the next.
  EXPECT_EQ(traced(), (std::vector<double>{99, 98, 0}));
}

// "a" differs from the selector "A" in case and "A " in its trailing space, so only the third key
// matches.
TEST_F(Control, CaseOnTextsIsExactAndCaseSensitive) {
  p.globals({p.text("t", "A")});
  p.main({}, {case_(var("t"),
                    {{{p.text_const("a")}, {trace(n(1))}},
                     {{p.text_const("A ")}, {trace(n(2))}},
                     {{p.text_const("A")}, {trace(n(3))}}},
                    {trace(n(99))})});
  p.run();
  EXPECT_EQ(traced(), (std::vector<double>{3}));
}

TEST_F(Control, CaseOnLogic) {
  p.main({}, {case_(logic_false(), {{{logic_true()}, {trace(n(1))}}, {{logic_false()}, {trace(n(2))}}})});
  p.run();
  EXPECT_EQ(traced(), (std::vector<double>{2}));
}

// The text "3" is not converted to a number for the comparison; its branch is passed over and the
// number key matches.
TEST_F(Control, CaseSelectorAsNumberIgnoresTextKeys) {
  p.main({}, {case_(n(3), {{{p.text_const("3")}, {trace(n(1))}}, {{n(3)}, {trace(n(2))}}}, {trace(n(9))})});
  p.run();
  EXPECT_EQ(traced(), (std::vector<double>{2}));
}

TEST_F(Control, CaseOnMediaMatchesTheSameValueOnly) {
  // For each media type: a and b come from identical records, c = a shares a's record.
  struct Kind {
    const char* name;
    // A pointer to the declaring method lets one loop body cover the media types.
    Node (TreeProgram::*decl)(const std::string&);
  } kinds[] = {{"icon", &TreeProgram::icon},   {"picture", &TreeProgram::picture},
               {"map", &TreeProgram::map},     {"sprite", &TreeProgram::sprite},
               {"sound", &TreeProgram::sound}, {"music", &TreeProgram::music}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    reset_engine_state();
    SetUp();
    TreeProgram q;
    q.globals({(q.*k.decl)("a"), (q.*k.decl)("b"), (q.*k.decl)("c")});
    // After the assignment c holds a's value, while b has only equal contents. The first case
    // therefore falls to its default 9, and the second passes over b and takes c's branch, 2.
    q.main({}, {set("c", var("a")),
                case_(var("a"), {{{var("b")}, {trace(n(1))}}}, {trace(n(9))}),
                case_(var("a"), {{{var("b")}, {trace(n(1))}}, {{var("c")}, {trace(n(2))}}}, {trace(n(9))})});
    q.run();
    EXPECT_EQ(traced(), (std::vector<double>{9, 2}));
    EXPECT_EQ(internal_error_log().count, 0);
  }
}

// Without a selector the whole case is dropped, even though its branch has a key, and the next
// command runs.
TEST_F(Control, CaseWithoutSelectorYieldsNothing) {
  p.main({}, {item("case", {item("case_branch", {item("case_key", {n(1)}), trace(n(1))})}), trace(n(2))});
  p.run();
  EXPECT_EQ(traced(), (std::vector<double>{2}));
}

// ---- The loop message check ----------------------------------------------------------------

struct HookCalls {
  int peeks = 0, pumps = 0, pause_checks = 0, waits = 0;
  int paused_for = 0;  // the pause lasts this many checks
  // Makes the wait hook set the quit bit, as if the program were told to quit during a pause.
  bool quit_in_wait = false;
};
// Global because the hook lambdas capture nothing. reset_engine_state() does not clear it, so each
// test that uses the hooks does so itself.
HookCalls hook_calls;

ExecHooks counting_hooks() {
  ExecHooks h;
  h.timer_message_queued = [] {
    hook_calls.peeks++;
    return true;
  };
  h.pump_messages = [] { hook_calls.pumps++; };
  // The counter is raised before the comparison: with paused_for = 3, checks 1 to 3 report a pause
  // and the 4th ends it.
  h.paused = [] { return ++hook_calls.pause_checks <= hook_calls.paused_for; };
  h.wait_message = [] {
    hook_calls.waits++;
    if (hook_calls.quit_in_wait) exec_flags |= kExecQuit;
  };
  return h;
}

// The repeat's 120 passes cover the first two checks and leave 20 on the counter, so the third
// falls on the 30th and last pass of the while. A counter restarted for each loop would give only
// 2 peeks.
TEST_F(Control, LoopsLetMessagesThroughEveryFiftyPasses) {
  hook_calls = {};
  set_exec_hooks(counting_hooks());
  p.globals({p.number("i", 0)});
  p.main({}, {repeat_(n(120), {trace(n(1))}),
              while_(less({var("i"), n(30)}), {set("i", sum({var("i"), n(1)}))})});
  p.run();
  // 150 passes in all: checks after the 50th, 100th and 150th, the counter running on
  // across loops.
  EXPECT_EQ(hook_calls.peeks, 3);
  EXPECT_EQ(hook_calls.pumps, 3);
  EXPECT_EQ(traced().size(), 120u);
}

// 60 passes hold one message check, at the 50th. The loop waits there three times, once for each
// check that reports a pause, and then completes its remaining 10 passes.
TEST_F(Control, PauseHoldsTheLoopUntilReleasedOrQuit) {
  hook_calls = {};
  hook_calls.paused_for = 3;
  set_exec_hooks(counting_hooks());
  p.main({}, {repeat_(n(60), {trace(n(1))})});
  p.run();
  EXPECT_EQ(hook_calls.waits, 3);
  EXPECT_EQ(traced().size(), 60u);

  reset_engine_state();
  SetUp();
  hook_calls = {};
  // Far more than the test needs, so that only the quit bit can end this pause early.
  hook_calls.paused_for = 1000;
  hook_calls.quit_in_wait = true;
  set_exec_hooks(counting_hooks());
  TreeProgram q;
  q.main({}, {repeat_(n(60), {trace(n(1))}), trace(n(2))});
  q.run();
  // The quit request ends the pause at once and unwinds the program.
  EXPECT_EQ(hook_calls.waits, 1);
  // The pause starts after the 50th pass, so the last 10 passes and the trace of 2 are what the
  // quit cuts off.
  EXPECT_EQ(traced().size(), 50u);
}

// 100 passes make two checks. Each one peeks, but the pump runs only if the peek reports a timer
// message.
TEST_F(Control, NoTimerMessageMeansNoPump) {
  hook_calls = {};
  ExecHooks h = counting_hooks();
  h.timer_message_queued = [] {
    hook_calls.peeks++;
    return false;
  };
  set_exec_hooks(h);
  p.main({}, {repeat_(n(100), {})});
  p.run();
  EXPECT_EQ(hook_calls.peeks, 2);
  EXPECT_EQ(hook_calls.pumps, 0);
}

TEST_F(Control, QuitUnwindsEverything) {
  p.function("f", {}, {quit(), trace(n(-1))});
  p.main({}, {while_(logic_true(), {repeat_(n(3), {call("f"), trace(n(-2))})}), trace(n(-3))});
  p.run();
  EXPECT_TRUE(traced().empty());
  // Unlike the break and return bits, the quit bit stays set once the program has ended: no loop
  // or call takes it.
  EXPECT_EQ(exec_flags, kExecQuit);
}

}  // namespace
}  // namespace mokel::test
