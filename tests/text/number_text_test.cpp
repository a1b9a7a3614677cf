// Number formatting and parsing, digit for digit and bit for bit, and the integer
// conversions of number parameters.
#include "text/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace mokel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(NumberToText, Examples) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-1, "-1"},
      {100, "100"},
      {1e14, "100000000000000"},
      {999999999999999, "999999999999999"},
      {1e15, "1e15"},
      {1.5e15, "1.5e15"},
      {0.5, "0.5"},
      {0.001234, "0.001234"},
      {0.001, "0.001"},
      {0.0001, "1e-4"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {0.1 + 0.2, "0.3"},
      {0.1 + 0.7, "0.8"},
      {M_PI, "3.14159265358979"},
      {M_E, "2.71828182845905"},
      {12345.678, "12345.678"},
      {-2.5e-7, "-2.5e-7"},
      {1e100, "1e100"},
      {1e-300, "1e-300"},
      {123456789.123456789, "123456789.123457"},
      {0.000999999999999999, "9.99999999999999e-4"},
      {DBL_MAX, "1.79769313486232e308"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247e-324"},
      {-1.23456789012345e-308, "-1.23456789012345e-308"},  // the longest text
      {kInf, "1#INF"},
      {-kInf, "-1#INF"},
      {kNaN, "0"},
      {-kNaN, "0"},
      // The added six tenths round up from four tenths of the last digit, where correct
      // rounding would go down, and may carry into a new leading digit.
      {1.0000000000000044, "1.00000000000001"},
      {9.9999999999999947, "10"},
      {99999999999999.95, "100000000000000"},
  };
  for (const auto& c : cases) {
    Text out("old");
    number_to_text(c.x, out);
    EXPECT_EQ(std::string(out.view()), c.text) << c.x;
    EXPECT_LE(out.length(), kMaxNumberText);
    EXPECT_EQ(std::string(number_to_text(c.x).view()), c.text);
  }
}

// Whole numbers take a short path; their texts must be the plain digits the general steps give,
// on both sides of where the short path ends.
TEST(NumberToText, WholeNumbersArePlainDigitsAroundTheShortPathsEdge) {
  const double cases[] = {1, -1, 7, 10, 99, 100, 12345678, -12345678, 99999999, -99999999,
                          100000000, -100000000, 100000001, 123456789012345.0};
  for (double x : cases) {
    EXPECT_EQ(std::string(number_to_text(x).c_str()), std::to_string(static_cast<long long>(x))) << x;
  }
  uint64_t state = 12345;
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    long long v = static_cast<long long>((state >> 33) % 200000000ULL) - 100000000LL;
    EXPECT_EQ(std::string(number_to_text(static_cast<double>(v)).c_str()), std::to_string(v));
  }
  EXPECT_EQ(std::string(number_to_text(0.5).c_str()), "0.5");
  EXPECT_EQ(std::string(number_to_text(-2.25).c_str()), "-2.25");
}

TEST(TextToNumber, Examples) {
  struct Case {
    const char* s;
    double x;
  } cases[] = {
      {"12", 12},
      {"  -12.5", -12.5},
      {"\t-12.5", -12.5},
      {"1,5", 1.5},
      {"1.5 E -3", 0.0015},
      {"--5", 5},
      {"+-+7", -7},
      {".5", 0.5},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"0x1A", 0},
      {" 7 8", 7},
      {"3e", 3},
      {"1e", 1},
      {"1e600", kInf},
      {"1e-600", 0},
      {"-1e600", -kInf},
      {"1#INF", kInf},
      {"-1#INF", kInf},  // the sign is not applied to the marker
      {"0#INF", kInf},
      {"1 #INF", kInf},
      {"2#INF", 2},
      {"1#inf", 1},
      {"1.2.3", 1.2},
      {"-", 0},  // a sign alone is plain zero, not -0
      {"+", 0},
      {"- -", 0},
      {"-abc", -0.0},
      {"2.5e+2", 250},
      {"25e-1", 2.5},
      {"1e511", 1e256 * 1e128 * 1e64 * 1e32 * 1e16 * 1e8 * 1e4 * 1e2 * 10},
      {"1e4294967297", 10},  // the exponent wraps to 1
      {"5e2147483648", 5},   // wraps negative: no scaling
      {"0.1", 0.1},
      {"123.456", 123.456},
      // Decimals are added one by one as rounded quotients, which is not always the nearest
      // double: 0.1 + 0.02 + 0.003, each sum rounded.
      {"0.123", 0.12300000000000001},
      {"3.14159", 3.1415900000000003},
  };
  for (const auto& c : cases) {
    const double got = text_to_number(c.s);
    EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(c.x))
        << "'" << c.s << "' gives " << got << ", expected " << c.x;
  }
  EXPECT_EQ(text_to_number(Text("4\0" "5", 3)), 4);  // stops at the 0 byte
  EXPECT_EQ(text_to_number(static_cast<const char*>(nullptr)), 0);
}

