// One adapter per value type between the handlers and the type's global buffer, and the
// handler templates built on them: reading and assigning variables, pushing and dropping a
// call's locals, typed calls and the case comparison.
//
// A Slots struct says how values of its type travel (returned for numbers and logic values,
// assigned to a caller's value for the reference-counted types) and how its buffer is reached.
// `slot(i)` is the checked element access: an index outside the buffer is reported by the
// buffer and yields a scratch value, empty on reading and lost on writing.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "exec/compiler.h"
#include "exec/exec.h"
#include "exec/sequence.h"
#include "text/text.h"
#include "values/value_store.h"

namespace mokel {

// Reports a store into a number element that does not exist; the value is lost.
[[gnu::cold, gnu::noinline]] void number_store_lost(int32_t i);

struct NumberSlots {
  using Value = double;
  using Result = long double;
  static constexpr ValueType kType = ValueType::Number;
  static constexpr bool kByRef = false;
  [[gnu::always_inline]] static RealBuf& buf() { return running_value_store().reals; }
  [[gnu::always_inline]] static double& slot(int32_t i) { return buf().at(i); }
  static double evaluate() { return double(run_number()); }
  // Stores a result in extended precision, rounded to a double as every stored number is.
  // The report of a bad element does not need the value, so on the common path the value goes
  // from the floating-point register straight into the element, not kept across a call.
  [[gnu::always_inline]] static void store_rounded(int32_t i, long double v) {
    RealBuf& b = buf();
    if (b.valid(i)) [[likely]] {
      b.data()[i] = double(v);
    } else {
      number_store_lost(i);
    }
  }
};

struct LogicSlots {
  using Value = uint8_t;
  using Result = uint8_t;
  static constexpr ValueType kType = ValueType::Logic;
  static constexpr bool kByRef = false;
  static LogicBuf& buf() { return logic_buf(); }
  static uint8_t& slot(int32_t i) { return buf().at(i); }
  static uint8_t evaluate() { return run_logic(); }
  static void store(int32_t i, uint8_t v) { slot(i) = v; }
};

// The reference-counted types: V the handle, B its buffer, BufFn the global buffer.
template <ValueType T, class V, class B, B& (*BufFn)()>
struct RefSlots {
  using Value = V;
  static constexpr ValueType kType = T;
  static constexpr bool kByRef = true;
  static B& buf() { return BufFn(); }
  static V& slot(int32_t i) { return buf().at(i); }
  static V evaluate() {
    V v;
    run_value(v);
    return v;
  }
  static void read(int32_t i, V& out) { out = slot(i); }
  static void store(int32_t i, V&& v) { slot(i) = std::move(v); }
  static bool same(const V& a, const V& b) { return a.same_record(b); }
};

struct TextSlots {
  using Value = Text;
  static constexpr ValueType kType = ValueType::Text;
  static constexpr bool kByRef = true;
  static TextBuf& buf() { return text_buf(); }
  static Text& slot(int32_t i) { return buf().entry(i); }
  static Text evaluate() {
    Text v;
    run_value(v);
    return v;
  }
  static void read(int32_t i, Text& out) { out = slot(i); }
  static void store(int32_t i, Text&& v) { slot(i) = std::move(v); }
};

using IconSlots = RefSlots<ValueType::Icon, Icon, IconBuf, icon_buf>;
using PictureSlots = RefSlots<ValueType::Picture, Picture, PictureBuf, picture_buf>;
using MapSlots = RefSlots<ValueType::Map, Map, MapBuf, map_buf>;
using SoundSlots = RefSlots<ValueType::Sound, Sound, SoundBuf, sound_buf>;
using MusicSlots = RefSlots<ValueType::Music, Music, MusicBuf, music_buf>;

// A sprite value is a definition shown by a slot. What travels is a Sprite holding only the
// definition; storing one changes the slot's definition and leaves its screen state to the
// sprite slot assignment (assign_hooks), so a figure on the screen stays where it is. The
// hook gets the new definition before the slot holds it: mapping the walking or resting phase
// onto the new definition needs the old one.
struct SpriteSlots : RefSlots<ValueType::Sprite, Sprite, SpriteBuf, sprite_buf> {
  static Sprite evaluate() {
    Sprite v;
    run_value(v);
    return v;
  }
  static void read(int32_t i, Sprite& out) { out = SpriteBufTraits::copy_of(slot(i)); }
  static void store(int32_t i, Sprite&& v) {
    Sprite* s = buf().find(i);
    if (s == nullptr) {
      slot(i);  // reports the bad element
      return;
    }
    assign_hooks().sprite_assigned(i, v.def);
  }
  static bool same(const Sprite& a, const Sprite& b) { return a.def.same_record(b.def); }
};

// ---- Element addressing --------------------------------------------------------------------

// Reports a bad ListTable entry; its access reads as the default list's: element 0.
[[gnu::cold, gnu::noinline]] int32_t access_bad_list_entry(int32_t list);

// The element number of a column access of ListTable entry `list` (a bad entry is reported
// and reads as the default list: element 0, nothing moves).
[[gnu::always_inline]] inline int32_t access_list_entry(int32_t list) {
  ListTable& lists = running_value_store().lists;
  if (!lists.valid(list)) [[unlikely]] return access_bad_list_entry(list);
  return list_access(lists.data()[list]);
}

// Where each of the four variable handlers finds its element, from its own item:
//   global       data = buffer index
//   global list  data = first slot of the column, param = ListTable entry
//   local        data = slot counted from the end of the buffer (1 = last)
//   local list   data = slot of the column's first element from the end, param = list entry
//                counted from the end of the ListTable
template <class S>
[[gnu::always_inline]] inline int32_t locate_global() {
  return own_item().data;
}
template <class S>
[[gnu::always_inline]] inline int32_t locate_global_list() {
  const ExecItem& it = own_item();
  return it.data + access_list_entry(it.param);
}
template <class S>
[[gnu::always_inline]] inline int32_t locate_local() {
  return S::buf().count() - own_item().data;
}
template <class S>
[[gnu::always_inline]] inline int32_t locate_local_list() {
  const ExecItem& it = own_item();
  const int32_t n = S::buf().count();
  return n - it.data + access_list_entry(list_table().count() - it.param);
}

// ---- Reading and assigning -----------------------------------------------------------------

template <class S, int32_t (*Locate)()>
typename S::Result read_plain() {
  return S::slot(Locate());
}
template <class S, int32_t (*Locate)()>
void read_ref(typename S::Value& out) {
  S::read(Locate(), out);
}

// The element is chosen before the value is evaluated: a list access moves the index first,
// and a local's place is taken from the count before the value runs anything.
template <class S, int32_t (*Locate)()>
void assign_value() {
  const int32_t element = Locate();
  if constexpr (std::is_same_v<S, NumberSlots>) {
    S::store_rounded(element, run_number());
  } else {
    S::store(element, S::evaluate());
  }
}

// The four variants, in the order global, global list, local, local list.
struct VariableHandlers {
  HandlerRef read[4];
  HandlerRef assign[4];
};

// The handlers of one value type (variables.cpp).
const VariableHandlers& variable_handlers(ValueType t);

template <class S>
VariableHandlers variable_handlers_of() {
  VariableHandlers h;
  if constexpr (S::kByRef) {
    h.read[0] = read_ref<S, locate_global<S>>;
    h.read[1] = read_ref<S, locate_global_list<S>>;
    h.read[2] = read_ref<S, locate_local<S>>;
    h.read[3] = read_ref<S, locate_local_list<S>>;
  } else {
    h.read[0] = read_plain<S, locate_global<S>>;
    h.read[1] = read_plain<S, locate_global_list<S>>;
    h.read[2] = read_plain<S, locate_local<S>>;
    h.read[3] = read_plain<S, locate_local_list<S>>;
  }
  h.assign[0] = assign_value<S, locate_global<S>>;
  h.assign[1] = assign_value<S, locate_global_list<S>>;
  h.assign[2] = assign_value<S, locate_local<S>>;
  h.assign[3] = assign_value<S, locate_local_list<S>>;
  return h;
}

// ---- A call's frame ------------------------------------------------------------------------

// data = buffer index: a copy of that element (the default value when it is none).
template <class S>
void push_copy() {
  S::buf().append_copy_of(own_item().data);
}
// data = buffer index, param = k: k copies (the column of a local list).
template <class S>
void push_copies() {
  const ExecItem& it = own_item();
  S::buf().append_copies(it.data, it.param);
}
// One operand: an argument's value.
template <class S>
void push_value() {
  S::buf().append_value(S::evaluate());
}
// data = k: the last k elements go.
template <class S>
void drop_values() {
  S::buf().remove_last(own_item().data);
}

// The frame sequences of a call (create_locals and drop_locals) under the cursor, run through
// in place: number locals, the frames of most calls, are pushed and dropped here, and any
// other item runs its own handler. Like the frame sequence's handler, every item runs even
// while exec_flags is set.
[[gnu::always_inline]] inline void push_frame() {
  ExecItem* const head = exec_cursor++;
  for (int32_t n = head->data; n >= 0; n--) {
    ExecItem* const p = exec_cursor++;
    if (p->handler == HandlerRef(push_value<NumberSlots>).fn) {
      NumberSlots::buf().append_rounded(run_number());
    } else if (p->handler == HandlerRef(push_copy<NumberSlots>).fn) {
      NumberSlots::buf().append_copy_of(p->data);
    } else {
      p->handler();
    }
  }
}
[[gnu::always_inline]] inline void drop_frame() {
  ExecItem* const head = exec_cursor++;
  for (int32_t n = head->data; n >= 0; n--) {
    ExecItem* const p = exec_cursor++;
    if (p->handler == HandlerRef(drop_values<NumberSlots>).fn) {
      NumberSlots::buf().remove_last(p->data);
    } else {
      p->handler();
    }
  }
}

struct FrameHandlers {
  HandlerRef push_copy, push_copies, push_value, drop;
};
template <class S>
FrameHandlers frame_handlers_of() {
  return {push_copy<S>, push_copies<S>, push_value<S>, drop_values<S>};
}

// ---- Calls ---------------------------------------------------------------------------------

// Runs the body at ExecArray index `body` one level deeper unless the nesting limit is
// reached, then clears return and break, which end at a call.
inline void run_body(int32_t body) {
  if (--call_depth >= 0) {
    exec_cursor = exec_array.items + body;
    run_part();
  }
  ++call_depth;
  exec_flags &= ~(kExecReturn | kExecBreak);
}

// A typed call: data = body, param = d, the result's slot counted from the end of the buffer
// while the callee's frame is on it. Its create_locals and drop_locals sequences follow it.
template <class S>
[[gnu::always_inline]] inline typename S::Value call_typed_value() {
  const ExecItem& it = own_item();
  const int32_t body = it.data;
  const int32_t d = it.param;
  push_frame();  // create_locals
  ExecItem* const drop = exec_cursor;
  run_body(body);
  typename S::Value result;
  if constexpr (S::kByRef) {
    S::read(S::buf().count() - d, result);
  } else {
    result = S::slot(S::buf().count() - d);
  }
  exec_cursor = drop;
  drop_frame();
  return result;
}
template <class S>
typename S::Result call_typed_plain() {
  return call_typed_value<S>();
}
template <class S>
void call_typed_ref(typename S::Value& out) {
  out = call_typed_value<S>();
}
template <class S>
HandlerRef call_handler_of() {
  if constexpr (S::kByRef) {
    return call_typed_ref<S>;
  } else {
    return call_typed_plain<S>;
  }
}

// ---- case ----------------------------------------------------------------------------------

// A media selector matches a key only when both are the same value (the same shared record):
// equal contents in two records do not match.
template <class S>
void case_by_identity() {
  int32_t keys = own_item().data;
  typename S::Value selector;
  run_value(selector);
  typename S::Value key;
  ExecItem* target = nullptr;
  for (; keys > 0; keys--) {
    ExecItem* first = exec_cursor;
    run_value(key);
    if (S::same(key, selector)) {
      target = first + first->jump;
      break;
    }
  }
  if (target == nullptr) target = exec_cursor;
  run_command_at(target);
  exec_cursor = target + target->jump;
}

}  // namespace mokel
