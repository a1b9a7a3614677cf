// Builds small programs as item trees for the engine's tests: declarations and bodies are
// written as nested nodes (tests/support/item_tree.h), references name their declaration by a
// tag, and build() flattens the three trees into a program image with the flags, indexes and
// value records filled in. load() then goes the way of a real start: load_program, compile_all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/program_image.h"
#include "../support/item_tree.h"

namespace mokel::test {

// ---- Items of bodies -----------------------------------------------------------------------
// item, param, group, disabled, ref, n and number come from the shared tree builder.

Node logic_true();
Node logic_false();
Node sum(Nodes operands);
Node less(Nodes operands);
// A read of a variable (or, as a command with a value child, an assignment).
Node var(const std::string& tag);
Node set(const std::string& tag, Node value);
Node if_(Node cond, Nodes then_part, Nodes else_part = {});
Node while_(Node cond, Nodes body);
Node repeat_(Node count, Nodes body);
Node brk();
Node ret();
// A call of a global function, with arguments for the callee's parameters.
Node call(const std::string& function, Nodes args = {});
Node arg(const std::string& parameter, Node value);
// A call of a nested function (no frame of its own).
Node call_nested(const std::string& function);
Node return_code(Node value);
Node list_index_cmd(const std::string& list_item, Node value);
Node list_step_cmd(const std::string& list_item, Node value);
struct Branch {
  Nodes keys;
  Nodes commands;
};
Node case_(Node selector, std::vector<Branch> branches, Nodes else_part = {});

// ---- The program ---------------------------------------------------------------------------

struct FunctionDecl {
  Nodes inputs{};   // declarations under iparam
  Nodes outputs{};  // declarations under oparam
  Nodes locals{};   // further variables, lists and nested functions
};

class TreeProgram {
 public:
  TreeProgram();

  // Declarations (placed with globals() or inside a FunctionDecl).
  Node number(const std::string& tag, double init = 0);
  Node text(const std::string& tag, const std::string& init = "");
  Node logic(const std::string& tag, bool init = false);
  Node icon(const std::string& tag);     // a new icon record
  Node map(const std::string& tag);      // a new 1 x 1 map record
  Node sprite(const std::string& tag);   // a new sprite record
  Node sound(const std::string& tag);
  Node music(const std::string& tag);
  Node picture(const std::string& tag);
  // A list of `size` elements; index and step are its initial index and auto-increment.
  Node list(const std::string& tag, int32_t size, Nodes columns, std::optional<double> index = {},
            std::optional<double> step = {});
  // A text constant item.
  Node text_const(const std::string& value);
  // An item of `element` whose name is `name`.
  Node named(std::string_view element, const std::string& name, Nodes kids = {});

  void globals(Nodes decls);
  // The main function (LOCAL item 0): its locals and body.
  void main(Nodes locals, Nodes body);
  // A global function; its body is a top-level PROGRAM item.
  void function(const std::string& tag, FunctionDecl decl, Nodes body);
  // A nested function declaration to place among another function's locals.
  Node nested_function(const std::string& tag, FunctionDecl decl, Nodes body);
  // A top-level PROGRAM item that no function names.
  void orphan_body(Nodes body);

  // Flattens the trees into `image` (which a test may then change).
  void build();
  // Writes `image` (kept for the whole run), loads it and compiles.
  void load_image();
  // build() and load_image().
  void load();
  // load() and then runs from the main call.
  void run();

  // After load(): where declarations and bodies ended up.
  int32_t global_index(const std::string& tag) const;
  int32_t local_index(const std::string& tag) const;
  int32_t body_index(const std::string& function) const;
  // The buffer slot of a global variable (its first element for a list column).
  int32_t slot(const std::string& tag) const;
  double number_at(const std::string& tag, int32_t element = 0) const;
  bool logic_at(const std::string& tag, int32_t element = 0) const;
  std::string text_at(const std::string& tag, int32_t element = 0) const;

  ProgramImage image;

 private:
  int32_t add_text(const std::string& s);

  Nodes globals_, locals_, bodies_;
  bool has_main_ = false;
  std::vector<uint8_t> bytes_;
  struct Place {
    std::string tag;
    int32_t block;
    int32_t index;
    int32_t func;
  };
  std::vector<Place> places_;
  const Place* find(const std::string& tag) const;
};

}  // namespace mokel::test
