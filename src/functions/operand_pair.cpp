/*
 * Recognises a compiled operation whose two operands are constants or plain number variables, and
 * hands it to one handler that reads both in place.
 */
#include "functions/operand_pair.h"

#include "exec/value_slots.h"
#include "values/value_store.h"

namespace mokel {

int32_t simple_operand_kind(const ExecItem& item) {
  const HandlerRef h{item.handler};
  if (h == HandlerRef(exec_number_constant)) return kOperandConstant;
  if (h == HandlerRef(read_plain<NumberSlots, locate_global<NumberSlots>>)) return kOperandGlobal;
  if (h == HandlerRef(read_plain<NumberSlots, locate_local<NumberSlots>>)) return kOperandLocal;
  return -1;
}

bool compile_operand_pair(int32_t i, const CompileRow& row, CompileFn operand_fn, HandlerRef fused) {
  const int32_t header = exec_array.count;
  if (!compile_sequence(i, operand_fn, row.handler, row.handler2)) return false;
  // One item per operand and one further operand are required; a nested operation takes more items
  // and keeps the general handler.
  if (exec_array.count != header + 3 || exec_array[header].data != 1) return true;
  const int32_t a = simple_operand_kind(exec_array[header + 1]);
  const int32_t b = simple_operand_kind(exec_array[header + 2]);
  if (a < 0 || b < 0) return true;
  exec_array[header].handler = fused.fn;
  // Two bits per kind: global (1) and local (2) give 1 | 8 = 9, which fused_operands splits into 9
  // & 3 = 1 and 9 >> 2 = 2.
  exec_array[header].param = a | (b << 2);
  return true;
}

}  // namespace mokel
