// Start-up, run and shutdown of one program: the fixed order from process start to exit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/paths.h"

namespace mokel {

// Exit codes of start-up failures.
inline constexpr uint32_t kExitBadImage = 251;
inline constexpr uint32_t kExitNoWindow = 252;
inline constexpr uint32_t kExitNoMemory = 253;

inline constexpr int32_t kTickTimerId = 543;
inline constexpr int32_t kTickPeriodMs = 55;  // the nominal tick all timing arithmetic assumes

struct RunRequest {
  std::vector<uint8_t> image;        // the program image; stays in place for the whole run
  std::string program_path;          // the program file as the user named it (UTF-8)
  std::vector<std::string> args;     // the program's arguments (UTF-8)
  std::optional<uint32_t> seed;      // replaces the time-based random seed
  FileOptions files;                 // the drive letters' folders
};

// Runs the start-up sequence, the program and the shutdown; ends the process with the
// program's return code (or a start-up failure code). Never returns. The caller chooses the
// backend and installs it first (platform::install); without one the run ends with
// kExitNoWindow. The program runs on this thread, on a large stack of its own.
[[noreturn]] void run_runtime(RunRequest request);

// The same run without ending the process: returns the exit code. For in-process runs (tests,
// fuzzing); the platform must be installed first. Call reset_runtime_state() between runs.
uint32_t run_program(RunRequest& request);

// Puts every subsystem's global state back to its state before start-up.
void reset_runtime_state();

// The shutdown steps after a run (files, sound, music, console, window, timer).
void shutdown_run();

}  // namespace mokel
