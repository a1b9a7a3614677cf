/*
 * Splits a millisecond count into whole days, which the calendar helpers turn into a date, and a
 * rest that gives the time of day; the reverse sums the same parts. The current time starts from
 * the system clock's UTC count, gains the zone offset and moves to the 1601 epoch.
 */
#include "platform/civil_time.h"

#include <chrono>
#include <ctime>

#include "base/calendar.h"

namespace mokel::platform {
namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kUnixEpochDay = days_since_1601(1970, 1, 1);

// Rounds toward minus infinity, so the rest stays non-negative: -1 ms gives day -1 and rest
// 86399999, which is 23:59:59.999.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

LocalTime local_time_from_ms(int64_t ms) {
  int64_t days = floor_div(ms, kMsPerDay);
  int64_t rest = ms - days * kMsPerDay;
  int64_t y;
  LocalTime t;
  date_of_day(days, y, t.month, t.day);
  t.year = static_cast<int32_t>(y);
  t.day_of_week = weekday_of_day(days);
  t.hour = static_cast<int32_t>(rest / 3600000);
  t.minute = static_cast<int32_t>(rest / 60000 % 60);
  t.second = static_cast<int32_t>(rest / 1000 % 60);
  t.milliseconds = static_cast<int32_t>(rest % 1000);
  return t;
}

int64_t ms_from_local_time(const LocalTime& t) {
  return days_since_1601(t.year, t.month, t.day) * kMsPerDay + t.hour * 3600000LL + t.minute * 60000LL +
         t.second * 1000LL + t.milliseconds;
}

int64_t real_local_time_ms() {
  using namespace std::chrono;
  auto now = system_clock::now();
  int64_t unix_ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(floor_div(unix_ms, 1000));
  std::tm local{};
  localtime_r(&secs, &local);
  // tm_gmtoff is seconds east of UTC at that moment, daylight saving included.
  int64_t offset_ms = static_cast<int64_t>(local.tm_gmtoff) * 1000;
  return unix_ms + offset_ms + kUnixEpochDay * kMsPerDay;
}

}  // namespace mokel::platform
