// Host queries: screen, system version, the clocks and the running program's own file.
// Processes (starting other programs) join here.
#pragma once

#include <cstdint>
#include <string>

namespace mokel::platform {

struct LocalTime {
  int32_t year = 1601, month = 1, day_of_week = 1, day = 1;
  int32_t hour = 0, minute = 0, second = 0, milliseconds = 0;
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
};

// The version word of an NT-family system, which every backend reports.
inline constexpr uint32_t kNtVersionWord = 0x0A280105;

Host& host();

}  // namespace mokel::platform
