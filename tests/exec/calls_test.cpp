// User functions: calls, frames, arguments, results, nesting and the main function.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/runtime_error.h"
#include "exec/exec.h"
#include "exec_fixture.h"
#include "loader/program.h"

namespace mokel::test {
namespace {

using Calls = ExecTest;

TEST_F(Calls, RecursionRunsTwoHundredLevelsWithMainAsTheFirst) {
  p.globals({p.number("n", 0)});
  p.function("f", {.locals = {p.number("x", 1), p.text("t", "x")}},
             {set("n", sum({var("n"), n(1)})), call("f"), trace(var("x"))});
  p.main({}, {snapshot(), call("f"), snapshot(), trace(var("n"))});
  p.run();
  EXPECT_EQ(p.number_at("n"), 199);  // levels 2 .. 200 ran f's body
  ASSERT_EQ(snapshots().size(), 2u);
  EXPECT_EQ(snapshots()[0], snapshots()[1]);
  EXPECT_EQ(call_depth, kCallDepthLimit);
  // Every level went on after its inner call came back: 199 traces of x, then n.
  ASSERT_EQ(traced().size(), 200u);
  EXPECT_EQ(traced().back(), 199);
}

TEST_F(Calls, TypedCallBeyondTheLimitReturnsItsResultAsCreated) {
  // g(r = 5) adds 5 to what the call below returns; the call past the limit runs no body and
  // returns its argument, 5. So 199 bodies give 5 + 199 * 5.
  p.function("g", {.outputs = {p.number("r", 0)}}, {set("r", sum({var("r"), call("g", {arg("r", n(5))})}))});
  p.main({}, {trace(call("g", {arg("r", n(5))}))});
  p.run();
  EXPECT_EQ(traced(), (std::vector<double>{1000}));
}

TEST_F(Calls, EveryLevelSeesItsOwnLocals) {
  p.function("f", {.inputs = {p.number("k", 0)}, .locals = {p.number("x", 0)}},
             {set("x", var("k")),
              if_(less({var("k"), n(3)}), {call("f", {arg("k", sum({var("k"), n(1)}))})}),
              trace(var("x")), trace(var("k"))});
  p.main({}, {call("f", {arg("k", n(1))})});
  p.run();
  EXPECT_EQ(traced(), (std::vector<double>{3, 3, 2, 2, 1, 1}));
}

TEST_F(Calls, ArgumentsReadTheCallersLocalsAcrossPendingPushes) {
  // f(first, p) with p = x + g(y): while p's argument runs, f's `first` and g's own locals are
  // already on the buffers above main's x and y.
  p.function("g", {.inputs = {p.number("a", 0)}, .outputs = {p.number("r", 0)}},
             {set("r", sum({var("a"), n(1)}))});
  p.function("f", {.inputs = {p.number("first", 7), p.number("p", 0)}}, {trace(var("p")), trace(var("first"))});
  p.main({p.text("label", "t"), p.number("x", 10), p.number("y", 5)},
         {call("f", {arg("p", sum({var("x"), call("g", {arg("a", var("y"))})}))}), trace(var("x")), trace(var("y"))});
  p.run();
  EXPECT_EQ(traced(), (std::vector<double>{16, 7, 10, 5}));
  EXPECT_EQ(internal_error_log().count, 0);
}

TEST_F(Calls, ArgumentsOfEveryLocalKind) {
  // Arguments for a text and a logic parameter, and for an output parameter.
  p.function("f", {.inputs = {p.text("s", "none"), p.logic("b", false)}, .outputs = {p.number("r", 1)}},
             {trace_text(var("s")), if_(var("b"), {trace(var("r"))})});
  p.main({}, {call("f", {arg("s", p.text_const("hi")), arg("b", logic_true()), arg("r", n(4))}),
              call("f")});
  p.run();
  EXPECT_EQ(traced_texts(), (std::vector<std::string>{"hi", "none"}));
  EXPECT_EQ(traced(), (std::vector<double>{4}));
}

TEST_F(Calls, AnArgumentGivenTwiceUsesTheFirst) {
  p.function("f", {.inputs = {p.number("v", 7)}}, {trace(var("v"))});
  p.main({}, {call("f", {arg("v", n(1)), arg("v", n(2))}),
              // The first argument with a value decides, even when that value does not compile.
              call("f", {arg("v", disabled(n(1))), arg("v", n(2))}),
              // An argument item without a value is passed over.
              call("f", {var("v"), arg("v", n(3))})});
  p.run();
  EXPECT_EQ(traced(), (std::vector<double>{1, 7, 3}));
}

TEST_F(Calls, TypedCallsReturnTheFirstMatchingOutput) {
  p.function("two", {.outputs = {p.number("r1", 1), p.number("r2", 2)}}, {});
  p.function("word", {.outputs = {p.logic("flag", false), p.text("w", "")}}, {set("w", p.text_const("hi"))});
  p.function("yes", {.outputs = {p.logic("ok", false)}}, {set("ok", logic_true())});
  p.main({}, {trace(call("two")), trace_text(call("word")), if_(call("yes"), {trace(n(3))})});
  p.run();
  EXPECT_EQ(traced(), (std::vector<double>{1, 3}));
  EXPECT_EQ(traced_texts(), (std::vector<std::string>{"hi"}));
}

TEST_F(Calls, NestedFunctionsWorkOnTheDeclaringFrame) {
  Node h = p.nested_function("h", {}, {set("x", sum({var("x"), n(10)})), ret(), trace(n(-1))});
  p.main({p.number("x", 1), h}, {call_nested("h"), call_nested("h"), trace(var("x"))});
  p.run();
  EXPECT_EQ(traced(), (std::vector<double>{21}));
}

TEST_F(Calls, EveryCallLeavesTheBuffersAsItFoundThem) {
  // A frame of every value type and a list of two columns, left by return, break and the
  // end of the body.
  auto frame = [&](const std::string& s) {
    return FunctionDecl{.inputs = {p.number(s + "n", 1)},
                        .outputs = {p.text(s + "t", "x")},
                        .locals = {p.logic(s + "l"), p.icon(s + "i"), p.map(s + "m"), p.picture(s + "p"),
                                   p.sprite(s + "s"), p.sound(s + "so"), p.music(s + "mu"),
                                   p.list(s + "list", 3, {p.number(s + "c1", 2), p.text(s + "c2", "y")}, 1, 1)}};
  };
  p.function("by_return", frame("a"), {snapshot(), ret(), trace(n(-1))});
  p.function("by_break", frame("b"), {repeat_(n(2), {brk()}), brk(), trace(n(-1))});
  p.function("by_end", frame("c"), {trace(n(1))});
  p.main({}, {snapshot(), call("by_return"), snapshot(), call("by_break"), call("by_end"),
              trace_text(call("by_return")), snapshot()});
  p.run();
  ASSERT_EQ(snapshots().size(), 5u);
  const Counts before = snapshots()[0];
  const Counts inside = snapshots()[1];
  EXPECT_EQ(snapshots()[2], before);
  EXPECT_EQ(snapshots()[4], before);
  // Inside: 1 number + 3 list elements, 1 text + 3, one of each other type, one list.
  EXPECT_EQ(inside.real - before.real, 4);
  EXPECT_EQ(inside.text - before.text, 4);
  EXPECT_EQ(inside.logic - before.logic, 1);
  EXPECT_EQ(inside.icon - before.icon, 1);
  EXPECT_EQ(inside.map - before.map, 1);
  EXPECT_EQ(inside.picture - before.picture, 1);
  EXPECT_EQ(inside.sprite - before.sprite, 1);
  EXPECT_EQ(inside.sound - before.sound, 1);
  EXPECT_EQ(inside.music - before.music, 1);
  EXPECT_EQ(inside.lists - before.lists, 1);
  EXPECT_EQ(traced(), (std::vector<double>{1}));
  EXPECT_EQ(traced_texts(), (std::vector<std::string>{"x"}));
  EXPECT_EQ(internal_error_log().count, 0);
}

TEST_F(Calls, QuitInsideAnArgumentStillDropsTheFrame) {
  // The quit bit set while f's arguments are pushed: the pushes already made are dropped
  // again, though every sequence skips what is left.
  p.function("q", {.outputs = {p.number("r", 0)}}, {quit()});
  p.function("f", {.inputs = {p.number("a", 0), p.number("b", 0), p.text("c", "")}}, {trace(n(-1))});
  p.main({p.number("x", 0)}, {call("f", {arg("a", n(1)), arg("b", call("q"))}), trace(n(-2))});
  p.load();
  const Counts before = buffer_counts();
  run_main();
  EXPECT_EQ(buffer_counts(), before);
  EXPECT_TRUE(traced().empty());
  EXPECT_EQ(exec_flags, kExecQuit);
}

TEST_F(Calls, CallsThatDoNotCompileAreLeftOut) {
  p.globals({p.number("not_a_function", 3)});
  p.function("no_result", {}, {trace(n(-1))});
  Node bad_call = item("function");
  bad_call.ref_tag = "not_a_function";
  p.main({}, {bad_call,
              trace(call("no_result")),                           // no number output: no code
              repeat_(call("no_result"), {trace(n(-2))}),         // the count's default 0
              trace(n(1))});
  p.run();
  EXPECT_EQ(traced(), (std::vector<double>{1}));
}

TEST_F(Calls, WithoutAMainCallTheFirstBodyRunsAlone) {
  p.main({}, {trace(n(1))});
  p.orphan_body({trace(n(2))});
  p.build();
  p.image.local[0].data_block = -1;  // the main declaration no longer names a body
  p.load_image();
  EXPECT_EQ(main_start, 0);
  run_main();
  EXPECT_EQ(traced(), (std::vector<double>{1}));

  reset_engine_state();
  SetUp();
  TreeProgram empty;
  empty.build();
  empty.image.program.clear();
  empty.load_image();
  EXPECT_EQ(exec_array.count, 0);
  run_main();  // nothing to run
  EXPECT_TRUE(traced().empty());
}

TEST_F(Calls, ReturnCodeConversion) {
  struct Case {
    long double value;
    uint32_t code;
  } cases[] = {{3.6L, 4},
               {-2, 0},
               {1e10L, 4294967295u},
               {0.4L, 0},
               {-0.6L, 0},
               {4294967294.6L, 4294967295u},
               {std::numeric_limits<long double>::quiet_NaN(), 0},
               {-std::numeric_limits<long double>::infinity(), 0},
               {std::numeric_limits<long double>::infinity(), 4294967295u}};
  for (const Case& c : cases) EXPECT_EQ(return_code_of(c.value), c.code) << double(c.value);
}

TEST_F(Calls, ReturnCodeCommandWorksInAnyFunction) {
  p.function("f", {}, {return_code(n(7.5))});
  p.main({}, {return_code(n(3)), call("f")});
  p.run();
  EXPECT_EQ(run_state().return_code, 8u);
}

}  // namespace
}  // namespace mokel::test
