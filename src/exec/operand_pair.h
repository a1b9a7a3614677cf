// Two-operand operations with their operands taken in place.
//
// `sum i 1` or `less i n` compiles to the operation's header followed by its two operands.
// When the header has exactly two operands, it takes a handler specialised for what each
// operand is: a number constant, a plain number variable (global or local) or a global list
// column is a single item the operation reads itself, without calling its handler; any other
// operand is run through its handler as usual. The values read, their order, the list moves
// and the bad-slot reports are those of the operand handlers.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "exec/compiler.h"
#include "exec/exec.h"
#include "exec/sequence.h"
#include "exec/value_slots.h"

namespace mokel {

// How an operand is taken. All but kOperandRun are single items read in place.
enum OperandKind : int32_t {
  kOperandConstant = 0,
  kOperandGlobal = 1,
  kOperandLocal = 2,
  kOperandGlobalList = 3,
  kOperandRun = 4,
};
inline constexpr int32_t kOperandKinds = 5;

// The kind of the operand whose first item is `item`.
int32_t operand_kind(const ExecItem& item);

// The operand under the cursor, taken as its kind says; the cursor ends just past it. A value
// read from a slot is a double; a value run through a handler keeps its extended precision.
template <int32_t K>
[[gnu::always_inline]] inline long double take_operand() {
  if constexpr (K == kOperandRun) {
    return run_number();
  } else {
    const ExecItem& it = *exec_cursor++;
    if constexpr (K == kOperandConstant) {
      return number_constant_of(it);
    } else if constexpr (K == kOperandGlobal) {
      return NumberSlots::slot(it.data);
    } else if constexpr (K == kOperandLocal) {
      return NumberSlots::slot(NumberSlots::buf().count() - it.data);
    } else {
      return NumberSlots::slot(it.data + access_list_entry(it.param));
    }
  }
}

// An operation's specialised handler with the handlers of the items that may enclose it (see
// record_fused_forms): for a number operation the assignments to a global, a local and a
// global list column; for a comparison the while loop and the if.
struct FusedSet {
  HandlerRef operation;
  HandlerRef forms[kFusedForms];
};
using FusedSets = std::array<FusedSet, kOperandKinds * kOperandKinds>;

// The sets of one operation for every pair of kinds, Make<KA, KB>() giving one.
template <template <int32_t, int32_t> class Make>
FusedSets fused_sets() {
  return []<size_t... I>(std::index_sequence<I...>) {
    return FusedSets{Make<int32_t(I / kOperandKinds), int32_t(I % kOperandKinds)>::set()...};
  }(std::make_index_sequence<kOperandKinds * kOperandKinds>{});
}

// Compiles item i as a sequence (row.handler, row.handler2); when that gives exactly two
// operands, the header takes the handler of `sets` for their kinds, and its forms are recorded.
bool compile_operand_pair(int32_t i, const CompileRow& row, CompileFn operand_fn, const FusedSets& sets);

// ---- The forms ------------------------------------------------------------------------------

// `v = (op a b)` for a number variable v: the element is located first, as the assignment
// handler does, then the operands are taken and the result, rounded to a double as every
// stored number is, goes straight into the checked slot. The cursor stands on the
// operation's header.
template <long double (*Step)(long double, long double), int32_t KA, int32_t KB, int32_t (*Locate)()>
void assign_fused_fold() {
  const int32_t element = Locate();
  ++exec_cursor;
  const long double a = take_operand<KA>();
  const long double b = take_operand<KB>();
  NumberSlots::store_rounded(element, Step(a, b));
}

// `v = (op v b)` for a plain number variable v, global or local: the variable's own read is
// the element just located (nothing runs in between), so it is read there. When b is read in
// place, nothing can move or shrink the number buffer before the store, so the element is
// checked once.
template <long double (*Step)(long double, long double), int32_t KB, int32_t (*Locate)()>
void update_fused_fold() {
  const int32_t element = Locate();
  exec_cursor += 2;  // the operation's header and the variable's read
  if constexpr (KB != kOperandRun) {
    RealBuf& buf = NumberSlots::buf();
    if (buf.valid(element)) [[likely]] {
      double* const v = buf.data() + element;
      const long double a = *v;
      const long double b = take_operand<KB>();
      *v = double(Step(a, b));
      return;
    }
  }
  const long double a = NumberSlots::slot(element);
  const long double b = take_operand<KB>();
  NumberSlots::store_rounded(element, Step(a, b));
}

// A comparison's operands are compared as doubles. `cond` is the comparison's header.
template <bool (*Rel)(double, double), int32_t KA, int32_t KB>
[[gnu::always_inline]] inline bool fused_condition(ExecItem* cond) {
  exec_cursor = cond + 1;
  const double a = double(take_operand<KA>());
  const double b = double(take_operand<KB>());
  return Rel(a, b);
}

// while and if on a fused comparison: the loop and the branch of control.cpp with the
// comparison taken in place.
template <bool (*Rel)(double, double), int32_t KA, int32_t KB>
void exec_while_fused() {
  ExecItem* const cond = exec_cursor;
  run_while(cond, [cond] { return fused_condition<Rel, KA, KB>(cond); });
}

template <bool (*Rel)(double, double), int32_t KA, int32_t KB>
void exec_if_fused() {
  const bool cond = fused_condition<Rel, KA, KB>(exec_cursor);
  run_or_skip_part(cond);   // then-part
  run_or_skip_part(!cond);  // else-part
}

// ---- The operations -------------------------------------------------------------------------

template <long double (*Step)(long double, long double), int32_t KA, int32_t KB>
long double exec_fused_fold() {
  const long double a = take_operand<KA>();
  const long double b = take_operand<KB>();
  return Step(a, b);
}

template <bool (*Rel)(double, double), int32_t KA, int32_t KB>
uint8_t exec_fused_compare() {
  const double a = double(take_operand<KA>());
  const double b = double(take_operand<KB>());
  return Rel(a, b) ? 1 : 0;
}

template <long double (*Step)(long double, long double)>
struct FoldSet {
  template <int32_t KA, int32_t KB>
  struct Make {
    static FusedSet set() {
      FusedSet s{exec_fused_fold<Step, KA, KB>,
                 {assign_fused_fold<Step, KA, KB, locate_global<NumberSlots>>,
                  assign_fused_fold<Step, KA, KB, locate_local<NumberSlots>>,
                  assign_fused_fold<Step, KA, KB, locate_global_list<NumberSlots>>, {}, {}}};
      if constexpr (KA == kOperandGlobal) s.forms[kFusedUpdateGlobal] = update_fused_fold<Step, KB, locate_global<NumberSlots>>;
      if constexpr (KA == kOperandLocal) s.forms[kFusedUpdateLocal] = update_fused_fold<Step, KB, locate_local<NumberSlots>>;
      return s;
    }
  };
};

template <bool (*Rel)(double, double)>
struct CompareSet {
  template <int32_t KA, int32_t KB>
  struct Make {
    static FusedSet set() {
      return {exec_fused_compare<Rel, KA, KB>, {exec_while_fused<Rel, KA, KB>, exec_if_fused<Rel, KA, KB>, {}, {}, {}}};
    }
  };
};

template <long double (*Step)(long double, long double)>
const FusedSets& fold_sets() {
  static const FusedSets sets = fused_sets<FoldSet<Step>::template Make>();
  return sets;
}

template <bool (*Rel)(double, double)>
const FusedSets& compare_sets() {
  static const FusedSets sets = fused_sets<CompareSet<Rel>::template Make>();
  return sets;
}

}  // namespace mokel
