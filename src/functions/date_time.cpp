#include "functions/date_time.h"

#include <cmath>
#include <ctime>

#include "base/calendar.h"

namespace mokel {
namespace {

void civil_from_days(int64_t days_1601, int32_t& y, int32_t& m, int32_t& d) {
  int64_t year;
  date_of_day(days_1601, year, m, d);
  y = static_cast<int32_t>(year);
}

bool leap_year(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// 1601-01-01 to 1970-01-01, the start of the C library's clock.
constexpr int64_t kUnixEpochSeconds = days_since_1601(1970, 1, 1) * 86400;

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The time zone's offset from world time, in file-time units, at the world-time instant t.
int64_t zone_offset_at(int64_t utc) {
  std::time_t unix_seconds = static_cast<std::time_t>(floor_div(utc, kFileTimeUnitsPerSecond) - kUnixEpochSeconds);
  std::tm fields{};
  if (localtime_r(&unix_seconds, &fields) == nullptr) return 0;
  return static_cast<int64_t>(fields.tm_gmtoff) * kFileTimeUnitsPerSecond;
}

int64_t cut_to_range(int64_t t) {
  if (t < 0) return 0;
  if (t >= kFileTimeLimit) return kFileTimeLimit - 1;
  return t;
}

}  // namespace

const int64_t kFileTimeLimit = days_since_1601(kLastYear + 1, 1, 1) * kFileTimeUnitsPerDay;

int32_t days_in_month(int32_t year, int32_t month) {
  static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && leap_year(year) ? 29 : kDays[month - 1];
}

bool split_file_time(int64_t t, DateTimeFields& out) {
  if (t < 0 || t >= kFileTimeLimit) return false;
  const int64_t days = t / kFileTimeUnitsPerDay;
  const int64_t ms = (t % kFileTimeUnitsPerDay) / 10000;
  civil_from_days(days, out.year, out.month, out.day);
  out.day_of_week = static_cast<int32_t>((days + 1) % 7);  // 1601-01-01 was a Monday
  out.hour = static_cast<int32_t>(ms / 3600000);
  out.minute = static_cast<int32_t>(ms / 60000 % 60);
  out.second = static_cast<int32_t>(ms / 1000 % 60);
  out.milliseconds = static_cast<int32_t>(ms % 1000);
  return true;
}

bool make_file_time(const DateTimeFields& f, int64_t& out) {
  if (f.year < kFirstYear || f.year > kLastYear) return false;
  if (f.day < 1 || f.day > days_in_month(f.year, f.month)) return false;  // a bad month has 0 days
  if (f.hour < 0 || f.hour > 23 || f.minute < 0 || f.minute > 59 || f.second < 0 || f.second > 59 ||
      f.milliseconds < 0 || f.milliseconds > 999)
    return false;
  const int64_t ms = ((f.hour * 60 + f.minute) * 60 + f.second) * 1000LL + f.milliseconds;
  out = days_since_1601(f.year, f.month, f.day) * kFileTimeUnitsPerDay + ms * 10000;
  return true;
}

int64_t utc_to_local(int64_t utc) { return cut_to_range(utc + zone_offset_at(utc)); }

int64_t local_to_utc(int64_t local) {
  // The offset depends on the world-time instant being looked for: guess it from the local
  // value read as world time, then correct it once with the offset at the guess. That settles
  // every instant but those inside the hour a daylight-saving change skips or repeats.
  const int64_t first = zone_offset_at(local);
  const int64_t second = zone_offset_at(local - first);
  return cut_to_range(local - second);
}

long double seconds_of_file_time(int64_t t) {
  return static_cast<long double>(t) / static_cast<long double>(kFileTimeUnitsPerSecond);
}

int64_t file_time_of_seconds(long double seconds) {
  const long double units = seconds * static_cast<long double>(kFileTimeUnitsPerSecond);
  if (!(units > 0)) return 0;  // negative, zero and not-a-number
  if (units >= 9223372036854775807.0L) return INT64_MAX;
  return std::llrint(units);  // the default rounding: to nearest, ties to even
}

DateTimeState& date_time_state() {
  static DateTimeState state;
  return state;
}

const DateTimeFields& split_seconds(long double seconds) {
  DateTimeState& s = date_time_state();
  DateTimeFields f;
  if (split_file_time(file_time_of_seconds(seconds), f)) s.last_split = f;
  return s.last_split;
}

long double make_seconds(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                         int32_t second, int32_t milliseconds) {
  // The fields are 16-bit words: a value is cut to its low 16 bits, so -1 is 65535.
  auto word = [](int32_t v) { return static_cast<int32_t>(static_cast<uint16_t>(v)); };
  DateTimeFields f;
  f.year = word(year);
  f.month = word(month);
  f.day = word(day);
  f.hour = word(hour);
  f.minute = word(minute);
  f.second = word(second);
  f.milliseconds = word(milliseconds);
  int64_t t = 0;
  if (!make_file_time(f, t)) return 0;
  return seconds_of_file_time(t);
}

}  // namespace mokel
