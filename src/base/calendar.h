// The proleptic Gregorian calendar as day numbers, counted from 1601-01-01 (day 0), the epoch
// of the runtime's date-time values. Eras of 400 years start on March 1 so the leap day ends
// each year of the era; the arithmetic is exact for every date the runtime can hold.
#pragma once

#include <cstdint>

namespace mokel {

namespace calendar_detail {
// Days since 0000-03-01.
constexpr int64_t days_from_march_zero(int64_t y, int32_t m, int32_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}
inline constexpr int64_t kDay1601 = days_from_march_zero(1601, 1, 1);
}  // namespace calendar_detail

// Days from 1601-01-01 to the date (month 1 .. 12, day 1 .. 31).
constexpr int64_t days_since_1601(int64_t year, int32_t month, int32_t day) {
  return calendar_detail::days_from_march_zero(year, month, day) - calendar_detail::kDay1601;
}

// The date of day number `days` (day 0 is 1601-01-01; negative numbers are earlier days).
constexpr void date_of_day(int64_t days, int64_t& year, int32_t& month, int32_t& day) {
  const int64_t z = days + calendar_detail::kDay1601;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  year = yoe + era * 400 + (month <= 2);
}

// 1601-01-01 was a Monday; the day of the week counts Sunday as 0.
constexpr int32_t weekday_of_day(int64_t days) { return static_cast<int32_t>(((days % 7) + 7 + 1) % 7); }

}  // namespace mokel
