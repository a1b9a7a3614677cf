// Item trees for the tests, written as nested nodes by element name: a node becomes one
// ItemRecord, laid out in pre-order with the child and sibling flags the loader reads. Names
// are looked up in the element table, so a tree says what it holds ("sum", "if_cond") and a
// misspelt name fails the test that builds it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/image_format.h"

namespace mokel::test {

struct Node {
  int32_t func = 0;         // 0 on a reference a TreeProgram resolves: the declaration's func code
  int32_t flags = 0;        // besides the tree bits (for example 0x10: disabled)
  int32_t ref_block = -1;
  int32_t ref_index = -1;
  int32_t data_block = -1;
  int32_t data_index = -1;
  int32_t name_index = -1;
  int32_t icon_index = -1;
  std::string tag;          // how a TreeProgram's references name this item
  std::string ref_tag;      // names a declaration: a TreeProgram sets ref_block and ref_index
  std::string data_tag;     // a function declaration's body, a global function's declaration
  std::vector<Node> kids;
};
using Nodes = std::vector<Node>;

// The func code of a built-in element; an unknown name fails the running test and gives -1.
int32_t code_of(std::string_view element);

// An item of a built-in element.
Node item(std::string_view element, Nodes kids = {});
// An item whose func code the element table does not hold: a test's probe rows, unknown codes.
Node raw_item(int32_t func, Nodes kids = {});
// A parameter or structure part with its value items ("if_cond", "text_left_count", ...).
Node param(std::string_view parameter, Nodes kids);
Node group(Nodes kids);
Node disabled(Node n);
// An item of `element` naming the declaration `tag` (a TreeProgram resolves the tag).
Node ref(std::string_view element, const std::string& tag, Nodes kids = {});

// A num item spelled by digit items: "-2.5E3" is minus, 2, point, 5, exponent, 3.
Node number(std::string_view spelled);
// A num item spelling x (the shortest form that reads back as x).
Node n(double x);

// The record of one node (its tree flags from its children and from `has_next`).
ItemRecord record_of(const Node& node, bool has_next);
// Appends the records of a forest in pre-order.
void flatten(const Nodes& forest, std::vector<ItemRecord>& out);

}  // namespace mokel::test
