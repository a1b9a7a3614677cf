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
#include "exec/value_slots.h"

namespace mokel {

// How an operand item is read in place; -1 when it cannot be.
enum OperandKind : int32_t { kOperandConstant = 0, kOperandGlobal = 1, kOperandLocal = 2 };
int32_t simple_operand_kind(const ExecItem& item);

// The value of an operand item of the given kind: the operand handler's read, inline.
[[gnu::always_inline]] inline double simple_operand_value(const ExecItem& item, int32_t kind) {
  switch (kind) {
    case kOperandConstant: return number_constant_of(item);
    case kOperandGlobal: return NumberSlots::slot(item.data);
    default: return NumberSlots::slot(real_buf().count() - item.data);
  }
}

// Compiles item i as a sequence (row.handler, row.handler2); when that gives exactly two
// simple operands, the header's handler becomes `fused` and its param holds the two kinds.
bool compile_operand_pair(int32_t i, const CompileRow& row, CompileFn operand_fn, HandlerRef fused);

// The two operands' values of a fused header (the item before the cursor), stepping over them.
[[gnu::always_inline]] inline void fused_operands(double& a, double& b) {
  const int32_t kinds = exec_cursor[-1].param;
  const ExecItem* operands = exec_cursor;
  exec_cursor += 2;
  a = simple_operand_value(operands[0], kinds & 3);
  b = simple_operand_value(operands[1], kinds >> 2);
}

// ---- Fused forms (see record_fused_forms) -------------------------------------------------

// `v = (op a b)` for a plain number variable v: the element is located first, as the
// assignment handler does, then the operands are read and the result, rounded to a double as
// every stored number is, goes straight into the checked slot. The cursor stands on the
// operation's header.
template <long double (*Step)(long double, long double), int32_t (*Locate)()>
void assign_fused_fold() {
  const int32_t element = Locate();
  ++exec_cursor;
  double a, b;
  fused_operands(a, b);
  NumberSlots::slot(element) = double(Step(a, b));
}

// while and if on a fused comparison: the loop and the branch of control.cpp with the
// comparison read in place. `cond` is the comparison's header; running it is stepping past
// it and reading its operands.
template <bool (*Rel)(double, double)>
[[gnu::always_inline]] inline bool fused_condition(ExecItem* cond) {
  exec_cursor = cond + 1;
  double a, b;
  fused_operands(a, b);
  return Rel(a, b);
}

template <bool (*Rel)(double, double)>
void exec_while_fused() {
  ExecItem* const cond = exec_cursor;
  for (;;) {
    if (!fused_condition<Rel>(cond)) {
      exec_cursor += exec_cursor->jump;  // over the body
      return;
    }
    run_command();
    if (exec_flags != 0) {
      exec_flags &= ~kExecBreak;
      return;
    }
    loop_message_check();
  }
}

template <bool (*Rel)(double, double)>
void exec_if_fused() {
  const bool cond = fused_condition<Rel>(exec_cursor);
  if (cond) {
    run_command();  // then-part
    exec_cursor += exec_cursor->jump;  // over the else-part
  } else {
    exec_cursor += exec_cursor->jump;  // over the then-part
    run_command();  // else-part
  }
}

template <long double (*Step)(long double, long double), long double (*Fused)()>
void record_fused_fold() {
  record_fused_forms(Fused, assign_fused_fold<Step, locate_global<NumberSlots>>,
                     assign_fused_fold<Step, locate_local<NumberSlots>>);
}

template <bool (*Rel)(double, double), uint8_t (*Fused)()>
void record_fused_compare() {
  record_fused_forms(Fused, exec_while_fused<Rel>, exec_if_fused<Rel>);
}

}  // namespace mokel
