// User functions: compiling calls with their frames, and the call handlers.
//
// A call compiles to
//   [call, data = body, param = result slot]
//   [create_locals: frame sequence] [push ...]...
//   [drop_locals: frame sequence]   [drop ...]...
// The pushes put the callee's locals at the ends of the value buffers and the ListTable, in the
// order of its declaration subtree (arguments evaluated in their place); the drops take exactly
// as many away, so every call leaves the buffers with the counts it found. Until compile_all's
// fix-up, data holds the body's PROGRAM index; afterwards its ExecArray index.
#include <algorithm>

#include "exec/compiler.h"
#include "exec/control.h"
#include "exec/handlers.h"
#include "exec/program_walk.h"
#include "exec/value_slots.h"
#include "image/image_format.h"

namespace mokel {

namespace {

// A frame sequence runs all of its operands even while exec_flags is set: the drops must
// always match the pushes, or an unwinding program would read its locals at wrong places.
// data = operands - 1; -1 runs nothing.
void exec_frame_sequence() {
  for (int32_t n = own_item().data; n >= 0; n--) run_command();
}

void exec_call_command() {
  const int32_t body = own_item().data;
  push_frame();  // create_locals
  ExecItem* const drop = exec_cursor;
  run_body(body);
  exec_cursor = drop;
  drop_frame();
}

// A nested function works on the frame of the function that declares it: no locals.
void exec_call_nested() {
  const int32_t body = own_item().data;
  ExecItem* const back = exec_cursor;
  run_body(body);
  exec_cursor = back;
}

void push_list() { list_table().append_copy_of(own_item().data); }
void drop_lists() { list_table().remove_last(own_item().data); }

const FrameHandlers& frame_handlers(ValueType t) {
  static const FrameHandlers sets[kValueTypeCount] = {
      frame_handlers_of<NumberSlots>(), frame_handlers_of<TextSlots>(),    frame_handlers_of<LogicSlots>(),
      frame_handlers_of<IconSlots>(),   frame_handlers_of<MapSlots>(),     frame_handlers_of<PictureSlots>(),
      frame_handlers_of<SpriteSlots>(), frame_handlers_of<SoundSlots>(),   frame_handlers_of<MusicSlots>()};
  return sets[int(t)];
}

HandlerRef typed_call_handler(ValueType t) {
  static const HandlerRef calls[kValueTypeCount] = {
      call_handler_of<NumberSlots>(), call_handler_of<TextSlots>(),   call_handler_of<LogicSlots>(),
      call_handler_of<IconSlots>(),   call_handler_of<MapSlots>(),    call_handler_of<PictureSlots>(),
      call_handler_of<SpriteSlots>(), call_handler_of<SoundSlots>(),  call_handler_of<MusicSlots>()};
  return calls[int(t)];
}

// The body of LOCAL function declaration l: a top-level PROGRAM item; -1 when l is none.
int32_t body_of(int32_t l) {
  const LoadedProgram& lp = loaded_program();
  if (!lp.local.valid(l) || lp.local.records[l].data_block != kSecProgram) return -1;
  const int32_t body = lp.local.infos[l].value_index;
  if (!lp.program.valid(body) || lp.program.infos[body].parent != -1) return -1;
  return body;
}

// The result slot of a typed call: the first item under the declaration's first oparam whose
// func code + 20000 is `code`; its local_index, or -1.
int32_t result_slot(int32_t l, int32_t code) {
  const ItemBlock& local = loaded_program().local;
  ChildWalk walk(local, l);
  int32_t oparam = -1;
  for (int32_t c = walk.next(); c >= 0; c = walk.next()) {
    if (local.records[c].func_code == kFuncOparam) {
      oparam = c;
      break;
    }
  }
  if (oparam < 0) return -1;
  const int32_t end = std::min(oparam + subtree_of(local, oparam), local.count());
  for (int32_t j = oparam; j < end; j++) {
    if (local.records[j].func_code + kParamCodeBase == code) return local.infos[j].local_index;
  }
  return -1;
}

// The argument of call item i for the callee's LOCAL item j: the first direct child of i
// that refers to j (ref_block 3) and has a value under it; -1 when none.
int32_t argument_for(int32_t i, int32_t j) {
  const ItemBlock& prog = program_block();
  ChildWalk walk(prog, i);
  for (int32_t c = walk.next(); c >= 0; c = walk.next()) {
    const ItemRecord& r = prog.records[c];
    if (r.ref_index == j && r.ref_block == kSecLocal && subtree_of(prog, c) >= 2) return c;
  }
  return -1;
}

// The locals a call pushes, per value type and (last counter) lists.
struct FramePushes {
  int32_t count[kValueTypeCount + 1] = {};
};

// create_locals: a frame sequence pushing, for every item of declaration l's subtree in
// order, its value (an argument of call item i when one is given, else a copy of its initial
// value) or its list's template entry. i = -1 looks for no arguments. Each push is counted in
// local_pending at once, so an argument compiled after it addresses the caller's locals past
// the pushes made before it.
void create_locals(int32_t i, int32_t l, FramePushes& pushed) {
  const ItemBlock& local = loaded_program().local;
  CompileState& cs = compile_state();
  const bool has_arguments = i >= 0 && program_block().records[i].has_children();
  const int32_t head = emit(exec_frame_sequence, -1);
  const int32_t end = std::min(l + subtree_of(local, l), local.count());
  for (int32_t j = l; j < end; j++) {
    const ItemRecord& r = local.records[j];
    const ItemInfo& info = local.infos[j];
    if (r.func_code == kFuncList) {
      emit(push_list, info.list_index);
      cs.local_pending[kListSlot] += 1;
      pushed.count[kListSlot] += 1;
      exec_item(head).data += 1;
      continue;
    }
    ValueType t;
    // Only the variables the loader gave a slot take one, so the slots and the frame agree.
    if (!value_type_of_code(r.func_code, t) || info.local_index < 0) continue;
    int32_t size = 1;
    if (info.list_index != -1) size = std::max(list_table().get(info.list_index).size, 1);
    const FrameHandlers& fh = frame_handlers(t);
    const int32_t arg = (has_arguments && size == 1) ? argument_for(i, j) : -1;
    if (arg < 0 || !compile_child_of(expr_type_of(t), arg, fh.push_value)) {
      if (size == 1) {
        emit(fh.push_copy, info.value_index);
      } else {
        emit(fh.push_copies, info.value_index, size);
      }
    }
    cs.local_pending[int(t)] += size;
    pushed.count[int(t)] += size;
    exec_item(head).data += 1;
  }
}

// drop_locals: a frame sequence removing what create_locals pushed, type by type, then lists.
void drop_locals(const FramePushes& pushed) {
  CompileState& cs = compile_state();
  const int32_t head = emit(exec_frame_sequence, -1);
  for (int k = 0; k <= kValueTypeCount; k++) {
    const int32_t c = pushed.count[k];
    if (c == 0) continue;
    emit(k == kListSlot ? HandlerRef(drop_lists) : frame_handlers(ValueType(k)).drop, c);
    exec_item(head).data += 1;
    cs.local_pending[k] -= c;
  }
}

}  // namespace

bool is_call_handler(AnyFn h) {
  if (h == HandlerRef(exec_call_command).fn || h == HandlerRef(exec_call_nested).fn) return true;
  for (int k = 0; k < kValueTypeCount; k++) {
    if (h == typed_call_handler(ValueType(k)).fn) return true;
  }
  return false;
}

bool compile_call(int32_t i, int32_t code) {
  const LoadedProgram& lp = loaded_program();
  int32_t l = 0;  // the main function
  if (i >= 0) {
    if (!lp.program.valid(i)) return false;
    const ItemRecord& r = lp.program.records[i];
    if (r.ref_block == kSecLocal) {
      const int32_t body = body_of(r.ref_index);
      if (body < 0 || code != kParamCodeBase + kFuncFunction) return false;
      emit(exec_call_nested, body);
      return true;
    }
    if (r.ref_block != kSecGlobal) return false;
    if (!lp.global.valid(r.ref_index) || lp.global.records[r.ref_index].data_block != kSecLocal) return false;
    l = lp.global.infos[r.ref_index].value_index;
  }
  const int32_t body = body_of(l);
  if (body < 0) return false;

  HandlerRef call = exec_call_command;
  int32_t d = -1;
  if (code != kParamCodeBase + kFuncFunction) {
    ValueType t;
    if (!value_type_of_code(code - kParamCodeBase, t)) return false;
    d = result_slot(l, code);
    if (d < 0) return false;
    call = typed_call_handler(t);
  }
  emit(call, body, d);
  FramePushes pushed;
  create_locals(i, l, pushed);
  drop_locals(pushed);
  return true;
}

bool compile_call_row(int32_t i, const CompileRow& row) { return compile_call(i, row.arg); }

namespace {

const CompileRow kCallRows[] = {
    {.code = kFuncFunction, .form = Form::Custom, .custom = compile_call_row, .arg = kParamCodeBase + kFuncFunction},
};

}  // namespace

std::span<const CompileRow> call_rows() { return kCallRows; }

}  // namespace mokel
