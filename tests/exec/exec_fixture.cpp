/*
 * Gives the engine tests probe commands, through which a running program reports values, and the
 * reset that separates one case from the next. The node builders wrap a probe's code and operand
 * in a tree item; its handler evaluates the operand and appends the result to a vector that tests
 * read through the accessors. These vectors are global like the engine's own state, so a test that
 * runs several programs must reset and call SetUp between them.
 */
#include "exec_fixture.h"

#include <ostream>

#include "core/subsystems.h"
#include "exec/compiler.h"
#include "exec/exec.h"
#include "loader/loader.h"
#include "text/text.h"
#include "values/value_store.h"

namespace mokel::test {

namespace {

std::vector<double> g_traced;
std::vector<std::string> g_traced_texts;
std::vector<Counts> g_snapshots;
int32_t g_ticks = 0;

// The engine computes in long double; the value is narrowed here, so tests compare doubles.
void exec_trace() { g_traced.push_back(double(run_number())); }
void exec_trace_text() {
  Text t;
  run_value(t);
  g_traced_texts.emplace_back(t.view());
}
void exec_snapshot() { g_snapshots.push_back(buffer_counts()); }
// Raised before it is returned, so the first evaluation gives 1 and a later one tells how many ran
// before it.
long double exec_tick() { return ++g_ticks; }
void exec_quit() { exec_flags |= kExecQuit; }

const CompileRow kProbeCommands[] = {
    {.code = kTrace, .form = Form::Operand, .operand = ExprType::Number, .handler = exec_trace},
    {.code = kTraceText, .form = Form::Operand, .operand = ExprType::Text, .handler = exec_trace_text},
    {.code = kSnapshot, .form = Form::None, .handler = exec_snapshot},
    {.code = kQuit, .form = Form::None, .handler = exec_quit},
};
// A table of its own, because rows are added for one expression type at a time and this probe
// yields a number.
const CompileRow kProbeNumbers[] = {
    {.code = kTick, .form = Form::None, .handler = exec_tick},
};

}  // namespace

Node trace(Node value) { return raw_item(kTrace, {std::move(value)}); }
Node trace_text(Node value) { return raw_item(kTraceText, {std::move(value)}); }
Node snapshot() { return raw_item(kSnapshot); }
Node tick() { return raw_item(kTick); }
Node quit() { return raw_item(kQuit); }

Counts buffer_counts() {
  // Filled by position: the order must match the fields of Counts, as two swapped int32_t counts
  // would still compile.
  return {real_buf().count(),    text_buf().count(),   logic_buf().count(),
          icon_buf().count(),    map_buf().count(),    picture_buf().count(),
          sprite_buf().count(),  sound_buf().count(),  music_buf().count(),
          list_table().count()};
}

void PrintTo(const Counts& c, std::ostream* os) {
  *os << "{real " << c.real << ", text " << c.text << ", logic " << c.logic << ", icon " << c.icon << ", map "
      << c.map << ", picture " << c.picture << ", sprite " << c.sprite << ", sound " << c.sound << ", music "
      << c.music << ", lists " << c.lists << "}";
}

std::vector<double>& traced() { return g_traced; }
std::vector<std::string>& traced_texts() { return g_traced_texts; }
std::vector<Counts>& snapshots() { return g_snapshots; }
int32_t& ticks() { return g_ticks; }

void reset_engine_state() {
  reset_subsystems();
  g_traced.clear();
  g_traced_texts.clear();
  g_snapshots.clear();
  g_ticks = 0;
}

void ExecTest::SetUp() {
  reset_engine_state();
  add_compile_rows(ExprType::Command, kProbeCommands);
  add_compile_rows(ExprType::Number, kProbeNumbers);
}

void ExecTest::TearDown() { reset_engine_state(); }

}  // namespace mokel::test
