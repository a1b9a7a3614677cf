// The one table of func codes: every built-in element, parameter, structure item and
// declaration the item trees can hold, with its name, its kind and, for elements, the
// parameters it takes. The assembler, the disassembler and the compiler's tests read it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace mokel {

// What an item with this func code is.
enum class FuncKind : uint8_t {
  Command,      // a command (no result)
  Number,       // an expression of each result type
  Logic,
  Text,
  Icon,         // 32x32 icon ("picture" in the language)
  Picture,      // picture of any size ("background")
  Map,
  Sprite,
  Sound,
  Music,
  Structure,    // parts of structures: while_cond, if_then, case_key, group ...
  Parameter,    // a parameter item of a built-in element (found by 20000 + its code)
  Declaration,  // variables, lists, functions, iparam, oparam, list_size ...
  Digit,        // digits and the other characters of numeric constants
};

// The type of a parameter's value (what its first child must compile as).
enum class ParamType : uint8_t { Command, Number, Logic, Text, Icon, Picture, Map, Sprite, Sound, Music };

struct ParamDef {
  int32_t code;          // the parameter item's own func code (its parameter code is 20000 + code)
  ParamType type;
  double number_default; // default of a number parameter
  bool logic_default;    // default of a logic parameter
};

struct FuncDef {
  int32_t code;
  const char* name;            // lower-case words joined by underscores, unique
  FuncKind kind;
  std::span<const ParamDef> params;  // for elements: their parameters in table order
};

// Every entry, in ascending code order.
std::span<const FuncDef> all_funcs();
// The entry with this code, or nullptr.
const FuncDef* func_by_code(int32_t code);
// The entry with this name, or nullptr.
const FuncDef* func_by_name(std::string_view name);

}  // namespace mokel
