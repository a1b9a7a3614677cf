// Handlers and compile rows of the logic functions: comparisons of numbers and texts, the
// logical operators and the constants.
//
// The comparisons and logic_and / logic_or are chains: adjacent operands are taken pair by
// pair, and as soon as the result is known the code of the operands left is stepped over
// without running it, through the jump that the first item of every operand of a sequence
// holds (the distance to the end of the sequence). A skipped operand has no effect at all.
#include "exec/compiler.h"
#include "functions/function_rows.h"
#include "exec/operand_pair.h"
#include "text/text.h"
#include "values/value_store.h"

namespace mokel {
namespace {

// Steps over the operands not yet run, when there are any.
inline void skip_rest(int32_t operands_left) {
  if (operands_left > 0) exec_cursor += exec_cursor->jump;
}

// ---- Numbers -------------------------------------------------------------------------------
// Operands are compared as doubles, exactly. Not-a-number follows the IEEE rules: it is
// unequal to everything, and every ordering with it fails.

template <bool (*Rel)(double, double)>
uint8_t exec_number_chain() {
  int32_t n = own_item().data;
  double a = double(run_number());
  while (n > 0) {
    const double b = double(run_number());
    --n;
    if (!Rel(a, b)) {
      skip_rest(n);
      return 0;
    }
    a = b;
  }
  return 1;
}

// One operand is compared with 0.
template <bool (*Rel)(double, double)>
uint8_t exec_number_with_zero() {
  return Rel(double(run_number()), 0.0) ? 1 : 0;
}

bool eq(double a, double b) { return a == b; }
bool ne(double a, double b) { return a != b; }
bool ge(double a, double b) { return a >= b; }
bool le(double a, double b) { return a <= b; }
bool gt(double a, double b) { return a > b; }
bool lt(double a, double b) { return a < b; }

// ---- Texts ---------------------------------------------------------------------------------

template <bool (*Rel)(const Text&, const Text&)>
uint8_t exec_text_chain() {
  int32_t n = own_item().data;
  Text a;
  run_value(a);
  while (n > 0) {
    Text b;
    run_value(b);
    --n;
    if (!Rel(a, b)) {
      skip_rest(n);
      return 0;
    }
    a = std::move(b);
  }
  return 1;
}

bool text_eq(const Text& a, const Text& b) { return a == b; }
// After b in the collation of the user's locale.
bool text_after(const Text& a, const Text& b) { return !a.less_or_equal(b); }

uint8_t exec_text_is_empty() {
  Text t;
  run_value(t);
  return t.empty() ? 1 : 0;
}
uint8_t exec_text_not_empty() {
  Text t;
  run_value(t);
  return t.empty() ? 0 : 1;
}

// ---- Icons ---------------------------------------------------------------------------------
// Two icons are equal when they are the same value (they share one record), not when their
// pixels happen to agree.

uint8_t exec_icon_chain() {
  int32_t n = own_item().data;
  Icon a;
  run_value(a);
  while (n > 0) {
    Icon b;
    run_value(b);
    --n;
    if (!a.same_record(b)) {
      skip_rest(n);
      return 0;
    }
    a = std::move(b);
  }
  return 1;
}

// One operand: the same value as the first icon of the program.
uint8_t exec_icon_is_first() {
  Icon a;
  run_value(a);
  return a.same_record(icon_buf().get(0)) ? 1 : 0;
}

// ---- Logical operators ---------------------------------------------------------------------

// logic_and stops at the first false operand, logic_or at the first true one.
template <uint8_t kDecisive>
uint8_t exec_logic_chain() {
  int32_t n = own_item().data;
  for (;;) {
    const uint8_t v = run_logic() ? 1 : 0;
    if (v == kDecisive) {
      skip_rest(n);
      return kDecisive;
    }
    if (n-- == 0) return v;
  }
}

// Every operand runs; true for an odd number of true ones.
uint8_t exec_logic_xor() {
  int32_t n = own_item().data;
  uint8_t v = 0;
  do {
    v ^= run_logic() ? 1 : 0;
  } while (n-- > 0);
  return v;
}

uint8_t exec_logic_operand() { return run_logic(); }
uint8_t exec_true() { return 1; }
uint8_t exec_false() { return 0; }
uint8_t exec_logic_not() { return run_logic() ? 0 : 1; }

// Two operands are taken by a handler specialised for their kinds.
template <bool (*Rel)(double, double)>
bool compile_fused_compare(int32_t i, const CompileRow& row) {
  return compile_operand_pair(i, row, compile_number, compare_sets<Rel>());
}

// A comparison row whose two-operand form may be fused.
template <bool (*Rel)(double, double)>
CompileRow fusable_compare(int32_t code) {
  CompileRow r;
  r.code = code;
  r.form = Form::Custom;
  r.operand = ExprType::Number;
  r.handler = exec_number_chain<Rel>;
  r.handler2 = exec_number_with_zero<Rel>;
  r.custom = compile_fused_compare<Rel>;
  return r;
}

CompileRow list(int32_t code, ExprType operand, HandlerRef many, HandlerRef one) {
  CompileRow r;
  r.code = code;
  r.form = Form::List;
  r.operand = operand;
  r.handler = many;
  r.handler2 = one;
  return r;
}

const std::vector<CompileRow>& rows() {
  using E = ExprType;
  static const std::vector<CompileRow> kRows = [] {
    std::vector<CompileRow> r = {
        fusable_compare<eq>(29),
        fusable_compare<ne>(30),
        fusable_compare<ge>(31),
        fusable_compare<le>(32),
        fusable_compare<gt>(33),
        fusable_compare<lt>(34),
        list(239, E::Text, exec_text_chain<text_eq>, exec_text_is_empty),
        list(288, E::Text, exec_text_chain<text_after>, exec_text_not_empty),
        list(240, E::Icon, exec_icon_chain, exec_icon_is_first),
        list(35, E::Logic, exec_logic_chain<0>, exec_logic_operand),
        list(36, E::Logic, exec_logic_chain<1>, exec_logic_operand),
        list(37, E::Logic, exec_logic_xor, exec_logic_operand),
    };
    CompileRow n;
    n.code = 38;
    n.form = Form::Operand;
    n.operand = E::Logic;
    n.handler = exec_logic_not;
    r.push_back(n);
    CompileRow t;
    t.code = 65;
    t.handler = exec_true;
    r.push_back(t);
    CompileRow f;
    f.code = 66;
    f.handler = exec_false;
    r.push_back(f);
    return r;
  }();
  return kRows;
}

}  // namespace

std::span<const CompileRow> logic_function_rows() { return rows(); }

}  // namespace mokel
