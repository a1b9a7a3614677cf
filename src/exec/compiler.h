// The compiler: turns the function bodies of the loaded program into threaded code in the
// ExecArray.
//
// There is one compile function per result type. Each takes a PROGRAM item index, emits the
// item's code and returns true, or returns false and emits nothing when the item is not a
// valid index, is disabled, or is not an expression of its type. Nothing is ever reported to
// the user: an item that does not compile does nothing at run time, and its parent decides
// what takes its place (a sequence leaves it out, a parameter uses its default).
//
// Every compile function dispatches on the item's func code through a table of rows (code,
// operand form, handler). The rows of the engine itself live in the compile_*.cpp files of
// this folder; subsystems above the engine add theirs with add_compile_rows() before
// compile_all() runs.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>
#include <span>

#include "exec/exec.h"

namespace mokel {

// What an expression or parameter compiles as (the command kind included).
enum class ExprType : uint8_t { Command, Number, Logic, Text, Icon, Picture, Map, Sprite, Sound, Music };
inline constexpr int kExprTypeCount = 10;

// The nine value types, in the order in which a call drops its locals; kListSlot is the tenth
// counter of local_pending.
enum class ValueType : uint8_t { Number, Text, Logic, Icon, Map, Picture, Sprite, Sound, Music };
inline constexpr int kValueTypeCount = 9;
inline constexpr int kListSlot = 9;

// The value type of a value-type func code (43 number, 51 text, ...), or false.
bool value_type_of_code(int32_t func_code, ValueType& out);
int32_t func_code_of(ValueType t);
ExprType expr_type_of(ValueType t);

// Any handler, whatever its result type, as emitted into an item.
struct HandlerRef {
  AnyFn fn = nullptr;
  HandlerRef() = default;
  HandlerRef(std::nullptr_t) {}
  template <class R, class... A>
  HandlerRef(R (*f)(A...)) : fn(reinterpret_cast<AnyFn>(f)) {}
  explicit operator bool() const { return fn != nullptr; }
  bool operator==(const HandlerRef&) const = default;
};

// ---- Emitting ------------------------------------------------------------------------------

// Each returns the index of the new item, whose jump is 0.
int32_t emit(HandlerRef h, int32_t data = 0, int32_t param = -1);
// The number constant handler with x kept in data (low 32 bits) and param (high 32 bits).
int32_t emit_number(double x);
// Removes the items from index count to the end (undoes a failed compile).
void truncate(int32_t count);
// The item at index i of the array being built.
inline ExecItem& exec_item(int32_t i) { return exec_array.items[i]; }
// The double a number constant item holds.
inline double number_constant_of(const ExecItem& item) {
  return std::bit_cast<double>(uint64_t(uint32_t(item.data)) | (uint64_t(uint32_t(item.param)) << 32));
}
// The handler emit_number emits (for code that reads constant items in place).
long double exec_number_constant();

// ---- The compile functions -----------------------------------------------------------------

using CompileFn = bool (*)(int32_t item);

bool compile_command(int32_t i);
bool compile_number(int32_t i);
bool compile_logic(int32_t i);
bool compile_text(int32_t i);
bool compile_icon(int32_t i);
bool compile_picture(int32_t i);
bool compile_map(int32_t i);
bool compile_sprite(int32_t i);
bool compile_sound(int32_t i);
bool compile_music(int32_t i);
bool compile_case(int32_t i);

CompileFn compile_fn_of(ExprType t);

// ---- Generic helpers -----------------------------------------------------------------------

// Emits {handler, data, param} followed by item i's first child compiled by fn; when i has no
// child or it does not compile, emits nothing and returns false.
bool compile_child(int32_t i, CompileFn fn, HandlerRef handler, int32_t data = 0, int32_t param = -1);
bool compile_child_number(int32_t i, HandlerRef handler, int32_t data = 0, int32_t param = -1);
// The same with the child compiled as type t.
bool compile_child_of(ExprType t, int32_t i, HandlerRef handler, int32_t data = 0, int32_t param = -1);

// A parameter of item i: the first direct child whose func code + 20000 is `code` and whose
// own first child compiles as the type; otherwise the type's default is emitted. Always emits.
void compile_param_number(int32_t i, int32_t code, double default_value);
void compile_param_logic(int32_t i, int32_t code, bool default_value);
void compile_param_text(int32_t i, int32_t code);      // default: the empty text
void compile_param_icon(int32_t i, int32_t code);      // default: the empty icon
void compile_param_picture(int32_t i, int32_t code);   // default: the empty picture
void compile_param_map(int32_t i, int32_t code);       // default: map 0 of MapBuf (the scene)
void compile_param_sprite(int32_t i, int32_t code);    // default: the empty sprite
void compile_param_sound(int32_t i, int32_t code);     // default: the empty sound
void compile_param_music(int32_t i, int32_t code);     // default: the empty music
// The command form: the found parameter's children as a command sequence (a no-op when none
// yields code). The first item emitted gets jump = the number of items emitted, so a handler
// can step over the whole parameter.
void compile_param_command(int32_t i, int32_t code);

// The children of item i as one sequence of operands compiled by fn; groups are transparent.
// Emits a header {many_handler, data = operands - 1} (one_handler when there is exactly one
// operand), and gives the first item of every operand jump = distance to the end of the whole
// sequence. Emits nothing and returns false when no operand compiles.
// `starts`, when given, receives the first item of every operand.
bool compile_sequence(int32_t i, CompileFn fn, HandlerRef many_handler, HandlerRef one_handler,
                      std::vector<int32_t>* starts = nullptr);

// A call of a user function (code = 20000 + the result type's func code, 20047 as a command);
// i = -1 is the main call.
bool compile_call(int32_t i, int32_t code);

// Compiles every body of PROGRAM and the main call into exec_array (cleared first), then
// replaces the body indexes of the call items by the bodies' ExecArray indexes.
void compile_all();

// ---- Fused forms ---------------------------------------------------------------------------

// Handlers that do the work of an enclosing item together with a specialised two-operand
// operation (a header that takes its two operands in place): for a number operation the
// assignment of its result to a global, a local and a global list column number variable; for
// a comparison the while loop and the if on it. The operation's module records them when it
// specialises; the enclosing item's compiler looks them up by the operation's handler and,
// when found, puts the combined handler in its own item, leaving the operation's items where
// they are.
enum FusedForm : int {
  kFusedAssignGlobal = 0,
  kFusedAssignLocal = 1,
  kFusedAssignGlobalList = 2,
  kFusedUpdateGlobal = 3,  // `v = (op v b)`: the first operand is the variable assigned
  kFusedUpdateLocal = 4,
  kFusedWhile = 0,
  kFusedIf = 1,
};
inline constexpr int kFusedForms = 5;
void record_fused_forms(HandlerRef operation, const HandlerRef (&forms)[kFusedForms]);
// The combined handler of the operation whose header is item i, or a null HandlerRef.
HandlerRef fused_form_of(int32_t i, int form);

// ---- Compile-time state --------------------------------------------------------------------

// The locals a call being compiled has pushed so far, per value type and for lists: a local
// read compiled inside an argument list addresses past them. All 0 outside argument lists.
struct CompileState {
  int32_t local_pending[kValueTypeCount + 1] = {};
};
CompileState& compile_state();

// ---- Compile tables ------------------------------------------------------------------------

// How a row compiles its item.
enum class Form : uint8_t {
  None,             // the handler alone
  Operand,          // handler, then the first child as `operand`; no child: no code
  OptionalOperand,  // as Operand; without a compiling child, handler2 alone
  OperandOrNumber,  // as Operand (a number); without it, handler and the constant `number`
  Params,           // handler, then each of `params` in order, with their defaults
  List,             // the children as a sequence of `operand`s: handler many, handler2 one
  Constant,         // the number constant `number` (number rows only)
  Custom,           // custom(i, row)
};

struct ParamSpec {
  int32_t code;  // parameter code: 20000 + the parameter item's func code
  ExprType type;
  double number_default = 0;
  bool logic_default = false;
};

struct CompileRow {
  int32_t code = 0;
  Form form = Form::None;
  ExprType operand = ExprType::Number;
  HandlerRef handler{};
  HandlerRef handler2{};
  std::span<const ParamSpec> params{};
  double number = 0;
  bool (*custom)(int32_t item, const CompileRow& row) = nullptr;
  int32_t arg = 0;  // what a custom form needs besides the code (a value type, a call code)
};

// Adds rows to the table of one compile function; a row replaces an earlier row of its code
// (the engine's own rows included). Call before compile_all (the subsystems' start-up steps
// do). The rows are copied. A row's handlers must have the result type of its table: void()
// for commands, long double() for numbers, uint8_t() for logic values, void(V&) for texts and
// media (V = Text, Icon, Picture, Map, Sprite, Sound, Music).
//
// Examples:
//   {.code = 78, .form = Form::Operand, .operand = ExprType::Number, .handler = exec_figure1_x}
//   {.code = 122, .form = Form::OptionalOperand, .handler = exec_wait, .handler2 = exec_wait_tick}
//   {.code = 308, .form = Form::Params, .handler = exec_draw_line, .params = kDrawLineParams}
//   {.code = 39, .form = Form::List, .handler = exec_sum, .handler2 = exec_operand}
//   {.code = 98, .form = Form::Constant, .number = 3.141592653589793}
void add_compile_rows(ExprType table, std::span<const CompileRow> rows);
// The row for a func code, or nullptr.
const CompileRow* find_compile_row(ExprType table, int32_t code);
// Compiles item i by one row.
bool compile_by_row(int32_t i, const CompileRow& row);

// The engine's own rows of each table (the compile_*.cpp files of this folder).
std::span<const CompileRow> command_rows();
std::span<const CompileRow> number_rows();
std::span<const CompileRow> logic_rows();
std::span<const CompileRow> text_rows();
std::span<const CompileRow> media_rows(ExprType t);  // Icon .. Music

// Forgets rows added with add_compile_rows (tests).
void reset_compile_rows();

}  // namespace mokel
