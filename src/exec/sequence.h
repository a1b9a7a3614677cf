// Command sequences, and running a command part with its sequence taken in place.
#pragma once

#include <cstdint>

#include "exec/exec.h"

namespace mokel {

// Header of a command sequence: data = operands - 1 (-1: an empty argument list, runs
// nothing). Stops early, stepping to the end of the sequence, as soon as exec_flags is set.
void exec_sequence();
// A sequence of exactly one command.
void exec_sequence_one();

// The commands of a sequence whose header (data = n) the cursor has just passed.
[[gnu::always_inline]] inline void run_sequence_commands(int32_t n) {
  if (n < 0) return;
  for (;;) {
    if (exec_flags != 0) {
      exec_cursor += exec_cursor->jump;
      return;
    }
    run_command();
    if (--n < 0) return;
  }
}

// Runs the command under the cursor, as run_command does. Loop bodies, the parts of an if and
// function bodies are nearly always command sequences; running the sequence's commands here
// rather than through its handler saves a call on every pass.
[[gnu::always_inline]] inline void run_part() {
  ExecItem* p = exec_cursor++;
  if (p->handler == reinterpret_cast<AnyFn>(exec_sequence)) {
    run_sequence_commands(p->data);
  } else if (p->handler == reinterpret_cast<AnyFn>(exec_sequence_one)) {
    run_sequence_commands(0);
  } else {
    p->handler();
  }
}

// Runs the command part under the cursor when `run`, otherwise steps over it.
[[gnu::always_inline]] inline void run_or_skip_part(bool run) {
  if (run) {
    run_part();
  } else {
    exec_cursor += exec_cursor->jump;
  }
}

// A while loop whose condition starts at `cond`: `holds()` runs the condition with the cursor
// on it and leaves the cursor on the body. A break ends the loop here; quit and return go on
// unwinding.
template <class Condition>
[[gnu::always_inline]] inline void run_while(ExecItem* cond, Condition holds) {
  for (;;) {
    exec_cursor = cond;
    if (!holds()) {
      exec_cursor += exec_cursor->jump;  // over the body
      return;
    }
    run_part();
    if (exec_flags != 0) {
      exec_flags &= ~kExecBreak;
      return;
    }
    loop_message_check();
  }
}

}  // namespace mokel
