// The compiler framework: the dispatch through compile tables, the generic helpers every row
// is built from (child operand, parameter with default, sequence) and the whole-program pass.
#include <array>
#include <unordered_map>
#include <utility>
#include <vector>

#include "exec/compiler.h"
#include "exec/handlers.h"
#include "exec/program_walk.h"
#include "image/image_format.h"

namespace mokel {

namespace {

// Shared by the whole compile and reached through compile_state(); compile_all replaces it with a
// fresh value, so counts left by an earlier compile can't shift the addresses of local reads.
CompileState the_compile_state;
// Depth of the recursion through compile_in_table and through groups in compile_operands, counted
// together against kMaxCompileNesting. Each increment needs its matching decrement, or later items
// would be refused too early.
int32_t compile_nesting = 0;

}  // namespace

CompileState& compile_state() { return the_compile_state; }

// ---- Value types ---------------------------------------------------------------------------

namespace {

struct ValueTypeRow {
  ValueType type;
  int32_t code;
  ExprType expr;
};
// Rows must stay in ValueType order, because func_code_of and expr_type_of index by the
// enumerator. The order differs from ExprType (Map precedes Picture here, Picture precedes Map
// there), so one enum can't simply be cast to the other.
constexpr ValueTypeRow kValueTypes[kValueTypeCount] = {
    {ValueType::Number, kFuncNumber, ExprType::Number},   {ValueType::Text, kFuncText, ExprType::Text},
    {ValueType::Logic, kFuncLogic, ExprType::Logic},      {ValueType::Icon, kFuncIcon, ExprType::Icon},
    {ValueType::Map, kFuncMap, ExprType::Map},            {ValueType::Picture, kFuncPicture, ExprType::Picture},
    {ValueType::Sprite, kFuncSprite, ExprType::Sprite},   {ValueType::Sound, kFuncSound, ExprType::Sound},
    {ValueType::Music, kFuncMusic, ExprType::Music},
};

}  // namespace

// On false, out is left untouched, so the caller must test the result before using it.
bool value_type_of_code(int32_t func_code, ValueType& out) {
  for (const ValueTypeRow& r : kValueTypes) {
    if (r.code == func_code) {
      out = r.type;
      return true;
    }
  }
  return false;
}

int32_t func_code_of(ValueType t) { return kValueTypes[int(t)].code; }
ExprType expr_type_of(ValueType t) { return kValueTypes[int(t)].expr; }

// ---- Compile tables ------------------------------------------------------------------------

namespace {

// Rows of one table: the engine's own, then the added ones; a lookup index by code is built
// on first use after a change.
struct RowTable {
  std::vector<CompileRow> added;
  // Points into `added` and into the engine's static row vectors, with nullptr for codes that have
  // no row. Growing `added` can move its rows, so a change must clear `built` before the next
  // lookup.
  std::vector<const CompileRow*> by_code;
  bool built = false;
};
RowTable tables[kExprTypeCount];

std::span<const CompileRow> own_rows(ExprType t) {
  switch (t) {
    case ExprType::Command: return command_rows();
    case ExprType::Number: return number_rows();
    case ExprType::Logic: return logic_rows();
    case ExprType::Text: return text_rows();
    default: return media_rows(t);
  }
}

void index_row(RowTable& table, const CompileRow& row) {
  if (row.code < 0) return;
  // The index is as long as the highest code seen: code 39 arriving at a size of 35 grows it to
  // 40, and the new gaps read as "no row".
  if (size_t(row.code) >= table.by_code.size()) table.by_code.resize(size_t(row.code) + 1, nullptr);
  table.by_code[size_t(row.code)] = &row;
}

RowTable& built_table(ExprType t) {
  RowTable& table = tables[int(t)];
  if (!table.built) {
    table.by_code.clear();
    // The engine's rows go in first and the added ones after them in order of arrival. index_row
    // overwrites, so the last row of a code wins.
    for (const CompileRow& row : own_rows(t)) index_row(table, row);
    for (const CompileRow& row : table.added) index_row(table, row);
    table.built = true;
  }
  return table;
}

}  // namespace

// Copying a row copies only the span in `params`, so the ParamSpec array behind it must outlive
// the table. A row pointer obtained earlier from find_compile_row may dangle after this call.
void add_compile_rows(ExprType table, std::span<const CompileRow> rows) {
  RowTable& t = tables[int(table)];
  t.added.insert(t.added.end(), rows.begin(), rows.end());
  t.built = false;
}

void reset_compile_rows() {
  for (RowTable& t : tables) {
    t.added.clear();
    t.by_code.clear();
    t.built = false;
  }
}

const CompileRow* find_compile_row(ExprType table, int32_t code) {
  RowTable& t = built_table(table);
  if (code < 0 || size_t(code) >= t.by_code.size()) return nullptr;
  return t.by_code[size_t(code)];
}

namespace {

// Only numbers and logic values take their default from the spec; for the other types the
// compile_param function supplies a fixed one, and number_default and logic_default are ignored.
void compile_param_of(int32_t i, const ParamSpec& p) {
  switch (p.type) {
    case ExprType::Command: compile_param_command(i, p.code); break;
    case ExprType::Number: compile_param_number(i, p.code, p.number_default); break;
    case ExprType::Logic: compile_param_logic(i, p.code, p.logic_default); break;
    case ExprType::Text: compile_param_text(i, p.code); break;
    case ExprType::Icon: compile_param_icon(i, p.code); break;
    case ExprType::Picture: compile_param_picture(i, p.code); break;
    case ExprType::Map: compile_param_map(i, p.code); break;
    case ExprType::Sprite: compile_param_sprite(i, p.code); break;
    case ExprType::Sound: compile_param_sound(i, p.code); break;
    case ExprType::Music: compile_param_music(i, p.code); break;
  }
}

}  // namespace

bool compile_by_row(int32_t i, const CompileRow& row) {
  switch (row.form) {
    case Form::None:
      emit(row.handler);
      return true;
    case Form::Operand:
      return compile_child_of(row.operand, i, row.handler);
    case Form::OptionalOperand:
      // A failed compile_child_of has already removed `handler`, so handler2 lands at the index
      // where `handler` stood and the form always yields code.
      if (!compile_child_of(row.operand, i, row.handler)) emit(row.handler2);
      return true;
    case Form::OperandOrNumber:
      // The failed attempt took its header away again, so the header is emitted a second time, now
      // followed by the constant in the operand's place.
      if (!compile_child_number(i, row.handler)) {
        emit(row.handler);
        emit_number(row.number);
      }
      return true;
    case Form::Params:
      emit(row.handler);
      // Each parameter emits its value or its default, so the handler finds a fixed number of
      // operands behind it, in the order of row.params and not in the order of the program's
      // items.
      for (const ParamSpec& p : row.params) compile_param_of(i, p);
      return true;
    case Form::List:
      return compile_sequence(i, compile_fn_of(row.operand), row.handler, row.handler2);
    case Form::Constant:
      emit_number(row.number);
      return true;
    case Form::Custom:
      return row.custom != nullptr && row.custom(i, row);
  }
  return false;
}

namespace {

// The common entry of the eleven compile functions: index, disabled flags, table lookup.
bool compile_in_table(ExprType table, int32_t i) {
  const ItemBlock& prog = program_block();
  if (!prog.valid(i)) return false;
  const ItemRecord& r = prog.records[i];
  if (r.disabled()) return false;
  const CompileRow* row = find_compile_row(table, r.func_code);
  if (row == nullptr) return false;
  // At the limit the item counts as one that does not compile, and its parent picks the
  // substitute. The test comes before the increment, so none of the early returns has to undo the
  // count.
  if (compile_nesting >= kMaxCompileNesting) return false;
  ++compile_nesting;
  const int32_t start = exec_array.count;
  const bool ok = compile_by_row(i, *row);
  if (!ok) truncate(start);  // a row that fails leaves the array as it found it
  --compile_nesting;
  return ok;
}

}  // namespace

bool compile_command(int32_t i) { return compile_in_table(ExprType::Command, i); }
bool compile_number(int32_t i) { return compile_in_table(ExprType::Number, i); }
bool compile_logic(int32_t i) { return compile_in_table(ExprType::Logic, i); }
bool compile_text(int32_t i) { return compile_in_table(ExprType::Text, i); }
bool compile_icon(int32_t i) { return compile_in_table(ExprType::Icon, i); }
bool compile_picture(int32_t i) { return compile_in_table(ExprType::Picture, i); }
bool compile_map(int32_t i) { return compile_in_table(ExprType::Map, i); }
bool compile_sprite(int32_t i) { return compile_in_table(ExprType::Sprite, i); }
bool compile_sound(int32_t i) { return compile_in_table(ExprType::Sound, i); }
bool compile_music(int32_t i) { return compile_in_table(ExprType::Music, i); }

CompileFn compile_fn_of(ExprType t) {
  // Indexed by ExprType, so the order must follow that enum; a swapped pair would compile operands
  // as the wrong type.
  static constexpr CompileFn fns[kExprTypeCount] = {compile_command, compile_number, compile_logic,
                                                    compile_text,    compile_icon,   compile_picture,
                                                    compile_map,     compile_sprite, compile_sound,
                                                    compile_music};
  return fns[int(t)];
}

// ---- Child operand -------------------------------------------------------------------------

bool compile_child(int32_t i, CompileFn fn, HandlerRef handler, int32_t data, int32_t param) {
  const int32_t h = emit(handler, data, param);
  // Items are stored flat with a parent directly before its first child, hence i + 1. Without the
  // has_descendants test, i + 1 could be an unrelated item that follows a childless one.
  if (has_descendants(program_block(), i) && fn(i + 1)) return true;
  truncate(h);
  return false;
}

bool compile_child_of(ExprType t, int32_t i, HandlerRef handler, int32_t data, int32_t param) {
  return compile_child(i, compile_fn_of(t), handler, data, param);
}

bool compile_child_number(int32_t i, HandlerRef handler, int32_t data, int32_t param) {
  return compile_child(i, compile_number, handler, data, param);
}

// ---- Parameters ----------------------------------------------------------------------------

namespace {

// Compiles the first matching parameter's value with fn; false when none compiles.
bool compile_found_param(int32_t i, int32_t code, CompileFn fn) {
  const ItemBlock& prog = program_block();
  ChildWalk walk(prog, i);
  for (int32_t c = walk.next(); c >= 0; c = walk.next()) {
    // `code` already includes kParamCodeBase: with a base of 20000, a child with func code 43
    // answers to 20043.
    if (prog.records[c].func_code + kParamCodeBase != code) continue;
    if (!has_descendants(prog, c)) continue;
    // A match whose value fails doesn't end the search. It leaves no items behind, so a later
    // child with the same code can still supply the value at the same index.
    if (fn(c + 1)) return true;
  }
  return false;
}

}  // namespace

void compile_param_number(int32_t i, int32_t code, double default_value) {
  if (!compile_found_param(i, code, compile_number)) emit_number(default_value);
}
void compile_param_logic(int32_t i, int32_t code, bool default_value) {
  if (!compile_found_param(i, code, compile_logic)) emit(default_value ? exec_logic_true : exec_logic_false);
}
void compile_param_text(int32_t i, int32_t code) {
  if (!compile_found_param(i, code, compile_text)) emit(exec_text_empty);
}
void compile_param_icon(int32_t i, int32_t code) {
  if (!compile_found_param(i, code, compile_icon)) emit(exec_icon_empty);
}
void compile_param_picture(int32_t i, int32_t code) {
  if (!compile_found_param(i, code, compile_picture)) emit(exec_picture_empty);
}
void compile_param_map(int32_t i, int32_t code) {
  if (!compile_found_param(i, code, compile_map)) emit_scene_map();
}
void compile_param_sprite(int32_t i, int32_t code) {
  if (!compile_found_param(i, code, compile_sprite)) emit(exec_sprite_empty);
}
void compile_param_sound(int32_t i, int32_t code) {
  if (!compile_found_param(i, code, compile_sound)) emit(exec_sound_empty);
}
void compile_param_music(int32_t i, int32_t code) {
  if (!compile_found_param(i, code, compile_music)) emit(exec_music_empty);
}

namespace {

bool compile_command_sequence(int32_t i) {
  return compile_sequence(i, compile_command, exec_sequence, exec_sequence_one);
}

}  // namespace

void compile_param_command(int32_t i, int32_t code) {
  const int32_t start = exec_array.count;
  const ItemBlock& prog = program_block();
  bool done = false;
  ChildWalk walk(prog, i);
  for (int32_t c = walk.next(); c >= 0 && !done; c = walk.next()) {
    if (prog.records[c].func_code + kParamCodeBase != code) continue;
    if (!has_descendants(prog, c)) continue;
    done = compile_command_sequence(c);
  }
  // Guarantees that an item exists at `start`, which the jump below is written to.
  if (!done) emit(exec_noop);
  // With start 10 and five items emitted, count is 15 and the jump is 5, so a handler standing at
  // 10 that adds it reaches 15, the first item after the parameter.
  exec_item(start).jump = exec_array.count - start;
}

// ---- Sequences -----------------------------------------------------------------------------

namespace {

struct SequenceBuild {
  CompileFn fn;
  // Kept until the end because the jumps are distances to the end of the sequence, which is
  // unknown while operands are still being compiled.
  std::vector<int32_t> starts;  // first item of every operand compiled
};

// Compiles the children of item i as operands; a group with children stands for its children.
void compile_operands(int32_t i, SequenceBuild& seq) {
  const ItemBlock& prog = program_block();
  ChildWalk walk(prog, i);
  for (int32_t c = walk.next(); c >= 0; c = walk.next()) {
    const ItemRecord& r = prog.records[c];
    // A group without children doesn't enter this branch and goes to seq.fn like an ordinary item.
    if (r.func_code == kFuncGroup && r.has_children()) {
      // A disabled group hides everything inside it, like any disabled item.
      if (!r.disabled() && compile_nesting < kMaxCompileNesting) {
        ++compile_nesting;
        compile_operands(c, seq);
        --compile_nesting;
      }
      continue;
    }
    // Taken before the call, since the operand's first item will land here. If fn fails, nothing
    // stays behind and the next operand starts at the same index.
    const int32_t s = exec_array.count;
    if (seq.fn(c)) seq.starts.push_back(s);
  }
}

}  // namespace

bool compile_sequence(int32_t i, CompileFn fn, HandlerRef many_handler, HandlerRef one_handler,
                      std::vector<int32_t>* starts) {
  // The header must precede its operands, but their number isn't known yet; the -1 is overwritten
  // once they are compiled.
  const int32_t h = emit(many_handler, -1);
  SequenceBuild seq{fn, {}};
  compile_operands(i, seq);
  if (seq.starts.empty()) {
    truncate(h);
    return false;
  }
  ExecItem& header = exec_item(h);
  // Holds how many operands follow the first: three give 2, matching handlers such as exec_sum
  // that read one operand and then loop `data` times. A single one gives 0 and switches to
  // one_handler.
  header.data = int32_t(seq.starts.size()) - 1;
  if (header.data == 0) header.handler = one_handler.fn;
  // Every operand's first item can reach the end of the whole sequence, so a handler that
  // stops early steps over what is left.
  const int32_t end = exec_array.count;
  // With operands starting at 11, 14 and 15 and an end of 18, the jumps are 7, 4 and 3. This
  // overwrites the jump of an operand's first item, so a row can't keep a value of its own there
  // when its item may be an operand.
  for (int32_t s : seq.starts) exec_item(s).jump = end - s;
  if (starts != nullptr) *starts = std::move(seq.starts);
  return true;
}

// ---- Fused forms ---------------------------------------------------------------------------

namespace {

// Keyed by the operation's handler; recorded once per handler, looked up for every enclosing
// item compiled.
std::unordered_map<AnyFn, std::array<HandlerRef, kFusedForms>>& fused_forms() {
  // Created on first use, so recording doesn't depend on the initialisation order of globals in
  // other source files.
  static std::unordered_map<AnyFn, std::array<HandlerRef, kFusedForms>> forms;
  return forms;
}

}  // namespace

void record_fused_forms(HandlerRef operation, const HandlerRef (&forms)[kFusedForms]) {
  // try_emplace keeps the first recording for a handler; a later one with different forms has no
  // effect.
  fused_forms().try_emplace(operation.fn, std::to_array(forms));
}

HandlerRef fused_form_of(int32_t i, int form) {
  // An index or form out of range gives the null HandlerRef, the same answer as an operation
  // without recorded forms, so callers have one case to test.
  if (i < 0 || i >= exec_array.count || form < 0 || form >= kFusedForms) return {};
  const auto& forms = fused_forms();
  const auto f = forms.find(exec_item(i).handler);
  return f == forms.end() ? HandlerRef{} : f->second[form];
}

// ---- The whole program ---------------------------------------------------------------------

void compile_all() {
  value_store();  // the handlers reach it without testing for it
  exec_array.clear();
  the_compile_state = CompileState{};
  compile_nesting = 0;
  LoadedProgram& lp = loaded_program();
  ItemBlock& prog = lp.program;
  // Steps over whole subtrees, so b stops only at top-level items: a body at 0 with a subtree of 7
  // items is followed by the one at 7.
  for (int32_t b = 0; b < prog.count(); b += subtree_of(prog, b)) {
    // Must be set before the body is compiled, while count is still the index of its first item.
    prog.infos[b].exec_index = exec_array.count;
    // A body that yields no code still gets one item; otherwise its exec_index would be that of
    // whatever is emitted next.
    if (!compile_command_sequence(b)) emit(exec_noop);
  }
  main_start = exec_array.count;
  // Compiled before the pass below, so that the main call's body index is translated too.
  if (!compile_call(-1, kParamCodeBase + kFuncFunction)) main_start = 0;

  // The call items named their callee's body by its PROGRAM index; now every body has code.
  for (int32_t k = 0; k < exec_array.count; k++) {
    ExecItem& item = exec_array.items[k];
    if (!is_call_handler(item.handler)) continue;
    const int32_t body = item.data;
    // A separate pass is needed because a call can name a body that comes later in the program. It
    // may run only once per compile, since afterwards `data` is an ExecArray index and would be
    // misread as a PROGRAM index. A body index that is invalid or has no code becomes 0.
    item.data = prog.valid(body) && prog.infos[body].exec_index >= 0 ? prog.infos[body].exec_index : 0;
  }
}

}  // namespace mokel
