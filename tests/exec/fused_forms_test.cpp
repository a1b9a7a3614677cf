// Handlers that do the work of several items: `v = (op a b)` stored straight into the slot,
// while and if on a comparison read in place, and a text joined onto itself in place. Each
// must leave what the general handlers leave, in the cases where their paths differ.
#include <gtest/gtest.h>

#include "base/runtime_error.h"
#include "exec/compiler.h"
#include "exec/control.h"
#include "exec/exec.h"
#include "exec/value_slots.h"
#include "exec_fixture.h"
#include "functions/function_rows.h"
#include "values/value_store.h"

namespace mokel::test {
namespace {

// The engine's rows and the function library's, where the fused operations live.
class FusedForms : public ExecTest {
 protected:
  void SetUp() override {
    ExecTest::SetUp();
    add_function_rows();
  }
};

Node join(Nodes parts) { return item("text_join", std::move(parts)); }
Node difference(Nodes operands) { return item("difference", std::move(operands)); }

// How many items of the compiled program run `h`.
int handler_count(HandlerRef h) {
  int k = 0;
  for (int32_t i = 0; i < exec_array.count; i++) k += exec_item(i).handler == h.fn;
  return k;
}

// Index of the first item whose handler is none of the general assignment handlers of
// numbers but sits where an assignment of `tag` compiled (the fused one), or -1.
int32_t fused_number_assignment() {
  const VariableHandlers& h = variable_handlers(ValueType::Number);
  for (int32_t i = 0; i + 1 < exec_array.count; i++) {
    if (fused_form_of(i + 1, kFusedAssignGlobal).fn == exec_item(i).handler ||
        fused_form_of(i + 1, kFusedAssignLocal).fn == exec_item(i).handler) {
      if (exec_item(i).handler != h.assign[kGlobal].fn && exec_item(i).handler != h.assign[kLocal].fn) return i;
    }
  }
  return -1;
}

TEST_F(FusedForms, LoopsBranchesAndAssignmentsOfGlobalsAndLocals) {
  p.globals({p.number("g", 0)});
  p.function("f", {.locals = {p.number("y", 10)}},
             {while_(less({var("y"), n(13)}),
                     {set("y", sum({var("y"), n(1)})), set("g", difference({var("g"), var("y")}))}),
              trace(var("y"))});
  p.main({p.number("i", 0)},
         {while_(less({var("i"), n(5)}),
                 {set("i", sum({var("i"), n(1)})),
                  if_(less({var("i"), n(3)}), {trace(var("i"))}, {trace(difference({n(0), var("i")}))})}),
          call("f"), trace(var("g"))});
  p.run();
  EXPECT_EQ(traced(), (std::vector<double>{1, 2, -3, -4, -5, 13, -36}));
  EXPECT_GE(fused_number_assignment(), 0);
  EXPECT_EQ(handler_count(variable_handlers(ValueType::Number).assign[kLocal]), 0);
  EXPECT_EQ(internal_error_log().count, 0);
}

TEST_F(FusedForms, QuitAndBreakInsideTheBodyEndTheLoop) {
  p.globals({p.number("i", 0), p.number("j", 0)});
  p.main({}, {while_(less({var("i"), n(10)}), {set("i", sum({var("i"), n(1)})), if_(less({n(2), var("i")}), {brk()}),
                                               trace(var("i"))}),
              while_(less({var("j"), n(10)}), {set("j", sum({var("j"), n(1)})), if_(less({n(1), var("j")}), {quit()}),
                                               trace(var("j"))}),
              trace(n(99))});
  p.run();
  EXPECT_EQ(traced(), (std::vector<double>{1, 2, 1}));
  EXPECT_EQ(p.number_at("i"), 3);
  EXPECT_EQ(p.number_at("j"), 2);
}

TEST_F(FusedForms, ABadSlotIsReportedAsByTheGeneralAssignment) {
  p.main({p.number("y", 1)}, {set("y", sum({var("y"), n(1)})), trace(var("y"))});
  p.load();
  const int32_t assign = fused_number_assignment();
  ASSERT_GE(assign, 0);
  exec_item(assign).data = 1000;  // beyond the start of RealBuf
  const int32_t count = real_buf().count();
  run_main();
  EXPECT_EQ(internal_error_log().count, 1);
  EXPECT_EQ(internal_error_log().last_file, "BufReal");
  EXPECT_EQ(real_buf().count(), count);
  EXPECT_EQ(traced(), (std::vector<double>{1}));  // the store was lost, the loop went on
}

// ---- A text joined onto itself -------------------------------------------------------------

TEST_F(FusedForms, TextsJoinedOntoThemselvesHoldWhatTheGeneralJoinGives) {
  // `side` sets the global t while the join's parts are being evaluated and gives "q".
  struct Case {
    const char* what;
    Nodes (*body)(TreeProgram& q);
    std::string t, u;
  };
  const Case cases[] = {
      {"parts in order",
       [](TreeProgram& q) -> Nodes { return {set("t", join({var("t"), q.text_const("b"), q.text_const("c")}))}; },
       "abc", ""},
      {"t read again among the parts",
       [](TreeProgram&) -> Nodes { return {set("t", join({var("t"), var("t"), var("t")}))}; }, "aaa", ""},
      {"a second holder keeps the old text",
       [](TreeProgram& q) -> Nodes { return {set("u", var("t")), set("t", join({var("t"), q.text_const("x")}))}; },
       "ax", "a"},
      {"t changed during the join",
       [](TreeProgram&) -> Nodes { return {set("t", join({var("t"), call("side")}))}; }, "aq", ""},
      {"from empty",
       [](TreeProgram& q) -> Nodes {
         return {set("t", q.text_const("")), set("t", join({var("t"), q.text_const("")})),
                 set("t", join({var("t"), q.text_const("b")}))};
       },
       "b", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    p = TreeProgram();
    p.globals({p.text("t", "a"), p.text("u", "")});
    p.function("side", {.outputs = {p.text("r", "")}}, {set("t", p.text_const("z")), set("r", p.text_const("q"))});
    p.main({}, c.body(p));
    p.run();
    EXPECT_EQ(p.text_at("t"), c.t);
    EXPECT_EQ(p.text_at("u"), c.u);
    EXPECT_EQ(internal_error_log().count, 0);
  }
}

TEST_F(FusedForms, ALocalTextGrowsInPlaceWhileTheTextBufferMoves) {
  // `grow` pushes 2000 text locals during the join, so the text store's array moves between
  // the read of s and the store into it.
  p.function("grow", {.outputs = {p.text("r", "")}, .locals = {p.list("L", 2000, {p.text("lt", "x")})}},
             {set("r", p.text_const("!"))});
  p.main({p.number("i", 0), p.text("s", "")},
         {while_(less({var("i"), n(300)}), {set("s", join({var("s"), p.text_const("ab")})), set("i", sum({var("i"), n(1)}))}),
          set("s", join({var("s"), call("grow"), p.text_const("?")})), trace_text(var("s"))});
  p.run();
  ASSERT_EQ(traced_texts().size(), 1u);
  std::string expected;
  for (int k = 0; k < 300; k++) expected += "ab";
  expected += "!?";
  EXPECT_EQ(traced_texts()[0], expected);
  EXPECT_EQ(internal_error_log().count, 0);
}

}  // namespace
}  // namespace mokel::test
