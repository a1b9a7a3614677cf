// A small builder of PROGRAM item trees for compiling and running single expressions: a tree
// of nodes is laid out in pre-order with the child and sibling flags the loader expects, its
// item table is built by the loader, and the expression at item 0 is compiled and run.
#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "exec/compiler.h"
#include "exec/exec.h"
#include "image/image_format.h"
#include "loader/loader.h"
#include "loader/program.h"
#include "text/text.h"

namespace mokel::test {

struct Node {
  int32_t code = 0;
  std::vector<Node> kids;
  int32_t flags = 0;
  int32_t name = -1;
  int32_t icon = -1;
  int32_t ref_block = -1;
  int32_t ref_index = -1;
};

inline Node item(int32_t code, std::vector<Node> kids = {}) { return Node{code, std::move(kids)}; }
// A parameter item (its func code, as the tree holds it) with its value.
inline Node param(int32_t code, Node value) { return item(code, {std::move(value)}); }
inline Node group(std::vector<Node> kids) { return item(kFuncGroup, std::move(kids)); }
inline Node disabled(Node n) {
  n.flags |= 0x10;
  return n;
}

// A num item spelled by digit items: "-2.5E3" becomes minus, 2, point, 5, exponent, 3.
inline Node number(std::string_view spelled) {
  Node n = item(16);
  for (char c : spelled) {
    if (c == '-') n.kids.push_back(item(10));
    else if (c == '.') n.kids.push_back(item(27));
    else if (c == 'E') n.kids.push_back(item(28));
    else n.kids.push_back(item(17 + (c - '0')));
  }
  return n;
}

// A text constant: its name, a new entry of the text store.
inline Node text(std::string_view s) {
  Node n = item(64);
  n.name = text_buf().append_value(Text(s));
  return n;
}

inline void flatten(const std::vector<Node>& nodes, std::vector<ItemRecord>& out) {
  for (size_t k = 0; k < nodes.size(); ++k) {
    const Node& n = nodes[k];
    ItemRecord r;
    r.func_code = n.code;
    r.flags = n.flags | (n.kids.empty() ? 0 : kItemHasChildren) | (k + 1 < nodes.size() ? kItemHasNext : 0);
    r.name_index = n.name;
    r.icon_index = n.icon;
    r.ref_block = n.ref_block;
    r.ref_index = n.ref_index;
    out.push_back(r);
    flatten(n.kids, out);
  }
}

// Global variables of one value type (func code 43, 44, ...), variable g holding value g of
// its buffer; global(code, g) reads variable g.
inline void load_globals(int32_t code, int32_t count) {
  ItemBlock& b = loaded_program().global;
  b.records.clear();
  for (int32_t g = 0; g < count; ++g) {
    ItemRecord r;
    r.func_code = code;
    r.data_index = g;
    r.flags = g + 1 < count ? kItemHasNext : 0;
    b.records.push_back(r);
  }
  build_item_table(b, kSecGlobal);
}
inline Node global(int32_t code, int32_t g) {
  Node v = item(code);
  v.ref_block = kSecGlobal;
  v.ref_index = g;
  return v;
}

// Makes `top` the PROGRAM block, top-level items in order.
inline void load_tree(const std::vector<Node>& top) {
  ItemBlock& b = loaded_program().program;
  b.records.clear();
  flatten(top, b.records);
  build_item_table(b, kSecProgram);
}

// Compiles the tree as an expression of type t into a fresh ExecArray.
inline bool compile_tree(ExprType t, const Node& n) {
  load_tree({n});
  exec_array.clear();
  return compile_fn_of(t)(0);
}

// Every handler leaves the cursor just past its code, whatever it ran or skipped.
inline void expect_cursor_at_end() { EXPECT_EQ(exec_cursor, exec_array.items + exec_array.count); }

inline long double eval_number(const Node& n) {
  if (!compile_tree(ExprType::Number, n)) {
    ADD_FAILURE() << "does not compile";
    return -12345;
  }
  exec_cursor = exec_array.items;
  const long double v = run_number();
  expect_cursor_at_end();
  return v;
}

inline bool eval_logic(const Node& n) {
  if (!compile_tree(ExprType::Logic, n)) {
    ADD_FAILURE() << "does not compile";
    return false;
  }
  exec_cursor = exec_array.items;
  const uint8_t v = run_logic();
  expect_cursor_at_end();
  EXPECT_LE(v, 1);
  return v != 0;
}

inline std::string eval_text(const Node& n) {
  if (!compile_tree(ExprType::Text, n)) {
    ADD_FAILURE() << "does not compile";
    return "<no code>";
  }
  exec_cursor = exec_array.items;
  Text out;
  run_value(out);
  expect_cursor_at_end();
  return std::string(out.view());
}

inline void run_commands(const std::vector<Node>& commands) {
  for (const Node& c : commands) {
    load_tree({c});
    exec_array.clear();
    ASSERT_TRUE(compile_command(0)) << "command " << c.code << " does not compile";
    exec_cursor = exec_array.items;
    run_command();
    expect_cursor_at_end();
  }
}

}  // namespace mokel::test
