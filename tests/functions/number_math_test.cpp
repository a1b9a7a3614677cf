// The numeric computations at their edges: wrapping integer parts, the factorial table's
// signs and ends, the remainder's sign, the arc cotangent of signed zeros and the colours.
#include "functions/number_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/shell.h"
#include "graphics/palette.h"

namespace mokel {
namespace {

constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();
constexpr long double kInf = std::numeric_limits<long double>::infinity();

TEST(NumberMath, IntPartTruncatesAndWrapsToSigned32Bits) {
  struct Case {
    long double x;
    int32_t expected;
  };
  const Case cases[] = {
      {-2.7L, -2},
      {2.7L, 2},
      {-0.5L, 0},
      {2147483647.9L, 2147483647},
      {2147483648.0L, -2147483647 - 1},
      {3e9L, -1294967296},
      {-3e9L, 1294967296},
      {4294967301.5L, 5},
      {9223372036854775808.0L, 0},  // 2^63: no 64-bit value
      {9223372036854775807.0L, -1},  // 2^63 - 1, whose low half is all ones
      {-9223372036854775808.0L, 0},
      {9.2e18L, int32_t(uint32_t(uint64_t(9200000000000000000ull)))},
      {1e300L, 0},
      {kInf, 0},
      {kNaN, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(int_part(c.x), c.expected) << double(c.x);
  EXPECT_NEAR(double(frac_part(-2.7L)), -0.7, 1e-15);
  EXPECT_EQ(frac_part(3e9L), 3e9L + 1294967296.0L);  // x minus the wrapped integer part
  EXPECT_TRUE(std::isnan(frac_part(kNaN)));
}

TEST(NumberMath, FactorialFollowsTheTableWithSignsForNegatives) {
  std::array<double, 172> table;
  build_factorial_table(table);
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    int32_t n;
    double expected;
  };
  const Case cases[] = {
      {0, 0},        {1, 1},          {5, 120},      {4, 24},   {-3, -6},  {-4, 24},
      {171, inf},    {200, inf},      {-170, table[170]},       {-169, -table[169]},
      {-171, -inf},  {-2147483647 - 1, -inf},                   {2147483647, inf},
  };
  for (const Case& c : cases) EXPECT_EQ(factorial_of(c.n, table), c.expected) << c.n;
  EXPECT_GT(table[170], 7e306);  // 170! is still finite
}

TEST(NumberMath, ModuloPowerAndArcCotangent) {
  EXPECT_EQ(number_modulo(-7, 3), -1);
  EXPECT_EQ(number_modulo(7, -3), 1);
  EXPECT_EQ(number_modulo(5.5L, 2), 1.5L);
  EXPECT_TRUE(std::isnan(number_modulo(1, 0)));
  EXPECT_EQ(number_power(number_power(2, 3), 2), 64);
  EXPECT_TRUE(std::isnan(number_power(-8, 1.0L / 3)));
  EXPECT_EQ(number_power(-2, 3), -8);

  const long double half_pi = 1.5707963267948966;  // pi / 2 in double precision
  EXPECT_EQ(number_arccotan(0.0L), half_pi);
  EXPECT_EQ(number_arccotan(-0.0L), -half_pi);
  EXPECT_NEAR(double(number_arccotan(-1)), -0.7853981633974483, 1e-15);
  EXPECT_NEAR(double(number_arccotan(1e-300L)), double(half_pi), 1e-15);
  EXPECT_NEAR(double(number_cotan(0.5L)), 1 / std::tan(0.5), 1e-15);
}

TEST(NumberMath, ColourRgbTakesComponentsFromZeroToOne) {
  EXPECT_EQ(colour_rgb(1, 0, 0.5), 8388863u);  // 255 + 128 * 65536
  EXPECT_EQ(colour_rgb(0, 1, 0), 0xFF00u);
  EXPECT_EQ(colour_rgb(2, -1, std::nan("")), 255u);  // limited; not-a-number is 0
}

TEST(NumberMath, ColourShadePicksAShadeOfTheHueGroup) {
  struct Case {
    int32_t index;       // the colour given, by palette index
    double brightness;
    int32_t expected;    // palette index of the result; -1: black (colour number 0)
  };
  const Case cases[] = {
      {1, 1, 1},       // brightest shade of the first group
      {5, 1, 1},       // a darker shade of the group still names the group
      {1, 0.5, 4},     // k = 3 of 6
      {7, 1.0 / 6, 12},  // the next group's darkest shade
      {13, 2, 13},     // above 1 stays at the brightest
      {1, 0, -1},
      {1, -1, -1},
      {1, 0.05, -1},   // rounds to k = 0
      {211, 1, 211},   // greys: white is their brightest
      {222, 1, 211},   // black belongs to the greys too
      {211, 0.5, 216}, // k = 5.5 rounds to 6 of 11 (ties to even)
      {211, 1.0 / 11, 221},
  };
  for (const Case& c : cases) {
    const uint32_t expected = c.expected < 0 ? 0 : colour_of(c.expected);
    EXPECT_EQ(colour_shade(colour_of(c.index), c.brightness), expected) << c.index << " " << c.brightness;
  }
  EXPECT_EQ(colour_shade(16777215, 1), colour_of(kWhiteIndex));
}

TEST(NumberMath, IconCentreColour) {
  uint8_t pixels[1024] = {};
  EXPECT_EQ(icon_centre_colour(pixels), 0u);  // transparent
  pixels[528] = 5;
  EXPECT_EQ(icon_centre_colour(pixels), colour_of(5));
  EXPECT_EQ(icon_centre_colour(nullptr), colour_of(kWhiteIndex));
}

}  // namespace
}  // namespace mokel
