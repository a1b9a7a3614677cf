/*
 * Pins exact numbers of the random generator, its time seed and the factorial table. The
 * generator's state lives in shell().random_seed, so the test sets it before drawing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/shell.h"

namespace mokel {
namespace {

TEST(Random, LinearCongruentialSequenceFromTheSeed) {
  shell().random_seed = 0;
  EXPECT_DOUBLE_EQ(random_real(), 2531011.0 / 4294967296.0);
  EXPECT_EQ(shell().random_seed, 2531011u);
  // The next state wraps modulo 2^32.
  uint32_t expected = 2531011u * 214013u + 2531011u;
  random_real();
  EXPECT_EQ(shell().random_seed, expected);
  // The product wraps: the next state is 2531011 - 214013 = 2316998, a result near 0.0005.
  shell().random_seed = 0xFFFFFFFFu;
  double r = random_real();
  EXPECT_GE(r, 0.0);
  EXPECT_LT(r, 1.0);
}

TEST(Random, SeedDependsOnDayMinuteSecondAndMillisecondOnly) {
  EXPECT_EQ(time_seed(1, 0, 0, 0), static_cast<uint32_t>(0u - 1331825386u));
  // The sum is 2844 before the multiplication.
  EXPECT_EQ(time_seed(0, 1, 2, 3), (2567u + 274u + 3u) * 486875u);
  EXPECT_EQ(time_seed(22, 59, 59, 999), time_seed(22, 59, 59, 999));
  EXPECT_NE(time_seed(22, 59, 59, 999), time_seed(23, 59, 59, 999));
}

// Entry 0 is 0, unlike the mathematical 0! = 1; 171! exceeds the range of double.
TEST(Factorial, TableStartsAtZeroAndOverflowsAt171) {
  std::array<double, 172> t{};
  build_factorial_table(t);
  EXPECT_EQ(t[0], 0.0);
  EXPECT_EQ(t[1], 1.0);
  EXPECT_EQ(t[5], 120.0);
  EXPECT_EQ(t[20], 2432902008176640000.0);
  EXPECT_TRUE(std::isfinite(t[170]));
  EXPECT_TRUE(std::isinf(t[171]));
}

}  // namespace
}  // namespace mokel
