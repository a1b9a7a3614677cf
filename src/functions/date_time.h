// Date-time values: seconds since 1601-01-01 00:00 of the local clock, kept by the number
// functions as a double and handled here as a file time, a count of 100-nanosecond units
// since the same instant.
//
// The calendar is the proleptic Gregorian one. Splitting a file time into fields and making
// one from fields accept exactly the years 1601 to 30827, the range in which both directions
// are defined, so every split can be made again and every made time can be split.
//
// A split of a value outside that range fails; the date-time functions then return the fields
// of the last split that succeeded (kept in DateTimeState), so a program that steps past the
// end keeps seeing the last valid date instead of garbage.
#pragma once

#include <cstdint>

#include "base/calendar.h"

namespace mokel {

// The fields of a split date-time, with the ranges a valid one has.
struct DateTimeFields {
  int32_t year = 0;         // 1601 .. 30827
  int32_t month = 0;        // 1 .. 12
  int32_t day_of_week = 0;  // 0 Sunday .. 6 Saturday
  int32_t day = 0;          // 1 .. 31
  int32_t hour = 0;         // 0 .. 23
  int32_t minute = 0;       // 0 .. 59
  int32_t second = 0;       // 0 .. 59
  int32_t milliseconds = 0; // 0 .. 999
  bool operator==(const DateTimeFields&) const = default;
};

inline constexpr int64_t kFileTimeUnitsPerSecond = 10000000;
inline constexpr int64_t kFileTimeUnitsPerDay = 86400 * kFileTimeUnitsPerSecond;
inline constexpr int32_t kFirstYear = 1601;
inline constexpr int32_t kLastYear = 30827;
// The first file time past the range: 30828-01-01 00:00.
extern const int64_t kFileTimeLimit;

int32_t days_in_month(int32_t year, int32_t month);

// Fields of file time t; false (out untouched) when t is negative or not below kFileTimeLimit.
bool split_file_time(int64_t t, DateTimeFields& out);
// The file time of the fields; false when they do not form a valid date and time (the day of
// the week is ignored).
bool make_file_time(const DateTimeFields& f, int64_t& out);

// Conversions between local time and world time through the system's time zone, each with
// the offset that holds at that instant (daylight saving included). A result outside the
// file-time range is cut to it.
int64_t local_to_utc(int64_t local);
int64_t utc_to_local(int64_t utc);

// A date-time value in seconds from a file time, and a file time from a date-time value:
// x x 10^7 rounded to the nearest integer, ties to even; negative and not-a-number give 0,
// a value beyond the 64-bit range gives the largest one.
long double seconds_of_file_time(int64_t t);
int64_t file_time_of_seconds(long double seconds);

// The split the date-time functions use: fields of the value in seconds, or those of the
// last split that succeeded when the value lies beyond the range.
struct DateTimeState {
  DateTimeFields last_split{};
  void reset() { *this = DateTimeState{}; }
};
DateTimeState& date_time_state();
const DateTimeFields& split_seconds(long double seconds);

// time_make: each field as the program gives it, cut to 16 bits; the date-time value in
// seconds, or 0 when the fields do not form a valid date.
long double make_seconds(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                         int32_t second, int32_t milliseconds);

}  // namespace mokel
