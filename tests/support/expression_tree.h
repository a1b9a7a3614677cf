// Single expressions and commands compiled from an item tree and run, without a program
// image: the tree becomes the PROGRAM block as it is, its item table is built by the loader,
// and the item at index 0 is compiled into a fresh ExecArray and run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exec/compiler.h"
#include "exec/exec.h"
#include "item_tree.h"

namespace mokel::test {

// A text constant: its name, a new entry of the text store.
Node text(std::string_view s);

// `count` global variables of one value type ("number", "picture", ...), variable g holding
// element g of its buffer; global(type, g) reads variable g.
void load_globals(std::string_view type, int32_t count);
Node global(std::string_view type, int32_t g);

// Makes `top` the PROGRAM block, top-level items in order.
void load_tree(const Nodes& top);
// Compiles the tree as an expression of type t (or a command) into a fresh ExecArray.
bool compile_tree(ExprType t, const Node& n);

// Each compiles the tree, runs it and checks that the cursor ends just past its code; a tree
// that does not compile fails the test.
long double eval_number(const Node& n);
bool eval_logic(const Node& n);
std::string eval_text(const Node& n);
// The same for a value of type t (an icon, a picture, a sound, ...): V is its handle class.
template <class V>
V eval_value(ExprType t, const Node& n);
// Compiles and runs each command on its own.
void run_commands(const Nodes& commands);

// For eval_value: compiles the tree with the cursor at its start (false, failing the test,
// when it does not compile), and checks that the cursor ends just past its code.
bool compiled(ExprType t, const Node& n);
void expect_cursor_at_end();

template <class V>
V eval_value(ExprType t, const Node& n) {
  V out;
  if (!compiled(t, n)) return out;
  run_value(out);
  expect_cursor_at_end();
  return out;
}

}  // namespace mokel::test
