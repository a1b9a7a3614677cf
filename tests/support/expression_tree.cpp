/*
 * Compiles small item trees and runs them directly, through the global loaded program, exec_array
 * and exec_cursor. A tree is flattened into the program block, item 0 is compiled into the emptied
 * array, and the cursor is set to its start before a run function is called. Because that state is
 * shared, each load replaces the previous tree, while the globals block stays as load_globals left
 * it.
 */
#include "expression_tree.h"

#include <gtest/gtest.h>

#include "exec/exec.h"
#include "loader/loader.h"
#include "loader/program.h"
#include "text/text.h"

namespace mokel::test {

Node text(std::string_view s) {
  Node r = item("text_const");
  r.name_index = text_buf().append_value(Text(s));
  return r;
}

void load_globals(std::string_view type, int32_t count) {
  const int32_t code = code_of(type);
  ItemBlock& b = loaded_program().global;
  b.records.clear();
  for (int32_t g = 0; g < count; ++g) {
    Node v = raw_item(code);
    v.data_index = g;
    // The next flag marks a following sibling: with count 3, records 0 and 1 carry it and record 2
    // does not.
    b.records.push_back(record_of(v, g + 1 < count));
  }
  build_item_table(b, kSecGlobal);
}

Node global(std::string_view type, int32_t g) {
  Node v = item(type);
  v.ref_block = kSecGlobal;
  // The index is the variable's position in the block that load_globals fills; it is not checked
  // against the count here.
  v.ref_index = g;
  return v;
}

void load_tree(const Nodes& top) {
  ItemBlock& b = loaded_program().program;
  b.records.clear();
  flatten(top, b.records);
  build_item_table(b, kSecProgram);
}

bool compile_tree(ExprType t, const Node& n) {
  load_tree({n});
  exec_array.clear();
  return compile_fn_of(t)(0);
}

// Every handler leaves the cursor just past its code, whatever it ran or skipped.
void expect_cursor_at_end() { EXPECT_EQ(exec_cursor, exec_array.items + exec_array.count); }

bool compiled(ExprType t, const Node& n) {
  if (compile_tree(t, n)) {
    exec_cursor = exec_array.items;
    return true;
  }
  ADD_FAILURE() << "does not compile";
  return false;
}

long double eval_number(const Node& n) {
  // compiled() has already recorded the failure; the odd number only gives the caller something to
  // go on with.
  if (!compiled(ExprType::Number, n)) return -12345;
  const long double v = run_number();
  expect_cursor_at_end();
  return v;
}

bool eval_logic(const Node& n) {
  if (!compiled(ExprType::Logic, n)) return false;
  const uint8_t v = run_logic();
  expect_cursor_at_end();
  EXPECT_LE(v, 1);
  return v != 0;
}

std::string eval_text(const Node& n) {
  if (!compiled(ExprType::Text, n)) return "<no code>";
  Text out;
  run_value(out);
  expect_cursor_at_end();
  return std::string(out.view());
}

void run_commands(const Nodes& commands) {
  for (const Node& c : commands) {
    load_tree({c});
    exec_array.clear();
    // A fatal assertion returns from this function, so the commands after one that does not
    // compile are not run.
    ASSERT_TRUE(compile_command(0)) << "command " << c.func << " does not compile";
    exec_cursor = exec_array.items;
    run_command();
    expect_cursor_at_end();
  }
}

}  // namespace mokel::test
