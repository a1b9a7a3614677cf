// The subsystems of the runtime, listed once.
//
// Each row names a subsystem and the four things the runtime asks of it: its command and
// function rows for the compile tables, its start-up step (after the main window exists,
// before the timer starts), its step after the run (release files, devices, the console) and
// the reset that puts its global state back to what it was before start-up. Start-up,
// shutdown, reset_runtime_state and the test fixtures walk this one table, always in its
// order; a step a subsystem does not need is null.
//
// Adding a subsystem is adding one row to kSubsystems in subsystems.cpp, at the place where
// its steps must run relative to the others.
#pragma once

#include <span>

namespace mokel {

struct Subsystem {
  const char* name;
  void (*add_rows)();   // adds its command and function rows (add_compile_rows)
  void (*start)();      // prepares the run: the main window exists, the timer is not started
  void (*after_run)();  // releases what the run held
  void (*reset)();      // back to the state before start-up
};

std::span<const Subsystem> subsystems();

// Each walks the table in order and calls the one step of every row that has it.
void add_subsystem_rows();
void start_subsystems();
void end_subsystems();
void reset_subsystems();

}  // namespace mokel
