// Date-time values against an independent calendar (the standard library's civil calendar),
// the validation of made dates, the range ends and the time-zone conversions.
#include "functions/date_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>

namespace mokel {
namespace {

using namespace std::chrono;

// The fields of file time t by the standard library's proleptic Gregorian calendar.
DateTimeFields reference_fields(int64_t t) {
  const int64_t day = t / kFileTimeUnitsPerDay;
  const int64_t ms = t % kFileTimeUnitsPerDay / 10000;
  const sys_days date = sys_days{year{1601} / January / 1} + days{day};
  const year_month_day ymd{date};
  DateTimeFields f;
  f.year = int(ymd.year());
  f.month = int(unsigned(ymd.month()));
  f.day = int(unsigned(ymd.day()));
  f.day_of_week = int(weekday{date}.c_encoding());
  f.hour = int(ms / 3600000);
  f.minute = int(ms / 60000 % 60);
  f.second = int(ms / 1000 % 60);
  f.milliseconds = int(ms % 1000);
  return f;
}

class DateTimeTest : public ::testing::Test {
 protected:
  void SetUp() override { date_time_state().reset(); }
};

TEST_F(DateTimeTest, RandomInstantsSplitLikeTheCivilCalendarAndMakeBack) {
  std::mt19937_64 rng(1601);
  std::uniform_int_distribution<int64_t> any_instant(0, kFileTimeLimit - 1);
  for (int k = 0; k < 4000; ++k) {
    const int64_t t = any_instant(rng);
    DateTimeFields f;
    ASSERT_TRUE(split_file_time(t, f)) << t;
    ASSERT_EQ(f, reference_fields(t)) << t;

    // Making the fields again gives the instant cut to whole milliseconds.
    const int64_t whole_ms = t - t % 10000;
    int64_t made = -1;
    ASSERT_TRUE(make_file_time(f, made));
    ASSERT_EQ(made, whole_ms);

    // The same through date-time values in seconds, as the number functions see them.
    const long double seconds =
        make_seconds(f.year, f.month, f.day, f.hour, f.minute, f.second, f.milliseconds);
    ASSERT_EQ(file_time_of_seconds(seconds), whole_ms) << t;
    ASSERT_EQ(split_seconds(seconds), f) << t;
  }
}

TEST_F(DateTimeTest, RangeEndsAndTheLastSplitKeptBeyondThem) {
  DateTimeFields first;
  ASSERT_TRUE(split_file_time(0, first));
  EXPECT_EQ(first, (DateTimeFields{1601, 1, 1, 1, 0, 0, 0, 0}));  // a Monday

  DateTimeFields last;
  ASSERT_TRUE(split_file_time(kFileTimeLimit - 1, last));
  EXPECT_EQ(last, (DateTimeFields{30827, 12, 5, 31, 23, 59, 59, 999}));

  DateTimeFields untouched{7, 7, 7, 7, 7, 7, 7, 7};
  EXPECT_FALSE(split_file_time(kFileTimeLimit, untouched));
  EXPECT_FALSE(split_file_time(-1, untouched));
  EXPECT_EQ(untouched, (DateTimeFields{7, 7, 7, 7, 7, 7, 7, 7}));

  // A value past the range keeps the fields of the split before it; negative values and
  // not-a-number count as 0, the first instant.
  const long double y2000 = make_seconds(2000, 2, 29, 13, 14, 15, 16);
  EXPECT_EQ(split_seconds(y2000).day, 29);
  const long double past_end = seconds_of_file_time(kFileTimeLimit) + 1;
  EXPECT_EQ(split_seconds(past_end), split_seconds(y2000));
  EXPECT_EQ(split_seconds(1e300L).year, 2000);
  EXPECT_EQ(split_seconds(-5).year, 1601);
  EXPECT_EQ(split_seconds(std::numeric_limits<long double>::quiet_NaN()).year, 1601);
}

TEST_F(DateTimeTest, MadeDatesAreValidatedAndFieldsCutToSixteenBits) {
  struct Case {
    int32_t y, mo, d, h, mi, s, ms;
    bool valid;
  };
  const Case cases[] = {
      {1601, 1, 1, 0, 0, 0, 0, true},       // the first instant: 0, as an invalid date
      {2000, 2, 29, 0, 0, 0, 0, true},      // leap year by the 400 rule
      {1900, 2, 29, 0, 0, 0, 0, false},     // not a leap year by the 100 rule
      {2023, 4, 31, 0, 0, 0, 0, false},
      {2023, 13, 1, 0, 0, 0, 0, false},
      {2023, 0, 1, 0, 0, 0, 0, false},
      {2023, 1, 0, 0, 0, 0, 0, false},
      {2023, 1, 1, 24, 0, 0, 0, false},
      {2023, 1, 1, 0, 60, 0, 0, false},
      {2023, 1, 1, 0, 0, 60, 0, false},
      {2023, 1, 1, 0, 0, 0, 1000, false},
      {2023, 1, 1, 23, 59, 59, 999, true},
      {1600, 12, 31, 0, 0, 0, 0, false},
      {30827, 12, 31, 0, 0, 0, 0, true},
      {30828, 1, 1, 0, 0, 0, 0, false},
      {2023, -1, 1, 0, 0, 0, 0, false},     // -1 is the word 65535
      {2023 + 65536, 1 + 65536, 2, 0, 0, 0, 0, true},  // cut to 2023-01-02
  };
  for (const Case& c : cases) {
    const long double s = make_seconds(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
    DateTimeFields f{c.y & 0xFFFF, c.mo & 0xFFFF, 0, c.d, c.h, c.mi, c.s, c.ms};
    int64_t t = 0;
    EXPECT_EQ(make_file_time(f, t), c.valid) << c.y << "-" << c.mo << "-" << c.d;
    if (c.valid) {
      EXPECT_EQ(s, seconds_of_file_time(t));
    } else {
      EXPECT_EQ(s, 0);
    }
  }
  EXPECT_EQ(make_seconds(2023 + 65536, 1 + 65536, 2, 0, 0, 0, 0), make_seconds(2023, 1, 2, 0, 0, 0, 0));
  EXPECT_EQ(make_seconds(1601, 1, 2, 0, 0, 1, 500), 86401.5L);
}

TEST_F(DateTimeTest, SecondsRoundToTheNearestUnitTiesToEven) {
  EXPECT_EQ(file_time_of_seconds(0.00000015L), 2);
  EXPECT_EQ(file_time_of_seconds(0.00000025L), 2);
  EXPECT_EQ(file_time_of_seconds(1.5L), 15000000);
  EXPECT_EQ(file_time_of_seconds(-0.5L), 0);
  EXPECT_EQ(file_time_of_seconds(1e300L), INT64_MAX);
}

// Switches the process time zone for one test and restores it afterwards.
class TimeZoneTest : public ::testing::Test {
 protected:
  void use_zone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  void SetUp() override {
    const char* old = std::getenv("TZ");
    had_tz_ = old != nullptr;
    if (had_tz_) old_tz_ = old;
  }
  void TearDown() override {
    if (had_tz_) setenv("TZ", old_tz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  static int64_t at(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi = 0) {
    int64_t t = 0;
    EXPECT_TRUE(make_file_time(DateTimeFields{y, mo, 0, d, h, mi, 0, 0}, t));
    return t;
  }

 private:
  bool had_tz_ = false;
  std::string old_tz_;
};

TEST_F(TimeZoneTest, ConversionsUseTheOffsetOfTheInstantIncludingDaylightSaving) {
  use_zone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct Case {
    int64_t local, utc;
  };
  const Case cases[] = {
      {at(2020, 1, 15, 12), at(2020, 1, 15, 11)},   // winter: one hour ahead
      {at(2020, 7, 1, 12), at(2020, 7, 1, 10)},     // summer: two hours ahead
      {at(2020, 3, 29, 1), at(2020, 3, 29, 0)},     // the last hour before the change
      {at(2020, 3, 29, 3), at(2020, 3, 29, 1)},     // the first hour after it
      {at(2020, 1, 1, 0, 30), at(2019, 12, 31, 23, 30)},  // across the year
  };
  for (const Case& c : cases) {
    EXPECT_EQ(local_to_utc(c.local), c.utc);
    EXPECT_EQ(utc_to_local(c.utc), c.local);
  }

  use_zone("UTC");
  EXPECT_EQ(local_to_utc(at(2020, 7, 1, 12)), at(2020, 7, 1, 12));

  // Results stay inside the range at both ends.
  use_zone("EST5");
  EXPECT_EQ(utc_to_local(0), 0);
  use_zone("JST-9");
  EXPECT_EQ(utc_to_local(kFileTimeLimit - 1), kFileTimeLimit - 1);
  EXPECT_EQ(local_to_utc(at(1601, 1, 1, 10)), at(1601, 1, 1, 1));
}

}  // namespace
}  // namespace mokel
