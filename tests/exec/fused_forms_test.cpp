// Handlers that do the work of several items: `v = (op a b)` stored straight into the slot,
// while and if on a comparison read in place, and a text joined onto itself in place. Each
// must leave what the general handlers leave, in the cases where their paths differ.
// Also: every pair of operand kinds in a difference and a comparison with the list moves they
// make, bad elements and list entries read and stored by the specialised handlers (and by
// `v = x`), RealBuf moving while an operation runs, the caller's locals read inside argument
// lists, and quit, return and break in command sequences run in place.
#include <gtest/gtest.h>

#include "base/runtime_error.h"
#include "exec/compiler.h"
#include "exec/control.h"
#include "exec/exec.h"
#include "exec/operand_pair.h"
#include "exec/value_slots.h"
#include "exec_fixture.h"
#include "functions/function_rows.h"
#include "loader/program.h"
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
  // For a table's next case: empty buffers and a new program.
  void fresh() {
    TearDown();
    SetUp();
    p = TreeProgram();
  }
};

Node join(Nodes parts) { return item("text_join", std::move(parts)); }
Node difference(Nodes operands) { return item("difference", std::move(operands)); }

const ListInfo& global_list(const TreeProgram& q, const std::string& list) {
  return list_table().data()[loaded_program().global.infos[size_t(q.global_index(list))].list_index];
}

// ExecArray index of the first item of the first command of a function's body.
int32_t first_command_of(const TreeProgram& q, const std::string& function) {
  return loaded_program().program.infos[size_t(q.body_index(function))].exec_index + 1;
}

// How many items run a combined handler of the operation that follows them.
int fused_form_count() {
  int k = 0;
  for (int32_t i = 0; i + 1 < exec_array.count; i++) {
    for (int f = 0; f < kFusedForms; f++) {
      const HandlerRef h = fused_form_of(i + 1, f);
      if (h && h.fn == exec_item(i).handler) {
        k++;
        break;
      }
    }
  }
  return k;
}

// How many items of the compiled program run `h`.
int handler_count(HandlerRef h) {
  int k = 0;
  for (int32_t i = 0; i < exec_array.count; i++) k += exec_item(i).handler == h.fn;
  return k;
}

