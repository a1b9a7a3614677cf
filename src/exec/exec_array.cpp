// The ExecArray, the engine's registers and the emit operations.
#include <cmath>
#include <cstring>

#include "exec/compiler.h"
#include "exec/exec.h"
#include "memory/memory.h"
#include "text/number_text.h"
#include "values/value_store.h"

namespace mokel {

// Holds the one compiled program and the registers its handlers share, and appends to, cuts back
// and starts that program. Compile functions keep the indexes emit returns, because growing the
// array can move its items. run_main resets the registers before it starts the first handler. Two
// hook tables connect handlers to the platform and the sprites; their members start as defaults
// and a null never replaces one, so callers need no test.
ExecArray exec_array;

ExecItem* exec_cursor = nullptr;
int32_t exec_flags = 0;
int32_t call_depth = kCallDepthLimit;
int32_t loop_counter = kLoopCheckInterval;
int32_t main_start = 0;

void ExecArray::clear() {
  release(items);
  items = nullptr;
  count = 0;
  capacity = 0;
}

// Leaves main_start alone: it belongs to the compiled program, and run_main reads it after this
// reset.
void reset_exec_registers() {
  value_store();  // the handlers reach it without testing for it
  exec_cursor = nullptr;
  exec_flags = 0;
  call_depth = kCallDepthLimit;
  loop_counter = kLoopCheckInterval;
}

int32_t emit(HandlerRef h, int32_t data, int32_t param) {
  ExecArray& a = exec_array;
  if (a.count == a.capacity) {
    a.capacity += kExecArrayStep;
    a.items = static_cast<ExecItem*>(resize(a.items, int64_t{a.capacity} * int64_t{sizeof(ExecItem)}));
  }
  a.items[a.count] = ExecItem{h.fn, data, param, 0};
  return a.count++;
}

// Drops the items from index count on, as compile_case does when no selector compiles. The storage
// stays for later emits; a negative count or one past the end changes nothing.
void truncate(int32_t count) {
  if (count >= 0 && count < exec_array.count) exec_array.count = count;
}

long double exec_number_constant() {
  return number_constant_of(own_item());
}


int32_t emit_number(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return emit(exec_number_constant, int32_t(uint32_t(bits)), int32_t(uint32_t(bits >> 32)));
}

// ---- Hooks, run state ----------------------------------------------------------------------

namespace {

bool no_timer_message() { return false; }
void no_pump() {}
bool not_paused() { return false; }
void no_wait() {}

ExecHooks installed_hooks{no_timer_message, no_pump, not_paused, no_wait};
RunState the_run_state;

}  // namespace

ExecHooks default_exec_hooks() {
  return ExecHooks{no_timer_message, no_pump, not_paused, no_wait};
}

// A null member brings back the default, not the hook installed before.
void set_exec_hooks(const ExecHooks& hooks) {
  ExecHooks d = default_exec_hooks();
  installed_hooks.timer_message_queued = hooks.timer_message_queued ? hooks.timer_message_queued : d.timer_message_queued;
  installed_hooks.pump_messages = hooks.pump_messages ? hooks.pump_messages : d.pump_messages;
  installed_hooks.paused = hooks.paused ? hooks.paused : d.paused;
  installed_hooks.wait_message = hooks.wait_message ? hooks.wait_message : d.wait_message;
}

const ExecHooks& exec_hooks() { return installed_hooks; }

void loop_message_check_slow() {
  // Restarted ahead of the early return, so the next check is again 50 passes away even when no
  // timer message waits.
  loop_counter = kLoopCheckInterval;
  if (!installed_hooks.timer_message_queued()) return;
  // Handlers run by the pump may set exec_flags; the pause loop below tests them first, so a quit
  // request ends the wait.
  installed_hooks.pump_messages();
  while (exec_flags == 0 && installed_hooks.paused()) installed_hooks.wait_message();
}

namespace {

void no_scene_map() {}
void store_sprite_def(int32_t slot, const SpriteDef& def) {
  if (Sprite* s = sprite_buf().find(slot)) s->def = def;
}
// Until the sprite code takes over, a property command just stores its value in the slot.
void store_sprite_property(int32_t code, int32_t slot, double value) {
  Sprite* s = sprite_buf().find(slot);
  if (s == nullptr) return;
  switch (code) {
    case 250: s->pos_x = s->target_x = value; break;
    case 251: s->pos_y = s->target_y = value; break;
    case 252: s->angle = value; break;
    case 254: s->visible = value != 0 ? 1 : 0; break;
    case 636: s->next_phase = nearest_int(value); break;
    default: break;
  }
}

AssignHooks installed_assign_hooks{no_scene_map, store_sprite_def, store_sprite_property};

}  // namespace

AssignHooks default_assign_hooks() { return AssignHooks{no_scene_map, store_sprite_def, store_sprite_property}; }

void set_assign_hooks(const AssignHooks& hooks) {
  const AssignHooks d = default_assign_hooks();
  installed_assign_hooks.scene_map_assigned = hooks.scene_map_assigned ? hooks.scene_map_assigned : d.scene_map_assigned;
  installed_assign_hooks.sprite_assigned = hooks.sprite_assigned ? hooks.sprite_assigned : d.sprite_assigned;
  installed_assign_hooks.sprite_property = hooks.sprite_property ? hooks.sprite_property : d.sprite_property;
}

const AssignHooks& assign_hooks() { return installed_assign_hooks; }

RunState& run_state() { return the_run_state; }

// Rounds halves up: 2.5 becomes 3.0 and gives 3, while 0.4 becomes 0.9 and gives 0. Both limits
// are tested before the cast, since converting an out-of-range value is undefined.
uint32_t return_code_of(long double value) {
  long double v = value + 0.5L;
  if (!(v >= 1.0L)) return 0;  // below 1 truncates to 0 or less; not-a-number fails too
  if (v >= 4294967295.0L) return 4294967295u;
  return uint32_t(v);
}

void run_main() {
  reset_exec_registers();
  if (exec_array.count == 0) return;
  int32_t start = main_start;
  if (start < 0 || start >= exec_array.count) start = 0;
  run_command_at(exec_array.items + start);
}

}  // namespace mokel
