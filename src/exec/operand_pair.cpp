/*
 * Recognises operands by their handler and swaps a two-operand header's generic handler for one
 * specialised for that pair.
 */
#include "exec/operand_pair.h"

#include "exec/value_slots.h"
#include "values/value_store.h"

namespace mokel {

// An unrecognised handler counts as kOperandRun, which works for any operand because it is simply
// called.
int32_t operand_kind(const ExecItem& item) {
  const HandlerRef h{item.handler};
  if (h == HandlerRef(exec_number_constant)) return kOperandConstant;
  if (h == HandlerRef(read_plain<NumberSlots, locate_global<NumberSlots>>)) return kOperandGlobal;
  if (h == HandlerRef(read_plain<NumberSlots, locate_local<NumberSlots>>)) return kOperandLocal;
  if (h == HandlerRef(read_plain<NumberSlots, locate_global_list<NumberSlots>>)) return kOperandGlobalList;
  return kOperandRun;
}

bool compile_operand_pair(int32_t i, const CompileRow& row, CompileFn operand_fn, const FusedSets& sets) {
  const int32_t header = exec_array.count;
  std::vector<int32_t> starts;
  if (!compile_sequence(i, operand_fn, row.handler, row.handler2, &starts)) return false;
  // Other operand counts keep the sequence handler, which is still a successful compile.
  if (starts.size() != 2) return true;
  const int32_t a = operand_kind(exec_array[starts[0]]);
  const int32_t b = operand_kind(exec_array[starts[1]]);
  // Same numbering as fused_sets: a global and a constant give 1 * 5 + 0 = 5.
  const FusedSet& set = sets[a * kOperandKinds + b];
  exec_array[header].handler = set.operation.fn;
  record_fused_forms(set.operation, set.forms);
  return true;
}

}  // namespace mokel
