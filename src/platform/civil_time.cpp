#include "platform/civil_time.h"

#include <chrono>
#include <ctime>

namespace mokel::platform {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t days_from_civil(int64_t y, int32_t m, int32_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int64_t& y, int32_t& m, int32_t& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

const int64_t kEpoch1601 = days_from_civil(1601, 1, 1);
constexpr int64_t kMsPerDay = 86400000;

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

int64_t days_since_1601(int64_t year, int32_t month, int32_t day) {
  return days_from_civil(year, month, day) - kEpoch1601;
}

LocalTime local_time_from_ms(int64_t ms) {
  int64_t days = floor_div(ms, kMsPerDay);
  int64_t rest = ms - days * kMsPerDay;
  int64_t y;
  LocalTime t;
  civil_from_days(days + kEpoch1601, y, t.month, t.day);
  t.year = static_cast<int32_t>(y);
  // 1601-01-01 was a Monday; day_of_week counts Sunday as 0.
  t.day_of_week = static_cast<int32_t>((days % 7 + 7 + 1) % 7);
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
  int64_t offset_ms = static_cast<int64_t>(local.tm_gmtoff) * 1000;
  return unix_ms + offset_ms + (days_from_civil(1970, 1, 1) - kEpoch1601) * kMsPerDay;
}

}  // namespace mokel::platform
