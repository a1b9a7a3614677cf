/*
 * Random times counted in ms from 1601 are split into calendar fields, compared with gmtime_r in
 * UTC, then joined back into the same count.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <random>

#include "platform/civil_time.h"

namespace mokel::platform {
namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixFrom1601 = 11644473600LL;

TEST(CivilTime, AgreesWithTheCLibraryCalendar) {
  // The fixed seed draws the same times on every run, so a failure repeats.
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int64_t> secs(0, 910692730085LL);  // up to the year 30827
  for (int i = 0; i < 5000; ++i) {
    int64_t s = secs(rng);
    // Draws below kUnixFrom1601 turn negative, which gmtime_r reads as dates before 1970.
    std::time_t unix_secs = static_cast<std::time_t>(s - kUnixFrom1601);
    std::tm ref{};
    ASSERT_NE(gmtime_r(&unix_secs, &ref), nullptr);
    LocalTime t = local_time_from_ms(s * 1000 + 123);
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    ASSERT_EQ(t.year, ref.tm_year + 1900) << s;
    ASSERT_EQ(t.month, ref.tm_mon + 1) << s;
    ASSERT_EQ(t.day, ref.tm_mday) << s;
    ASSERT_EQ(t.day_of_week, ref.tm_wday) << s;
    ASSERT_EQ(t.hour, ref.tm_hour) << s;
    ASSERT_EQ(t.minute, ref.tm_min) << s;
    ASSERT_EQ(t.second, ref.tm_sec) << s;
    ASSERT_EQ(t.milliseconds, 123);
    ASSERT_EQ(ms_from_local_time(t), s * 1000 + 123);
  }
}

}  // namespace
}  // namespace mokel::platform
