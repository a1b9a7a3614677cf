// The one table of func codes: every built-in element, parameter, structure item and
// declaration the item trees can hold, with its name, its kind and, for elements, the
// parameters it takes. The assembler, the disassembler and the compiler's tests read it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace mokel {

// What an item with this func code is. A code that also stands as a command (see
// FuncDef::command) takes the kind of its expression form, so `figure1_x` is a Number;
// the value types (`number`, `text`, ...) read their variable and so carry their own kind.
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
  Declaration,  // items that only declare or call: function, list, iparam, oparam
  Digit,        // digits and the other characters of numeric constants (num_0 .. num_9
                // also compile as number constants on their own, see is_expression_of)
};

// The type of a parameter's value (what its first child must compile as).
enum class ParamType : uint8_t { Command, Number, Logic, Text, Icon, Picture, Map, Sprite, Sound, Music };

struct ParamDef {
  int32_t code;          // the parameter item's own func code (its parameter code is 20000 + code)
  ParamType type;
  double number_default; // default of a number parameter
  bool logic_default;    // default of a logic parameter
};

// How an item takes the children that are not parameters.
enum class OperandForm : uint8_t {
  None,      // no operand
  One,       // the first child; without it (or when it does not compile) the item yields no code
  Optional,  // the first child when it compiles, otherwise the form without operand is used
  List,      // every child is an operand (groups are transparent); at least one must compile
};

struct Operand {
  OperandForm form = OperandForm::None;
  ParamType type = ParamType::Number;  // what each operand compiles as; unused for None
};

struct FuncDef {
  int32_t code;
  const char* name;            // lower-case words joined by underscores, unique
  FuncKind kind;
  std::span<const ParamDef> params;  // for elements: their parameters in table order
  Operand operand = {};          // operands of the expression form (kinds Number .. Music)
  bool command = false;          // allowed where commands stand (one of the 164 command codes)
  Operand command_operand = {};  // operands when the item stands as a command
  bool refers = false;           // the item names a declaration (ref_block 2 or 3): a variable,
                                 // a list item, a sprite variable or a user function
};

// Every entry, in ascending code order.
std::span<const FuncDef> all_funcs();
// The entry with this code, or nullptr.
const FuncDef* func_by_code(int32_t code);
// The entry with this name, or nullptr.
const FuncDef* func_by_name(std::string_view name);

// True for every code the command compiler knows: the control structures, assignments,
// calls and the domain commands.
bool is_command(int32_t code);

// The parameter of def whose item has this func code; the parameter code (20000 + code)
// is accepted as well. nullptr when def takes no such parameter.
const ParamDef* find_param(const FuncDef& def, int32_t code);

// True when an item with this code compiles as an expression of the given result kind
// (Number .. Music): its own kind, a user-function call (47) for every result kind, and the
// digits num_0 .. num_9 as number constants.
bool is_expression_of(int32_t code, FuncKind result);

// The result kind a parameter or operand of this type must have (Command for commands).
FuncKind kind_of(ParamType type);

// The value of a named numeric constant (pi, the directions, the key codes, num_0 .. num_9,
// ...), fixed when the program is compiled; nullopt for every other code.
std::optional<double> constant_value(int32_t code);

}  // namespace mokel
