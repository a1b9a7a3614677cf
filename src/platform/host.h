// Host queries: screen, system version, the clocks and the running program's own file, and
// starting other programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mokel::platform {

struct LocalTime {
  int32_t year = 1601, month = 1, day_of_week = 1, day = 1;
  int32_t hour = 0, minute = 0, second = 0, milliseconds = 0;
};

// A program to start. Texts are the host's (UTF-8).
struct ProgramStart {
  // shell false: argv[0] is the program file (a path, or a bare name looked up in the
  // host's search path) and the rest its arguments. shell true: argv[0] is a whole command
  // line for the host's command interpreter (/bin/sh -c on POSIX).
  std::vector<std::string> argv;
  bool shell = false;
  std::string folder;  // the program's working folder; empty: this process's own
  bool wait = false;   // wait for it to end; otherwise it runs on detached, without a terminal
};

class Host {
 public:
  virtual ~Host() = default;
  virtual int32_t screen_width() = 0;   // full-screen client area
  virtual int32_t screen_height() = 0;
  virtual uint32_t version() = 0;       // the system version word the program sees
  virtual LocalTime local_time() = 0;   // the local wall clock (virtual in headless runs)
  virtual int64_t clock_ms() = 0;       // monotonic milliseconds (virtual in headless runs)
  // The running program's own executable file (a host path); empty when it cannot be found.
  virtual std::string own_executable_path() = 0;
  // Sets the local wall clock (the virtual one in headless runs); false when refused.
  virtual bool set_local_time(const LocalTime& t) = 0;
  // Starts the program; false when it could not be started. When waiting, exit_code is its
  // exit status (128 + the signal when a signal ended it); otherwise 0.
  virtual bool start_program(const ProgramStart& start, int32_t& exit_code) = 0;
};

// The version word of an NT-family system, which every backend reports.
inline constexpr uint32_t kNtVersionWord = 0x0A280105;

Host& host();

}  // namespace mokel::platform
