// Two-operand operations on simple operands, read in place.
//
// `sum i 1` or `less i n` compiles to the operation's header followed by two operand items.
// When each operand is a number constant or a plain number variable (global or local, not a
// list column), the operation's own handler can read both items itself instead of calling
// their handlers: two indirect calls fewer per evaluation in the loops programs are made of.
// The values read, their order and the bad-slot reports are those of the operand handlers.
#pragma once

#include <cstdint>

#include "exec/compiler.h"
#include "exec/exec.h"

namespace mokel {

// How an operand item is read in place; -1 when it cannot be.
enum OperandKind : int32_t { kOperandConstant = 0, kOperandGlobal = 1, kOperandLocal = 2 };
int32_t simple_operand_kind(const ExecItem& item);

// The value of an operand item of the given kind.
double simple_operand_value(const ExecItem& item, int32_t kind);

// Compiles item i as a sequence (row.handler, row.handler2); when that gives exactly two
// simple operands, the header's handler becomes `fused` and its param holds the two kinds.
bool compile_operand_pair(int32_t i, const CompileRow& row, CompileFn operand_fn, HandlerRef fused);

// The two operands' values of a fused header (the item before the cursor), stepping over them.
inline void fused_operands(double& a, double& b) {
  const int32_t kinds = exec_cursor[-1].param;
  const ExecItem* operands = exec_cursor;
  exec_cursor += 2;
  a = simple_operand_value(operands[0], kinds & 3);
  b = simple_operand_value(operands[1], kinds >> 2);
}

}  // namespace mokel
