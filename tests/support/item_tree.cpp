/*
 * Builds item trees from element names and turns them into the flat records the loader reads. The
 * builders look up func codes and nest nodes by value; flatten then walks the finished forest
 * depth first, and record_of derives the tree flags from the shape, so builders need not set them.
 */
#include "item_tree.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>

#include "elements/element_table.h"

namespace mokel::test {

int32_t code_of(std::string_view element) {
  const FuncDef* def = func_by_name(element);
  if (def == nullptr) {
    ADD_FAILURE() << "no element is named " << element;
    return -1;
  }
  return def->code;
}

Node raw_item(int32_t func, Nodes kids) {
  Node r;
  r.func = func;
  r.kids = std::move(kids);
  return r;
}

Node item(std::string_view element, Nodes kids) { return raw_item(code_of(element), std::move(kids)); }

Node param(std::string_view parameter, Nodes kids) { return item(parameter, std::move(kids)); }

Node group(Nodes kids) { return item("group", std::move(kids)); }

Node disabled(Node n) {
  n.flags |= 0x10;
  return n;
}

Node ref(std::string_view element, const std::string& tag, Nodes kids) {
  Node r = item(element, std::move(kids));
  r.ref_tag = tag;
  return r;
}

Node number(std::string_view spelled) {
  Node r = item("num");
  for (char c : spelled) {
    if (c == '-') r.kids.push_back(item("num_minus"));
    else if (c == '.') r.kids.push_back(item("num_point"));
    else if (c == 'E' || c == 'e') r.kids.push_back(item("num_exponent"));
    else if (c >= '0' && c <= '9') r.kids.push_back(item("num_" + std::string(1, c)));
    else ADD_FAILURE() << "'" << c << "' is no digit of a number constant";
  }
  return r;
}

Node n(double x) {
  char buf[64];
  // Without a format argument to_chars writes the shortest text that reads back as x. 1e300 gives
  // "1e+300", which becomes the items 1, exponent, 3, 0, 0 once the plus is gone. An infinity or
  // NaN comes out as letters, which number() reports as failures.
  auto res = std::to_chars(buf, buf + sizeof buf, x);
  std::string spelled(buf, res.ptr);
  std::erase(spelled, '+');  // "1e+300": the exponent's sign is only ever a minus
  return number(spelled);
}

ItemRecord record_of(const Node& node, bool has_next) {
  ItemRecord r;
  r.func_code = node.func;
  r.flags = node.flags | (node.kids.empty() ? 0 : kItemHasChildren) | (has_next ? kItemHasNext : 0);
  r.ref_block = node.ref_block;
  r.ref_index = node.ref_index;
  r.data_block = node.data_block;
  r.data_index = node.data_index;
  r.name_index = node.name_index;
  r.icon_index = node.icon_index;
  return r;
}

void flatten(const Nodes& forest, std::vector<ItemRecord>& out) {
  for (size_t k = 0; k < forest.size(); ++k) {
    // A parent goes out before its children. For a(b, c), d the order is a, b, c, d: a has the
    // child and next flags, b only next, c and d neither.
    out.push_back(record_of(forest[k], k + 1 < forest.size()));
    flatten(forest[k].kids, out);
  }
}

}  // namespace mokel::test