// Index of the first item that runs a combined form of the number operation after it (an
// assignment of the operation's result), or -1. A number operation has a form for every
// assignment target; a comparison has none for a list column.
int32_t fused_number_assignment() {
  for (int32_t i = 0; i + 1 < exec_array.count; i++) {
    if (!fused_form_of(i + 1, kFusedAssignGlobalList)) continue;
    for (int f = 0; f < kFusedForms; f++) {
      const HandlerRef h = fused_form_of(i + 1, f);
      if (h && h.fn == exec_item(i).handler) return i;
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
  // y's slot beyond the start of RealBuf, for the assignment and for y's read in the sum (the
  // two always name the same slot): the read is reported, and so is the store.
  exec_item(assign).data = 1000;
  exec_item(assign + 2).data = 1000;
  const int32_t count = real_buf().count();
  run_main();
  EXPECT_EQ(internal_error_log().count, 2);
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

// ---- Every pair of operand kinds ----------------------------------------------------------

// Where an operand of the kind-pair table comes from. Position 0 is the first operand, 1 the
// second; the two positions read different values, so swapped operands show.
enum Source { kConst, kGlobal, kLocal, kGlobalColumn, kLocalColumn, kNested, kSources };

struct SourceRow {
  const char* name;
  int32_t kind;   // how the operation takes it
  int32_t items;  // its length in items
};
const SourceRow kSourceRows[kSources] = {
    {"constant", kOperandConstant, 1},      {"global", kOperandGlobal, 1}, {"local", kOperandLocal, 1},
    {"global column", kOperandGlobalList, 1}, {"local column", kOperandRun, 1}, {"nested", kOperandRun, 3},
};

Node source_node(Source s, int pos) {
  switch (s) {
    case kConst: return n(pos == 0 ? 5 : 11);
    case kGlobal: return var(pos == 0 ? "g1" : "g2");
    case kLocal: return var(pos == 0 ? "l1" : "l2");
    case kGlobalColumn: return var("gc");
    case kLocalColumn: return var("lc");
    default: return pos == 0 ? sum({var("gc"), n(0.5)}) : difference({n(1), var("lc")});
  }
}

// What the general path reads: operands left to right, every column read taking the element at
// its list's index and moving the index by the step, 1, on 8 elements (gc holds 20 .. 27, lc
// 30 .. 37).
struct ListModel {
  int32_t gc = 0, lc = 0;
  static int32_t next(int32_t& index) {
    const int32_t e = index;
    index = (index + 1) % 8;
    return e;
  }
  double read(Source s, int pos) {
    switch (s) {
      case kConst: return pos == 0 ? 5 : 11;
      case kGlobal: return pos == 0 ? 13 : 2;
      case kLocal: return pos == 0 ? 17 : 4;
      case kGlobalColumn: return 20 + next(gc);
      case kLocalColumn: return 30 + next(lc);
      default: return pos == 0 ? 20 + next(gc) + 0.5 : 1 - (30 + next(lc));
    }
  }
  double difference(Source a, Source b) {
    const double x = read(a, 0);
    return x - read(b, 1);
  }
  bool less(Source a, Source b) {
    const double x = read(a, 0);
    return x < read(b, 1);
  }
};

TEST_F(FusedForms, EveryPairOfOperandKindsReadsInOrderAndMovesTheLists) {
  for (int a = 0; a < kSources; a++) {
    for (int b = 0; b < kSources; b++) {
      const Source sa = Source(a), sb = Source(b);
      SCOPED_TRACE(testing::Message() << kSourceRows[a].name << ", " << kSourceRows[b].name);
      fresh();
      auto diff = [&] { return difference({source_node(sa, 0), source_node(sb, 1)}); };
      auto lt = [&] { return less({source_node(sa, 0), source_node(sb, 1)}); };
      p.globals({p.number("g1", 13), p.number("g2", 2), p.number("dg", 0), p.number("cg", 0), p.number("w", 0),
                 p.logic("lg", false), p.list("GL", 8, {p.number("gc", 0)}, 0, 1),
                 p.list("TL", 4, {p.number("tc", 0)}, 0, 1)});
      Nodes body;
      for (int k = 0; k < 8; k++) {  // both columns filled, both indexes back at 0
        body.push_back(set("gc", n(20 + k)));
        body.push_back(set("lc", n(30 + k)));
      }
      Nodes forms = {set("dg", diff()),
                     set("dl", diff()),
                     trace(var("dl")),
                     set("tc", diff()),  // tc[0]
                     if_(lt(), {set("cg", n(1))}, {set("cg", n(2))}),
                     if_(lt(), {set("cl", n(1))}, {set("cl", n(2))}),
                     trace(var("cl")),
                     if_(lt(), {set("tc", n(1))}, {set("tc", n(2))}),  // tc[1]
                     set("lg", lt()),
                     while_(lt(), {set("w", n(1)), brk()}),
                     trace(ref("list_index", "LL")),
                     // The target also the first operand.
                     set("g1", difference({var("g1"), source_node(sb, 1)})),
                     set("l1", difference({var("l1"), source_node(sb, 1)})),
                     trace(var("l1"))};
      for (Node& f : forms) body.push_back(std::move(f));
      p.main({p.number("l1", 17), p.number("l2", 4), p.number("dl", 0), p.number("cl", 0),
              p.list("LL", 8, {p.number("lc", 0)}, 0, 1)},
             std::move(body));
      p.load();
      const int32_t assign = fused_number_assignment();  // dg's
      ASSERT_GE(assign, 0);
      EXPECT_EQ(operand_kind(exec_item(assign + 2)), kSourceRows[a].kind);
      EXPECT_EQ(operand_kind(exec_item(assign + 2 + kSourceRows[a].items)), kSourceRows[b].kind);
      EXPECT_EQ(fused_form_count(), 9);  // the five assignments, the three ifs and the while
      run_main();

      ListModel m;
      const double d_global = m.difference(sa, sb);
      const double d_local = m.difference(sa, sb);
      const double d_column = m.difference(sa, sb);
      const bool c_global = m.less(sa, sb);
      const bool c_local = m.less(sa, sb);
      const bool c_column = m.less(sa, sb);
      const bool c_logic = m.less(sa, sb);
      const bool c_while = m.less(sa, sb);
      const double lists_moved = m.lc;
      const double g1 = 13 - m.read(sb, 1);
      const double l1 = 17 - m.read(sb, 1);
      EXPECT_EQ(p.number_at("dg"), d_global);
      EXPECT_EQ(p.number_at("tc", 0), d_column);
      EXPECT_EQ(p.number_at("cg"), c_global ? 1 : 2);
      EXPECT_EQ(p.number_at("tc", 1), c_column ? 1 : 2);
      EXPECT_EQ(p.logic_at("lg"), c_logic);
      EXPECT_EQ(p.number_at("w"), c_while ? 1 : 0);
      EXPECT_EQ(p.number_at("g1"), g1);
      EXPECT_EQ(traced(), (std::vector<double>{d_local, c_local ? 1.0 : 2.0, lists_moved, l1}));
      EXPECT_EQ(global_list(p, "GL").index, m.gc);
      EXPECT_EQ(global_list(p, "TL").index, 2);
      EXPECT_EQ(internal_error_log().count, 0);
    }
  }
}

TEST_F(FusedForms, ATargetColumnTakesItsElementBeforeOperandsOnTheSameList) {
  p.globals({p.list("GL", 4, {p.number("gc", 0)}, 0, 1)});
  p.main({}, {set("gc", n(1)), set("gc", n(2)), set("gc", n(4)), set("gc", n(8)),  // index back at 0
              set("gc", difference({var("gc"), var("gc")})),                         // gc[0] = 2 - 4
              set("gc", difference({n(100), var("gc")}))});                          // gc[3] = 100 - gc[0]
  p.run();
  EXPECT_EQ(p.number_at("gc", 0), -2);
  EXPECT_EQ(p.number_at("gc", 3), 102);
  EXPECT_EQ(global_list(p, "GL").index, 1);
}

TEST_F(FusedForms, AnOperandRunThroughItsHandlerKeepsItsExtendedPrecision) {
  // 1e16 + 1 is exact in a long double, not in a double. Comparisons compare doubles.
  p.globals({p.number("big", 1e16), p.number("g", 0), p.logic("lg", true)});
  p.main({p.number("l", 0)}, {set("g", difference({sum({var("big"), n(1)}), var("big")})),
                              set("l", difference({sum({n(1e16), n(1)}), n(1e16)})), trace(var("l")),
                              set("lg", less({var("big"), sum({var("big"), n(1)})})),
                              if_(less({var("big"), sum({var("big"), n(1)})}), {trace(n(-1))}, {trace(n(2))}),
                              while_(less({var("big"), sum({var("big"), n(1)})}), {trace(n(-1)), brk()})});
  p.run();
  EXPECT_EQ(p.number_at("g"), 1);
  EXPECT_EQ(traced(), (std::vector<double>{1, 2}));
  EXPECT_FALSE(p.logic_at("lg"));
}

// ---- Bad elements and list entries ---------------------------------------------------------

// Whether item i runs a specialised handler: a combined form of the operation after it, or,
// when what follows is a single operand, none of the general number assignments.
bool runs_specialised(int32_t i) {
  for (const HandlerRef g : variable_handlers(ValueType::Number).assign) {
    if (g.fn == exec_item(i).handler) return false;
  }
  bool has_forms = false;
  for (int f = 0; f < kFusedForms; f++) {
    const HandlerRef h = fused_form_of(i + 1, f);
    if (h && h.fn == exec_item(i).handler) return true;
    has_forms = has_forms || bool(h);
  }
  return !has_forms;
}

TEST_F(FusedForms, BadElementsAndListEntriesAreReportedAsByTheGeneralHandlers) {
  // f's first command is patched after compiling: the item `offset` into it gets a data (or,
  // with `param`, a list entry) beyond RealBuf (beyond the ListTable). gc holds 40, 41, 42 at
  // index 1, step 1; f's local dl is 8 and l1 is 4; g1 13, g2 2, dg 77.
  struct Case {
    const char* what;
    Node statement;
    int32_t offset;
    bool param;
    const char* report;
    double dg, dl;
    std::vector<double> gc;
    int32_t gc_index;
  };
  const std::vector<double> kept = {40, 41, 42};
  const Case cases[] = {
      {"pair: first operand a bad global", set("dg", difference({var("g1"), var("g2")})), 2, false, "BufReal", -2, 8,
       kept, 1},
      {"pair: second operand a bad local", set("dg", difference({var("g1"), var("l1")})), 3, false, "BufReal", 13, 8,
       kept, 1},
      {"pair: a column element beyond the buffer", set("dg", difference({var("gc"), n(1)})), 2, false, "BufReal", -1,
       8, kept, 2},
      {"pair: a bad list entry", set("dg", difference({var("gc"), n(1)})), 2, true, "BufList", 39, 8, kept, 1},
      {"if: second operand a bad local", if_(less({var("g2"), var("l1")}), {set("dg", n(1))}, {set("dg", n(2))}), 3,
       false, "BufReal", 2, 8, kept, 1},
      {"if: a bad list entry", if_(less({var("gc"), n(41)}), {set("dg", n(1))}, {set("dg", n(2))}), 2, true,
       "BufList", 1, 8, kept, 1},
      {"while: first operand a bad global", while_(less({var("g1"), var("g2")}), {set("dg", n(5)), brk()}), 2, false,
       "BufReal", 5, 8, kept, 1},
      {"pair inside an operation: a bad global", set("dg", sum({difference({var("g1"), var("g2")}), n(0)})), 4,
       false, "BufReal", 13, 8, kept, 1},
      {"v = x: a bad global", set("dg", var("g1")), 1, false, "BufReal", 0, 8, kept, 1},
      {"v = x: a bad local", set("dg", var("l1")), 1, false, "BufReal", 0, 8, kept, 1},
      {"v = x: a column element beyond the buffer", set("dg", var("gc")), 1, false, "BufReal", 0, 8, kept, 2},
      {"v = x: a bad list entry", set("dg", var("gc")), 1, true, "BufList", 40, 8, kept, 1},
      {"v = x into a bad global", set("dg", n(5)), 0, false, "BufReal", 77, 8, kept, 1},
      {"v = x into a bad local", set("dl", var("g1")), 0, false, "BufReal", 77, 8, kept, 1},
      {"v = x into a column element beyond the buffer", set("gc", n(9)), 0, false, "BufReal", 77, 8, kept, 2},
      {"v = x into a column of a bad list entry", set("gc", n(9)), 0, true, "BufList", 77, 8, {9, 41, 42}, 1},
      {"pair into a bad global", set("dg", difference({var("g1"), var("g2")})), 0, false, "BufReal", 77, 8, kept, 1},
      {"pair into a bad local", set("dl", difference({var("g1"), var("g2")})), 0, false, "BufReal", 77, 8, kept, 1},
      {"pair into a column element beyond the buffer", set("gc", difference({var("g1"), var("g2")})), 0, false,
       "BufReal", 77, 8, kept, 2},
      {"pair into a column of a bad list entry", set("gc", difference({var("g1"), var("g2")})), 0, true, "BufList",
       77, 8, {11, 41, 42}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    p.globals({p.number("g1", 13), p.number("g2", 2), p.number("dg", 77), p.list("GL", 3, {p.number("gc", 0)}, 0, 1)});
    p.function("f", {.locals = {p.number("l1", 4), p.number("dl", 8)}}, {c.statement, trace(var("dl"))});
    p.main({}, {set("gc", n(40)), set("gc", n(41)), set("gc", n(42)), list_index_cmd("gc", n(1)), call("f")});
    p.load();
    const int32_t first = first_command_of(p, "f");
    EXPECT_TRUE(runs_specialised(first));
    ExecItem& patched = exec_item(first + c.offset);
    (c.param ? patched.param : patched.data) = c.param ? 1000 : 100000;
    const int32_t count = real_buf().count();
    run_main();
    EXPECT_EQ(internal_error_log().count, 1);
    EXPECT_EQ(internal_error_log().last_file, c.report);
    EXPECT_EQ(p.number_at("dg"), c.dg);
    EXPECT_EQ(traced(), (std::vector<double>{c.dl}));
    EXPECT_EQ((std::vector<double>{p.number_at("gc", 0), p.number_at("gc", 1), p.number_at("gc", 2)}), c.gc);
    EXPECT_EQ(global_list(p, "GL").index, c.gc_index);
    EXPECT_EQ(real_buf().count(), count);
  }
}

// ---- RealBuf moving during an operation ----------------------------------------------------

TEST_F(FusedForms, RealBufMovingDuringAnOperationLeavesTheRightResult) {
  // `seven` pushes a local list of 2000 numbers, more than RealBuf has room for, so its array
  // moves after the target (or the first operand) was located and before the result is stored.
  struct Case {
    const char* what;
    Node statement;
    const char* target;
    double expected;
  };
  const Case cases[] = {
      {"local = local + call", set("lv", sum({var("lv"), call("seven")})), "lv", 12},
      {"local = call - local", set("lv", difference({call("seven"), var("lv")})), "lv", 2},
      {"global = global + call", set("gv", sum({var("gv"), call("seven")})), "gv", 12},
      {"global = call - global", set("gv", difference({call("seven"), var("gv")})), "gv", 2},
      {"while local < call", while_(less({var("lv"), call("seven")}), {set("lv", sum({var("lv"), n(1)}))}), "lv", 7},
      {"while global < call", while_(less({var("gv"), call("seven")}), {set("gv", sum({var("gv"), n(3)}))}), "gv",
       8},
      {"if call < local", if_(less({call("seven"), var("lv")}), {set("lv", n(1))}, {set("lv", n(-1))}), "lv", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    p.globals({p.number("gv", 5)});
    p.function("seven", {.outputs = {p.number("r", 0)}, .locals = {p.list("L", 2000, {p.number("lc", 1)})}},
               {set("r", n(7))});
    p.main({p.number("lv", 5)}, {c.statement, trace(var(c.target))});
    p.load();
    ASSERT_GT(real_buf().count() + 2000, real_buf().capacity());
    const int32_t count = real_buf().count();
    run_main();
    EXPECT_EQ(traced(), (std::vector<double>{c.expected}));
    EXPECT_EQ(real_buf().count(), count);
    EXPECT_EQ(internal_error_log().count, 0);
  }
}

// ---- The caller's locals inside argument lists ---------------------------------------------

TEST_F(FusedForms, ArgumentsReadTheCallersLocalsPastThePendingPushes) {
  // fib's `pad` is pushed before k takes its argument, so the argument's read of the caller's
  // k looks past one pending push; g's later arguments look past the earlier parameters.
  p.function("fib", {.inputs = {p.number("pad", 0), p.number("k", 0)}, .outputs = {p.number("r", 0)}},
             {if_(less({var("k"), n(2)}), {set("r", var("k"))},
                  {set("r", sum({call("fib", {arg("k", difference({var("k"), n(1)}))}),
                                 call("fib", {arg("k", difference({var("k"), n(2)}))})}))})});
  p.function("g",
             {.inputs = {p.number("a", 0), p.number("b", 0), p.number("c", 0), p.logic("flag", false)},
              .outputs = {p.number("r", 0)}},
             {trace(var("a")), trace(var("b")), trace(var("c")), if_(var("flag"), {trace(n(1))}, {trace(n(0))}),
              set("r", difference({var("a"), var("b")}))});
  p.main({p.number("x", 10), p.number("y", 3)},
         {trace(call("fib", {arg("k", n(10))})), trace(call("fib", {arg("k", n(1))})),
          trace(call("g", {arg("a", sum({var("x"), n(1)})), arg("b", difference({var("x"), var("y")})),
                           arg("c", var("y")), arg("flag", less({var("y"), var("x")}))})),
          trace(var("x")), trace(var("y"))});
  p.run();
  EXPECT_EQ(traced(), (std::vector<double>{55, 1, 11, 7, 3, 1, 4, 10, 3}));
  EXPECT_EQ(internal_error_log().count, 0);
}

// ---- quit, return and break in sequences run in place --------------------------------------

TEST_F(FusedForms, QuitReturnAndBreakStopTheSequenceRunInPlace) {
  struct Case {
    const char* what;
    void (*build)(TreeProgram& q);
    std::vector<double> traced;
  };
  const Case cases[] = {
      {"quit in a while body",
       [](TreeProgram& q) {
         q.globals({q.number("i", 0)});
         q.main({}, {while_(less({var("i"), n(5)}),
                            {set("i", sum({var("i"), n(1)})), trace(var("i")), quit(), trace(n(-1))}),
                     trace(n(99))});
       },
       {1}},
      {"quit in a then part",
       [](TreeProgram& q) {
         q.main({}, {if_(less({n(1), n(2)}), {trace(n(1)), quit(), trace(n(-1))}, {trace(n(-2))}), trace(n(99))});
       },
       {1}},
      {"quit in an else part",
       [](TreeProgram& q) {
         q.main({}, {if_(less({n(2), n(1)}), {trace(n(-2))}, {trace(n(1)), quit(), trace(n(-1))}), trace(n(99))});
       },
       {1}},
      {"quit in an if's condition",
       [](TreeProgram& q) {
         q.function("q", {.outputs = {q.number("r", 0)}}, {quit(), set("r", n(1))});
         q.main({}, {if_(less({call("q"), n(5)}), {trace(n(-1))}, {trace(n(-2))}), trace(n(99))});
       },
       {}},
      {"quit in a while's condition",
       [](TreeProgram& q) {
         q.function("q", {.outputs = {q.number("r", 0)}}, {quit(), set("r", n(1))});
         q.main({}, {while_(less({call("q"), n(5)}), {trace(n(-1))}), trace(n(99))});
       },
       {}},
      {"quit in an argument: the frame is still pushed and dropped whole",
       [](TreeProgram& q) {
         q.function("q", {.outputs = {q.number("r", 0)}}, {quit(), set("r", n(1))});
         q.function("g", {.inputs = {q.number("a", 0), q.number("b", 0)}, .locals = {q.list("L", 3, {q.number("c", 0)})}},
                    {trace(var("a"))});
         q.main({q.number("x", 2)}, {call("g", {arg("a", call("q")), arg("b", sum({var("x"), n(1)}))}), trace(n(99))});
       },
       {}},
      {"return ends the body and the caller goes on",
       [](TreeProgram& q) {
         q.function("f", {}, {trace(n(1)), ret(), trace(n(-1))});
         q.main({}, {call("f"), trace(n(2)), call("f"), trace(n(3))});
       },
       {1, 2, 1, 3}},
      {"return inside the callee's loop",
       [](TreeProgram& q) {
         q.globals({q.number("i", 0)});
         q.function("f", {},
                    {while_(less({var("i"), n(10)}),
                            {set("i", sum({var("i"), n(1)})), if_(less({n(2), var("i")}), {ret(), trace(n(-2))}),
                             trace(var("i"))}),
                     trace(n(-1))});
         q.main({}, {call("f"), trace(var("i")), trace(n(99))});
       },
       {1, 2, 3, 99}},
      {"return in a typed call taken as an operand",
       [](TreeProgram& q) {
         q.function("t", {.outputs = {q.number("r", 0)}}, {set("r", n(5)), ret(), set("r", n(9))});
         q.main({q.number("v", 1)}, {set("v", sum({var("v"), call("t")})), trace(var("v")), trace(n(99))});
       },
       {6, 99}},
      {"break in a repeat body",
       [](TreeProgram& q) {
         q.globals({q.number("c", 0)});
         q.main({}, {repeat_(n(5), {set("c", sum({var("c"), n(1)})), trace(var("c")), brk(), trace(n(-1))}),
                     trace(n(99))});
       },
       {1, 99}},
      {"break in an if inside a repeat",
       [](TreeProgram& q) {
         q.globals({q.number("c", 0)});
         q.main({}, {repeat_(n(5), {set("c", sum({var("c"), n(1)})), if_(less({n(2), var("c")}), {brk(), trace(n(-1))}),
                                    trace(var("c"))}),
                     trace(n(99))});
       },
       {1, 2, 99}},
      {"break ends only the inner loop",
       [](TreeProgram& q) {
         q.globals({q.number("i", 0)});
         q.main({}, {while_(less({var("i"), n(3)}), {set("i", sum({var("i"), n(1)})), repeat_(n(4), {trace(var("i")), brk()}),
                                                     trace(difference({n(0), var("i")}))}),
                     trace(n(99))});
       },
       {1, -1, 2, -2, 3, -3, 99}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    c.build(p);
    p.load();
    const Counts before = buffer_counts();
    run_main();
    EXPECT_EQ(traced(), c.traced);
    EXPECT_EQ(buffer_counts(), before);
    EXPECT_EQ(internal_error_log().count, 0);
  }
}

}  // namespace
}  // namespace mokel::test