TEST(NumberToInteger, NearestIntTiesToEven) {
  struct Case {
    double x;
    int32_t want;
  } cases[] = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {-0.5, 0},
      {-1.5, -2},
      {-2.6, -3},
      {2147483647.4, INT_MAX},
      {2147483647.5, INT_MIN},  // rounds outside
      {-2147483648.5, INT_MIN},  // ties to the even -2147483648, which fits
      {-2147483649.0, INT_MIN},
      {1e10, INT_MIN},
      {kInf, INT_MIN},
      {-kInf, INT_MIN},
      {kNaN, INT_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(nearest_int(c.x), c.want) << c.x;
}

TEST(NumberToInteger, ScaledForms) {
  EXPECT_EQ(scaled_int(1.5, kPixelsPerField), 48);
  EXPECT_EQ(scaled_int(3.0 / 64, kPixelsPerField), 2);   // 1.5
  EXPECT_EQ(scaled_int(1.0 / 64, kPixelsPerField), 0);   // 0.5
  EXPECT_EQ(scaled_int(1, kTicksPerSecond), 18);
  EXPECT_EQ(scaled_int(10, kTicksPerSecond), 182);
  // 0.0005 is a little above 1/2000, but the product rounds to exactly 0.5 first.
  EXPECT_EQ(scaled_int(0.0005, kMillisecondsPerSecond), 0);
  EXPECT_EQ(scaled_int(0.0015, kMillisecondsPerSecond), 2);

  struct Case {
    double x;
    int32_t want;
  } colours[] = {{0, 0},     {1, 255},  {0.5, 128}, {1.0 / 255, 1}, {-0.1, 0},
                 {2, 255},   {kNaN, 0}, {1e300, 0}, {-1e300, 0}};
  for (const auto& c : colours) EXPECT_EQ(colour_component(c.x), c.want) << c.x;
}

TEST(NumberToInteger, TimeUnits) {
  struct Case {
    double x;
    int64_t want;
  } cases[] = {
      {1.5, 15000000},
      {1e-7, 1},
      {0.00000005, 0},   // 0.5 units: ties to even
      {0.00000015, 2},   // 1.5 units
      {0, 0},
      {-1, 0},
      {kNaN, 0},
      {1e300, INT64_MAX},
      {kInf, INT64_MAX},
      {86400.0 * 365 * 400, 86400LL * 365 * 400 * 10000000},
  };
  for (const auto& c : cases) EXPECT_EQ(time_units(c.x), c.want) << c.x;
}

TEST(NumberToInteger, CeilAndFloor) {
  struct Case {
    double x;
    int32_t ceil, floor;
  } cases[] = {
      {1.5, 2, 1},
      {-1.5, -1, -2},
      {3, 3, 3},
      {-0.0, 0, 0},
      {2147483646.5, INT_MAX, 2147483646},
      {2147483647.5, INT_MIN, INT_MAX},
      {-2147483648.5, INT_MIN + 0, INT_MIN},
      {kNaN, INT_MIN, INT_MIN},
      {kInf, INT_MIN, INT_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ceil_int(c.x), c.ceil) << c.x;
    EXPECT_EQ(floor_int(c.x), c.floor) << c.x;
  }
}

}  // namespace
}  // namespace mokel
