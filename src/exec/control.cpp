// Control structures: command sequences, if, while, repeat, break, return and case.
//
// Layouts (each part's first item carries the distance the handler needs to step over it):
//   if:     [if] [condition] [then-part, jump = its length] [else-part, jump = its length]
//   while:  [while] [condition] [body, jump = its length]
//   repeat: [repeat] [count] [body, jump = its length]
//   case:   [case, data = keys] [selector] [key]... [default] [branch]...
//           key's first item: jump = distance to the first item of its branch;
//           the default's and each branch's first item: jump = distance to the end of the case.
#include <cmath>
#include <vector>

#include "exec/compiler.h"
#include "exec/control.h"
#include "exec/handlers.h"
#include "exec/program_walk.h"
#include "image/image_format.h"
#include "text/number_text.h"

namespace mokel {

// ---- Sequences -----------------------------------------------------------------------------

void exec_sequence() { run_sequence_commands(own_item().data); }

void exec_sequence_one() { run_sequence_commands(0); }

void exec_noop() {}

// ---- if, while, repeat, break, return ------------------------------------------------------

namespace {

void exec_if() {
  const bool cond = run_logic() != 0;
  run_or_skip_part(cond);   // then-part
  run_or_skip_part(!cond);  // else-part
}

void exec_while() {
  run_while(exec_cursor, [] { return run_logic() != 0; });
}

void exec_repeat() {
  const uint32_t passes = repeat_passes(run_number());
  ExecItem* const body = exec_cursor;
  for (uint32_t k = 0; k < passes; k++) {
    exec_cursor = body;
    run_part();
    if (exec_flags != 0) {
      exec_flags &= ~kExecBreak;
      return;
    }
    loop_message_check();
  }
  exec_cursor = body + body->jump;
}

void exec_break() { exec_flags |= kExecBreak; }
void exec_return() { exec_flags |= kExecReturn; }

// An if or while whose condition is a fused comparison takes the combined handler.
void fuse_condition(int32_t head, int form) {
  const HandlerRef both = fused_form_of(head + 1, form);
  if (both) exec_item(head).handler = both.fn;
}

bool compile_if(int32_t i, const CompileRow&) {
  const int32_t head = emit(exec_if);
  compile_param_logic(i, 20003, true);
  fuse_condition(head, kFusedIf);
  compile_param_command(i, 20004);
  compile_param_command(i, 20005);
  return true;
}

bool compile_while(int32_t i, const CompileRow&) {
  const int32_t head = emit(exec_while);
  compile_param_logic(i, 20007, false);
  fuse_condition(head, kFusedWhile);
  compile_param_command(i, 20008);
  return true;
}

bool compile_repeat(int32_t i, const CompileRow&) {
  emit(exec_repeat);
  compile_param_number(i, 20248, 0);
  compile_param_command(i, 20008);
  return true;
}

bool compile_case_row(int32_t i, const CompileRow&) { return compile_case(i); }

}  // namespace

uint32_t repeat_passes(long double count) {
  const int32_t n = nearest_int(double(count));
  // The magnitude as unsigned: the count -2147483648 (also what nearest_int gives for values
  // it cannot represent) has no positive int32.
  return n < 0 ? 0u - uint32_t(n) : uint32_t(n);
}

// ---- case ----------------------------------------------------------------------------------

namespace {

// Runs the matching branch (or the default part under the cursor) and leaves the cursor at
// the end of the case. `keys` keys follow the selector; equal(k) evaluates one key.
template <class Equal>
inline void run_case(int32_t keys, Equal equal) {
  ExecItem* target = nullptr;
  for (; keys > 0; keys--) {
    ExecItem* key = exec_cursor;
    if (equal()) {
      target = key + key->jump;
      break;
    }
  }
  if (target == nullptr) target = exec_cursor;
  run_command_at(target);
  exec_cursor = target + target->jump;
}

void exec_case_number() {
  const int32_t keys = own_item().data;
  const double selector = double(run_number());
  run_case(keys, [selector] { return double(run_number()) == selector; });
}

void exec_case_logic() {
  const int32_t keys = own_item().data;
  const uint8_t selector = run_logic();
  run_case(keys, [selector] { return run_logic() == selector; });
}

void exec_case_text() {
  const int32_t keys = own_item().data;
  Text selector;
  run_value(selector);
  Text key;
  run_case(keys, [&] {
    run_value(key);
    return key == selector;
  });
}

}  // namespace

HandlerRef case_handler_of(ExprType t) {
  switch (t) {
    case ExprType::Number: return exec_case_number;
    case ExprType::Logic: return exec_case_logic;
    case ExprType::Text: return exec_case_text;
    default: return media_case_handler(t);
  }
}

namespace {

// The selector types tried, in this order; the first that compiles fixes the case's type.
constexpr ExprType kSelectorOrder[] = {ExprType::Number, ExprType::Logic,   ExprType::Icon,
                                       ExprType::Map,    ExprType::Sprite,  ExprType::Music,
                                       ExprType::Picture, ExprType::Sound,  ExprType::Text};

constexpr int32_t kFuncCaseValue = 12;
constexpr int32_t kFuncCaseBranch = 13;
constexpr int32_t kFuncCaseKey = 14;
constexpr int32_t kParamCaseElse = 20015;

bool compile_selector(int32_t i, int32_t header, ExprType& type) {
  const ItemBlock& prog = program_block();
  ChildWalk walk(prog, i);
  for (int32_t c = walk.next(); c >= 0; c = walk.next()) {
    if (prog.records[c].func_code != kFuncCaseValue || !has_descendants(prog, c)) continue;
    for (ExprType t : kSelectorOrder) {
      if (compile_fn_of(t)(c + 1)) {
        type = t;
        exec_item(header).handler = case_handler_of(t).fn;
        return true;
      }
    }
  }
  return false;
}

// The case_branch children that take part (those with children), in tree order.
std::vector<int32_t> case_branches(int32_t i) {
  std::vector<int32_t> branches;
  const ItemBlock& prog = program_block();
  ChildWalk walk(prog, i);
  for (int32_t c = walk.next(); c >= 0; c = walk.next()) {
    if (prog.records[c].func_code == kFuncCaseBranch && prog.records[c].has_children()) branches.push_back(c);
  }
  return branches;
}

}  // namespace

bool compile_case(int32_t i) {
  const ItemBlock& prog = program_block();
  if (!prog.valid(i) || prog.records[i].disabled()) return false;
  const int32_t header = emit(exec_case_number, 0);
  ExprType type = ExprType::Number;
  if (!compile_selector(i, header, type)) {
    truncate(header);
    return false;
  }
  const CompileFn key_fn = compile_fn_of(type);
  const std::vector<int32_t> branches = case_branches(i);

  struct Key {
    int32_t item;    // first item of the key's code
    size_t branch;   // position in `branches`
  };
  std::vector<Key> keys;
  for (size_t b = 0; b < branches.size(); b++) {
    ChildWalk walk(prog, branches[b]);
    for (int32_t c = walk.next(); c >= 0; c = walk.next()) {
      if (prog.records[c].func_code != kFuncCaseKey || !has_descendants(prog, c)) continue;
      const int32_t s = exec_array.count;
      if (key_fn(c + 1)) keys.push_back({s, b});
    }
  }
  exec_item(header).data = int32_t(keys.size());

  std::vector<int32_t> part_starts;  // the default, then every branch
  part_starts.push_back(exec_array.count);
  compile_param_command(i, kParamCaseElse);
  for (size_t b = 0; b < branches.size(); b++) {
    const int32_t s = exec_array.count;
    // The branch's case_key children are no commands, so the sequence leaves them out.
    if (!compile_sequence(branches[b], compile_command, exec_sequence, exec_sequence_one)) emit(exec_noop);
    part_starts.push_back(s);
    for (const Key& k : keys) {
      if (k.branch == b) exec_item(k.item).jump = s - k.item;
    }
  }
  const int32_t end = exec_array.count;
  for (int32_t s : part_starts) exec_item(s).jump = end - s;
  return true;
}

// ---- Rows ----------------------------------------------------------------------------------

const CompileRow kControlRows[] = {
    {.code = 2, .form = Form::Custom, .custom = compile_if},
    {.code = 6, .form = Form::Custom, .custom = compile_while},
    {.code = 9, .form = Form::None, .handler = exec_break},
    {.code = 11, .form = Form::Custom, .custom = compile_case_row},
    {.code = 73, .form = Form::None, .handler = exec_return},
    {.code = 247, .form = Form::Custom, .custom = compile_repeat},
};

std::span<const CompileRow> control_rows() { return kControlRows; }

}  // namespace mokel
