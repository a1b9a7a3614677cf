// Control structures, calls and variables as the command table and the tests see them.
#pragma once

#include <cstdint>
#include <span>

#include "exec/compiler.h"

namespace mokel {

// How many passes a repeat count makes: rounded to the nearest integer (ties to even), made
// positive.
uint32_t repeat_passes(long double count);

// The case handler of a selector type.
HandlerRef case_handler_of(ExprType t);
HandlerRef media_case_handler(ExprType t);  // Icon .. Music

// A variable reference resolved for one of the four handler variants.
enum VariableVariant : int { kGlobal = 0, kGlobalList = 1, kLocal = 2, kLocalList = 3 };
struct VariableRef {
  int variant = kGlobal;
  int32_t data = 0;
  int32_t param = -1;
};
// Resolves PROGRAM item i as a reference to a variable of type t; false when it does not
// compile (no declaration, or a value index beyond the type's buffer). A read compiled inside
// an argument list (in_arguments) addresses locals past the ones the call has pushed so far.
bool resolve_variable(int32_t i, ValueType t, bool in_arguments, VariableRef& out);

// The rows each part of the engine contributes to the command table.
std::span<const CompileRow> control_rows();   // if, while, repeat, break, return, case
std::span<const CompileRow> call_rows();      // the command call
std::span<const CompileRow> variable_rows();  // assignments, list commands, sprite properties
// The number rows that read a list: list_size, list_index and list_step.
std::span<const CompileRow> list_read_rows();

}  // namespace mokel
