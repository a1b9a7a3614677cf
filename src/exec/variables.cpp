// Variables: reading and assigning them (global, local and list columns), the list_index and
// list_step commands, list_size, list_index and list_step read as numbers, the sprite property commands and the empty values used as defaults.
//
// A reference is a PROGRAM item with ref_block 2 (GLOBAL) or 3 (LOCAL) naming the declaration
// item. Where its value lives is computed at run time from the buffers' current counts, so a
// local is found as "s-th element from the end" and recursion needs no frame pointer.
#include <array>

#include "base/runtime_error.h"
#include "exec/compiler.h"
#include "exec/control.h"
#include "exec/handlers.h"
#include "exec/operand_pair.h"
#include "exec/program_walk.h"
#include "exec/value_slots.h"
#include "image/image_format.h"
#include "text/number_text.h"

namespace mokel {

// ---- List access ---------------------------------------------------------------------------

int32_t access_bad_list_entry(int32_t list) {
  list_table().at(list);  // reports the bad entry
  return 0;
}

void number_store_lost(int32_t i) { real_buf().at(i); }

// ---- Handler sets per type -----------------------------------------------------------------

namespace {

// The global map handler rebuilds the scene when it stores into MapBuf[0], the scene map.
void assign_map_global() {
  const int32_t element = own_item().data;
  MapSlots::store(element, MapSlots::evaluate());
  if (element == 0) assign_hooks().scene_map_assigned();
}

VariableHandlers make_variable_handlers(ValueType t) {
  switch (t) {
    case ValueType::Number: return variable_handlers_of<NumberSlots>();
    case ValueType::Text: return variable_handlers_of<TextSlots>();
    case ValueType::Logic: return variable_handlers_of<LogicSlots>();
    case ValueType::Icon: return variable_handlers_of<IconSlots>();
    case ValueType::Map: {
      VariableHandlers h = variable_handlers_of<MapSlots>();
      h.assign[0] = assign_map_global;
      return h;
    }
    case ValueType::Picture: return variable_handlers_of<PictureSlots>();
    case ValueType::Sprite: return variable_handlers_of<SpriteSlots>();
    case ValueType::Sound: return variable_handlers_of<SoundSlots>();
    case ValueType::Music: return variable_handlers_of<MusicSlots>();
  }
  return {};
}

int32_t buffer_count(ValueType t) {
  switch (t) {
    case ValueType::Number: return real_buf().count();
    case ValueType::Text: return text_buf().count();
    case ValueType::Logic: return logic_buf().count();
    case ValueType::Icon: return icon_buf().count();
    case ValueType::Map: return map_buf().count();
    case ValueType::Picture: return picture_buf().count();
    case ValueType::Sprite: return sprite_buf().count();
    case ValueType::Sound: return sound_buf().count();
    case ValueType::Music: return music_buf().count();
  }
  return 0;
}

}  // namespace

const VariableHandlers& variable_handlers(ValueType t) {
  static const VariableHandlers sets[kValueTypeCount] = {
      make_variable_handlers(ValueType::Number), make_variable_handlers(ValueType::Text),
      make_variable_handlers(ValueType::Logic),  make_variable_handlers(ValueType::Icon),
      make_variable_handlers(ValueType::Map),    make_variable_handlers(ValueType::Picture),
      make_variable_handlers(ValueType::Sprite), make_variable_handlers(ValueType::Sound),
      make_variable_handlers(ValueType::Music)};
  return sets[int(t)];
}

// ---- Compiling references ------------------------------------------------------------------

// The declaration an item refers to (GLOBAL or LOCAL), or nullptr; `global` tells which.
static const ItemInfo* declaration_of(const ItemRecord& r, bool& global) {
  global = r.ref_block == kSecGlobal;
  if (!global && r.ref_block != kSecLocal) return nullptr;
  const LoadedProgram& lp = loaded_program();
  const ItemBlock& decls = global ? lp.global : lp.local;
  return decls.valid(r.ref_index) ? &decls.infos[r.ref_index] : nullptr;
}

bool resolve_variable(int32_t i, ValueType t, bool in_arguments, VariableRef& out) {
  const ItemBlock& prog = program_block();
  if (!prog.valid(i)) return false;
  const ItemRecord& r = prog.records[i];
  bool global = false;
  const ItemInfo* declared = declaration_of(r, global);
  if (declared == nullptr) return false;
  const ItemInfo& d = *declared;
  if (uint32_t(d.value_index) >= uint32_t(buffer_count(t))) return false;
  if (global) {
    out.variant = d.list_index < 0 ? kGlobal : kGlobalList;
    out.data = d.value_index;
    out.param = d.list_index < 0 ? -1 : d.list_index;
    return true;
  }
  const CompileState& cs = compile_state();
  if (d.local_index < 0) return false;
  out.data = d.local_index + (in_arguments ? cs.local_pending[int(t)] : 0);
  if (d.list_index < 0) {
    out.variant = kLocal;
    out.param = -1;
    return true;
  }
  if (d.local_list_index < 0) return false;
  out.variant = kLocalList;
  out.param = d.local_list_index + (in_arguments ? cs.local_pending[kListSlot] : 0);
  return true;
}

bool compile_variable_read(int32_t i, const CompileRow& row) {
  const ValueType t = ValueType(row.arg);
  VariableRef ref;
  if (!resolve_variable(i, t, true, ref)) return false;
  emit(variable_handlers(t).read[ref.variant], ref.data, ref.param);
  return true;
}

// ---- A text joined onto itself ------------------------------------------------------------

namespace {

constexpr int32_t kFuncTextJoin = 285;

// `t = (text_join t p1 .. pn)` for a plain text variable t: the join's first operand is the
// variable's own read, so the general path shares t's block between the variable and the
// join's result and must copy all of t on every pass. This handler evaluates the join itself:
// t is read where its read item stands (same report for a bad slot), the other parts are
// joined on their own in order, and only then, when nothing else can run any more, the
// variable lets go of its block if it still holds the result's, so the parts are appended in
// place when nobody else holds it. The stored text is the same as the general path's.
// The cursor stands on the join header {data = operands - 1}, then t's read, then the parts.
template <int32_t (*Locate)()>
void assign_text_join_self() {
  const int32_t element = Locate();
  const int32_t parts = exec_cursor->data;
  exec_cursor += 2;
  Text result;
  TextSlots::read(element, result);
  // A few parts are kept as they are (shared, not copied) and appended one by one; more are
  // joined into one tail first.
  constexpr int32_t kKeptParts = 4;
  Text kept[kKeptParts];
  Text tail;
  if (parts <= kKeptParts) {
    for (int32_t k = 0; k < parts; ++k) run_value(kept[k]);
  } else {
    Text part;
    for (int32_t n = parts; n > 0; --n) {
      run_value(part);
      tail.append(part);
    }
  }
  TextBuf& texts = text_buf();
  if (!result.empty() && element >= 0 && element < texts.count()) {
    Text& held = texts.get(element);
    if (held.shares_block_with(result)) held.clear();  // a further holder still makes append copy
  }
  if (parts <= kKeptParts) {
    for (int32_t k = 0; k < parts; ++k) result.append(kept[k]);
  } else {
    result.append(tail);
  }
  TextSlots::store(element, std::move(result));
}

// Replaces the assignment just compiled at `head` by assign_text_join_self when its value is
// a join of two or more operands whose first is a read of the same variable.
void fuse_text_join_self(int32_t head, const VariableRef& ref) {
  if (ref.variant != kGlobal && ref.variant != kLocal) return;
  const CompileRow* join = find_compile_row(ExprType::Text, kFuncTextJoin);
  if (join == nullptr || exec_array.count < head + 3) return;
  const ExecItem& header = exec_item(head + 1);
  const ExecItem& first = exec_item(head + 2);
  if (header.handler != join->handler.fn || header.data < 1) return;
  if (first.handler != variable_handlers(ValueType::Text).read[ref.variant].fn || first.data != ref.data) return;
  exec_item(head).handler = ref.variant == kGlobal ? HandlerRef(assign_text_join_self<locate_global<TextSlots>>).fn
                                                   : HandlerRef(assign_text_join_self<locate_local<TextSlots>>).fn;
}

// `v = x` for a number variable v and an x read in place (a constant, a plain variable or a
// global list column): the element is located first, as the assignment handler does.
template <int32_t K, int32_t (*Locate)()>
void assign_number_operand() {
  const int32_t element = Locate();
  NumberSlots::store_rounded(element, take_operand<K>());
}

template <int32_t (*Locate)()>
constexpr std::array<HandlerRef, kOperandRun> number_operand_assigns() {
  return {assign_number_operand<kOperandConstant, Locate>, assign_number_operand<kOperandGlobal, Locate>,
          assign_number_operand<kOperandLocal, Locate>, assign_number_operand<kOperandGlobalList, Locate>};
}

// Replaces the number assignment just compiled at `head` by one handler doing its value's
// work too: a specialised two-operand operation, or a single operand read in place.
void fuse_number_assign(int32_t head, const VariableRef& ref) {
  static const std::array<HandlerRef, kOperandRun> operand_assigns[kFusedForms] = {
      number_operand_assigns<locate_global<NumberSlots>>(), number_operand_assigns<locate_local<NumberSlots>>(),
      number_operand_assigns<locate_global_list<NumberSlots>>()};
  int form;
  switch (ref.variant) {
    case kGlobal: form = kFusedAssignGlobal; break;
    case kLocal: form = kFusedAssignLocal; break;
    case kGlobalList: form = kFusedAssignGlobalList; break;
    default: return;
  }
  if (form != kFusedAssignGlobalList && exec_array.count > head + 2) {
    // The operation's first operand is a read of the variable assigned.
    const ExecItem& first = exec_item(head + 2);
    const int update = form == kFusedAssignGlobal ? kFusedUpdateGlobal : kFusedUpdateLocal;
    if (first.handler == variable_handlers(ValueType::Number).read[ref.variant].fn && first.data == ref.data) {
      if (const HandlerRef both = fused_form_of(head + 1, update)) {
        exec_item(head).handler = both.fn;
        return;
      }
    }
  }
  if (const HandlerRef both = fused_form_of(head + 1, form)) {
    exec_item(head).handler = both.fn;
    return;
  }
  if (exec_array.count != head + 2) return;
  const int32_t kind = operand_kind(exec_item(head + 1));
  if (kind != kOperandRun) exec_item(head).handler = operand_assigns[form][kind].fn;
}

}  // namespace

bool compile_variable_assign(int32_t i, const CompileRow& row) {
  const ValueType t = ValueType(row.arg);
  VariableRef ref;
  if (!resolve_variable(i, t, false, ref)) return false;
  const int32_t head = exec_array.count;
  if (!compile_child_of(expr_type_of(t), i, variable_handlers(t).assign[ref.variant], ref.data, ref.param)) {
    return false;
  }
  if (t == ValueType::Text) fuse_text_join_self(head, ref);
  if (t == ValueType::Number) fuse_number_assign(head, ref);
  return true;
}

// ---- list_index and list_step commands -----------------------------------------------------

namespace {

// v brought into 0 .. size - 1.
int32_t wrap_index(int32_t v, int32_t size) {
  int64_t r = int64_t{v} % size;
  if (r < 0) r += size;
  return int32_t(r);
}

// The list entry `param` names (directly, or counted from the end), or null after reporting
// a bad one.
ListInfo* list_of_command(int32_t param, bool local) {
  ListTable& lists = list_table();
  const int32_t e = local ? lists.count() - param : param;
  if (!lists.valid(e)) {
    lists.at(e);  // reports the bad entry
    return nullptr;
  }
  return lists.data() + e;
}

template <bool kLocalList>
void exec_list_index() {
  const int32_t param = own_item().param;
  const int32_t v = nearest_int(double(run_number()));
  ListInfo* list = list_of_command(param, kLocalList);
  if (list == nullptr) return;
  const int32_t size = list->size < 1 ? 1 : list->size;
  list->index = (v >= 0 && v < size) ? v : wrap_index(v, size);
}

template <bool kLocalList>
void exec_list_step() {
  const int32_t param = own_item().param;
  const int32_t v = nearest_int(double(run_number()));
  ListInfo* list = list_of_command(param, kLocalList);
  if (list == nullptr) return;
  const int32_t size = list->size < 1 ? 1 : list->size;
  // Kept within -size < step < size, the sign kept.
  list->auto_increment = int32_t(int64_t{v} % size);
}

bool compile_list_command(int32_t i, const CompileRow& row) {
  const ItemBlock& prog = program_block();
  const ItemRecord& r = prog.records[i];
  bool global = false;
  const ItemInfo* declared = declaration_of(r, global);
  if (declared == nullptr) return false;
  const ItemInfo& d = *declared;
  if (!list_table().valid(d.list_index)) return false;
  const bool is_index = row.code == kFuncListIndex;
  HandlerRef h;
  if (global) {
    h = is_index ? HandlerRef(exec_list_index<false>) : HandlerRef(exec_list_step<false>);
  } else {
    if (d.local_list_index < 1) return false;
    h = is_index ? HandlerRef(exec_list_index<true>) : HandlerRef(exec_list_step<true>);
  }
  return compile_child_number(i, h, 0, global ? d.list_index : d.local_list_index);
}

// ---- list_size, list_index and list_step read as numbers ----------------------------------

// The list's current index or auto-increment; 0 after reporting a bad entry.
template <bool kLocalList>
long double exec_list_index_read() {
  const ListInfo* list = list_of_command(own_item().param, kLocalList);
  return list != nullptr ? list->index : 0;
}

template <bool kLocalList>
long double exec_list_step_read() {
  const ListInfo* list = list_of_command(own_item().param, kLocalList);
  return list != nullptr ? list->auto_increment : 0;
}

// The size is fixed once the loader has made the entry (a local list's copies take the
// template's size), so it compiles to a constant. The index and the step are read when the
// item runs; a local list read inside an argument list addresses past the lists the call has
// pushed so far.
bool compile_list_read(int32_t i, const CompileRow& row) {
  bool global = false;
  const ItemInfo* declared = declaration_of(program_block().records[i], global);
  if (declared == nullptr || !list_table().valid(declared->list_index)) return false;
  if (row.code == kFuncListSize) {
    emit_number(list_table().get(declared->list_index).size);
    return true;
  }
  const bool is_index = row.code == kFuncListIndex;
  if (global) {
    emit(is_index ? HandlerRef(exec_list_index_read<false>) : HandlerRef(exec_list_step_read<false>), 0,
         declared->list_index);
    return true;
  }
  if (declared->local_list_index < 1) return false;
  emit(is_index ? HandlerRef(exec_list_index_read<true>) : HandlerRef(exec_list_step_read<true>), 0,
       declared->local_list_index + compile_state().local_pending[kListSlot]);
  return true;
}

// ---- Sprite property commands --------------------------------------------------------------

// The sprite is addressed like a sprite assignment; its element is checked, then the new
// property value goes to the sprite slot code through the assign hooks.
template <int32_t kCode, int32_t (*Locate)(), bool kLogic>
void exec_sprite_property() {
  const int32_t element = Locate();
  const double value = kLogic ? double(run_logic()) : double(run_number());
  if (sprite_buf().find(element) == nullptr) {
    sprite_buf().at(element);  // reports the bad element
    return;
  }
  assign_hooks().sprite_property(kCode, element, value);
}

template <int32_t kCode, bool kLogic>
HandlerRef sprite_property_handler(int variant) {
  switch (variant) {
    case kGlobal: return exec_sprite_property<kCode, locate_global<SpriteSlots>, kLogic>;
    case kGlobalList: return exec_sprite_property<kCode, locate_global_list<SpriteSlots>, kLogic>;
    case kLocal: return exec_sprite_property<kCode, locate_local<SpriteSlots>, kLogic>;
    default: return exec_sprite_property<kCode, locate_local_list<SpriteSlots>, kLogic>;
  }
}

bool compile_sprite_property(int32_t i, const CompileRow& row) {
  VariableRef ref;
  if (!resolve_variable(i, ValueType::Sprite, false, ref)) return false;
  HandlerRef h;
  switch (row.code) {
    case 250: h = sprite_property_handler<250, false>(ref.variant); break;
    case 251: h = sprite_property_handler<251, false>(ref.variant); break;
    case 252: h = sprite_property_handler<252, false>(ref.variant); break;
    case 254: h = sprite_property_handler<254, true>(ref.variant); break;
    case 636: h = sprite_property_handler<636, false>(ref.variant); break;
    default: return false;
  }
  const ExprType operand = row.code == 254 ? ExprType::Logic : ExprType::Number;
  return compile_child_of(operand, i, h, ref.data, ref.param);
}

// ---- return_code ---------------------------------------------------------------------------

void exec_set_return_code() { run_state().return_code = return_code_of(run_number()); }

}  // namespace

// ---- Empty values and constants ------------------------------------------------------------

uint8_t exec_logic_true() { return 1; }
uint8_t exec_logic_false() { return 0; }
void exec_text_empty(Text& out) { out.clear(); }
void exec_icon_empty(Icon& out) { out = Icon(); }
void exec_picture_empty(Picture& out) { out = Picture(); }
void exec_sprite_empty(Sprite& out) { out = Sprite(); }
void exec_sound_empty(Sound& out) { out = Sound(); }
void exec_music_empty(Music& out) { out = Music(); }

int32_t emit_scene_map() { return emit(variable_handlers(ValueType::Map).read[kGlobal], 0); }

// ---- Rows ----------------------------------------------------------------------------------

namespace {

const CompileRow kVariableRows[] = {
    {.code = kFuncNumber, .form = Form::Custom, .custom = compile_variable_assign, .arg = int32_t(ValueType::Number)},
    {.code = kFuncIcon, .form = Form::Custom, .custom = compile_variable_assign, .arg = int32_t(ValueType::Icon)},
    {.code = kFuncSound, .form = Form::Custom, .custom = compile_variable_assign, .arg = int32_t(ValueType::Sound)},
    {.code = kFuncMusic, .form = Form::Custom, .custom = compile_variable_assign, .arg = int32_t(ValueType::Music)},
    {.code = kFuncMap, .form = Form::Custom, .custom = compile_variable_assign, .arg = int32_t(ValueType::Map)},
    {.code = kFuncSprite, .form = Form::Custom, .custom = compile_variable_assign, .arg = int32_t(ValueType::Sprite)},
    {.code = kFuncText, .form = Form::Custom, .custom = compile_variable_assign, .arg = int32_t(ValueType::Text)},
    {.code = kFuncLogic, .form = Form::Custom, .custom = compile_variable_assign, .arg = int32_t(ValueType::Logic)},
    {.code = kFuncReturnCode, .form = Form::Operand, .operand = ExprType::Number, .handler = exec_set_return_code},
    {.code = kFuncPicture, .form = Form::Custom, .custom = compile_variable_assign, .arg = int32_t(ValueType::Picture)},
    {.code = 250, .form = Form::Custom, .custom = compile_sprite_property},
    {.code = 251, .form = Form::Custom, .custom = compile_sprite_property},
    {.code = 252, .form = Form::Custom, .custom = compile_sprite_property},
    {.code = 254, .form = Form::Custom, .custom = compile_sprite_property},
    {.code = kFuncListIndex, .form = Form::Custom, .custom = compile_list_command},
    {.code = kFuncListStep, .form = Form::Custom, .custom = compile_list_command},
    {.code = 636, .form = Form::Custom, .custom = compile_sprite_property},
};

const CompileRow kListReadRows[] = {
    {.code = kFuncListSize, .form = Form::Custom, .custom = compile_list_read},
    {.code = kFuncListIndex, .form = Form::Custom, .custom = compile_list_read},
    {.code = kFuncListStep, .form = Form::Custom, .custom = compile_list_read},
};

}  // namespace

std::span<const CompileRow> variable_rows() { return kVariableRows; }
std::span<const CompileRow> list_read_rows() { return kListReadRows; }

}  // namespace mokel
