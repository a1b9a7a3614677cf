// The threaded-code engine: the ExecItem, the ExecArray that holds a compiled program, the
// registers the handlers share, and the execution protocol every handler follows.
//
// A compiled program is one flat array of items. An item names its handler and up to three
// integer operands. An expression tree is laid out in pre-order: a handler runs its own item
// and pulls the values of its operands by running the items that follow it, so evaluation is
// a chain of nested calls and costs one indirect call per item.
//
// The protocol:
//   1. To run the item at p: exec_cursor = p + 1, then call p's handler.
//   2. A handler reads its own operands from exec_cursor[-1] before it runs anything else,
//      because running operands moves the cursor.
//   3. It obtains the value of an operand by running the item under the cursor; that item
//      leaves the cursor just past the operand's code.
//   4. When a handler returns, the cursor is just past the last item of its own code, whether
//      or not it ran all of its operands; skipped code is stepped over by a stored distance.
//   5. Handlers never look at the item trees.
//
// Results: a number handler returns a long double (numbers are stored as doubles), a logic
// handler a byte 0 or 1; text and media handlers assign their result to a value the caller
// passes by reference.
#pragma once

#include <cstdint>

namespace mokel {

class SpriteDef;

using CommandFn = void (*)();
using NumberFn = long double (*)();
using LogicFn = uint8_t (*)();
// Text and media handlers have the form void (*)(V& out) with V the value type.

// A handler of any result type, as stored in an item. Only the typed run functions below call
// it, each through the type its item was emitted with.
using AnyFn = void (*)();

struct ExecItem {
  AnyFn handler;
  int32_t data;   // first operand: buffer index, slot number, count or target (per handler)
  int32_t param;  // second operand; -1 when the handler takes none
  int32_t jump;   // a distance in items used to skip code; 0 when not set
};

// The compiled program: contiguous, grown in steps of 256 items. While compiling, items are
// addressed by index only (growing moves the array); it is not changed while the program runs.
struct ExecArray {
  ExecItem* items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;

  ExecItem& operator[](int32_t i) { return items[i]; }
  void clear();  // frees the array
};
inline constexpr int32_t kExecArrayStep = 256;

extern ExecArray exec_array;

// exec_flags bits: unwinding requests that every sequence honours.
inline constexpr int32_t kExecQuit = 1;    // the program must end; never cleared
inline constexpr int32_t kExecReturn = 2;  // leave the current user function
inline constexpr int32_t kExecBreak = 4;   // leave the innermost loop

inline constexpr int32_t kCallDepthLimit = 200;  // bodies nested, the main function included
inline constexpr int32_t kLoopCheckInterval = 50;

// The registers of the running program.
extern ExecItem* exec_cursor;  // the next item to run
extern int32_t exec_flags;
extern int32_t call_depth;     // counts down from kCallDepthLimit around every body
extern int32_t loop_counter;   // loop passes left until the next message check; the message
                               // pump sets it back to kLoopCheckInterval on a timer message
extern int32_t main_start;     // ExecArray index of the main call

// Puts the registers back to their state before a run (the array is not touched).
void reset_exec_registers();

// Running the item under the cursor, by result type (protocol step 1).
inline void run_command() {
  ExecItem* p = exec_cursor++;
  p->handler();
}
inline long double run_number() {
  ExecItem* p = exec_cursor++;
  return reinterpret_cast<NumberFn>(p->handler)();
}
inline uint8_t run_logic() {
  ExecItem* p = exec_cursor++;
  return reinterpret_cast<LogicFn>(p->handler)();
}
template <class V>
inline void run_value(V& out) {
  ExecItem* p = exec_cursor++;
  reinterpret_cast<void (*)(V&)>(p->handler)(out);
}
// Runs the command at p, wherever the cursor is.
inline void run_command_at(ExecItem* p) {
  exec_cursor = p + 1;
  p->handler();
}

// The operands of the running handler's own item.
inline const ExecItem& own_item() { return exec_cursor[-1]; }

// What the engine asks of the outside world while loops run. The start-up installs the real
// functions (a null member keeps the default); the defaults do nothing, so the engine runs
// without a platform.
struct ExecHooks {
  bool (*timer_message_queued)();  // a timer message waits in the queue (not removed)
  void (*pump_messages)();         // handles the queued messages without waiting
  bool (*paused)();                // the user holds the program (the Pause key)
  void (*wait_message)();          // waits for one message and handles it
};
ExecHooks default_exec_hooks();
void set_exec_hooks(const ExecHooks& hooks);
const ExecHooks& exec_hooks();

// What assignments ask of the scene and the sprites (installed by the graphics start-up). The
// defaults do nothing beyond the store the handler has already made; the property default
// stores the value in the slot's fields (pos_x/target_x, pos_y/target_y, angle, visible,
// next_phase rounded).
struct AssignHooks {
  void (*scene_map_assigned)();                 // MapBuf[0] has a new map
  // SpriteBuf[slot] takes the definition `def` (the default just stores it in the slot).
  void (*sprite_assigned)(int32_t slot, const SpriteDef& def);
  // A sprite property command: code 250 x, 251 y, 252 direction, 254 visible (0 or 1),
  // 636 phase; slot is the SpriteBuf element, already checked.
  void (*sprite_property)(int32_t code, int32_t slot, double value);
};
AssignHooks default_assign_hooks();
void set_assign_hooks(const AssignHooks& hooks);
const AssignHooks& assign_hooks();

// The loop message check: every 50th pass of a while or repeat loop lets messages through
// when a timer message is waiting, and holds the program while it is paused.
void loop_message_check_slow();
inline void loop_message_check() {
  if (--loop_counter > 0) return;
  loop_message_check_slow();
}

// What a run leaves for the start-up to read.
struct RunState {
  uint32_t return_code = 0;  // the process exit code, set by the return_code command
};
RunState& run_state();

// The return_code command's conversion: the value + 0.5 truncated, limited to 0 .. 4294967295
// (not-a-number gives 0).
uint32_t return_code_of(long double value);

// Runs the compiled program from main_start: the main call, or when that could not be
// compiled the first body without a frame. Registers are reset first.
void run_main();

}  // namespace mokel
