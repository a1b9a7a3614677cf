// Process-wide state of the runtime shell: set up once at start-up, alive for the whole run.
//
// One struct holds what start-up sets (screen size, timer period, random seed, the program's
// file name and command line, and the factorial table) so that tests can reset
// it between cases.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace mokel {

struct ShellState {
  uint32_t os_version = 0;
  int32_t screen_w = 0, screen_h = 0;
  int32_t timer_period = 55;      // ms between ticks
  uint32_t random_seed = 0;
  std::string program_file_name;  // code page 1250, at most 260 characters
  std::string command_line;       // code page 1250, the whole line as a Windows program sees it
  std::array<double, 172> factorial{};
  void reset() { *this = ShellState{}; }
};

ShellState& shell();

// The seed from the local time's minute, second, millisecond and day of the month.
uint32_t time_seed(int32_t day, int32_t minute, int32_t second, int32_t milliseconds);

// Next pseudo-random number in [0, 1).
double random_real();

// Entry 0 is 0.0, entry 1 is 1.0, entry i = i x entry(i-1), computed in extended precision.
void build_factorial_table(std::array<double, 172>& table);

}  // namespace mokel
