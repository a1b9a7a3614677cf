// The number formatter and parser, and number-to-integer conversions.
//
// Both conversions are written as explicit steps of double arithmetic; this file is compiled
// without contraction into fused multiply-adds so every step is rounded once, as written.
#include "text/number_text.h"

#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mokel {
namespace {

constexpr uint64_t kPlusInfinityBits = 0x7FF0000000000000ull;
constexpr uint64_t kMinusInfinityBits = 0xFFF0000000000000ull;

struct Scale {
  double threshold, factor;
  int k;
};

// Brings m >= 1 below 10 by powers of ten taken at most once each.
constexpr Scale kScaleDown[] = {
    {1e256, 1e-256, 256}, {1e128, 1e-128, 128}, {1e64, 1e-64, 64},
    {1e32, 1e-32, 32},    {1e16, 1e-16, 16},    {1e8, 1e-8, 8},
    {10000, 0.0001, 4},   {100, 0.01, 2},       {10, 0.1, 1},
};

// Brings m < 1 up to 1 or more; each factor is one power above its threshold.
constexpr Scale kScaleUp[] = {
    {1e-256, 1e257, 257}, {1e-128, 1e129, 129}, {1e-64, 1e65, 65}, {1e-32, 1e33, 33},
    {1e-16, 1e17, 17},    {1e-8, 1e9, 9},       {0.0001, 100000, 5}, {0.01, 1000, 3},
    {0.1, 100, 2},        {1, 10, 1},
};

uint64_t bits_of(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

int copy_text(char* out, const char* s) {
  const int n = int(std::strlen(s));
  std::memcpy(out, s, size_t(n));
  return n;
}

// Writes `count` decimal digits of v, leading zeros included.
void put_digits(char* out, uint32_t v, int count) {
  for (int i = count - 1; i >= 0; --i, v /= 10) out[i] = char('0' + v % 10);
}

// The 15 significant digits of m (finite, not zero) into digits; returns the decimal
// exponent.
int mantissa_digits(double m, char* digits) {
  int e = 0;
  if (m >= 1) {
    for (const Scale& s : kScaleDown) {
      if (m >= s.threshold) {
        m = m * s.factor;
        e += s.k;
      }
    }
  } else {
    for (const Scale& s : kScaleUp) {
      if (m < s.threshold) {
        m = m * s.factor;
        e -= s.k;
      }
    }
  }
  // Six tenths of a unit of the fifteenth digit round the mantissa.
  double v = m * 10000000.0;
  v = v + 0.00000006;
  if (v >= 100000000.0) {
    v = v * 0.1;
    e += 1;
  }
  const double hi = std::trunc(v);
  const double lo = std::trunc((v - hi) * 10000000.0);
  put_digits(digits, uint32_t(hi) % 100000000u, 8);
  put_digits(digits + 8, uint32_t(lo) % 10000000u, 7);
  return e;
}

// A whole number of magnitude below 10^8, not zero, as its decimal digits.
int format_small_whole(double x, char* out) {
  uint32_t v = static_cast<uint32_t>(std::fabs(x));
  char digits[8];
  int n = 0;
  while (v != 0) {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  char* p = out;
  if (x < 0) *p++ = '-';
  while (n > 0) *p++ = digits[--n];
  return static_cast<int>(p - out);
}

// The text of x into out (at least 32 bytes); returns its length.
int format_number(double x, char* out) {
  const uint64_t bits = bits_of(x);
  if (bits == kPlusInfinityBits) return copy_text(out, "1#INF");
  if (x == 0 || std::isnan(x)) return copy_text(out, "0");
  // The digit steps give nothing sensible for it; the marker reads back as +infinity.
  if (bits == kMinusInfinityBits) return copy_text(out, "-1#INF");
  // Whole numbers below 10^8, the counters and indexes programs print most, come out of the
  // digit steps as their plain digits; writing them directly gives the same text for less.
  const double magnitude = std::fabs(x);
  if (magnitude < 1e8 && magnitude == std::trunc(magnitude)) return format_small_whole(x, out);

  char d[15];
  const int e = mantissa_digits(std::fabs(x), d);
  int n = 15;
  while (n > 1 && d[n - 1] == '0') --n;

  char* p = out;
  if (x < 0) *p++ = '-';
  if (e >= 0 && e <= 14) {
    std::memcpy(p, d, size_t(e + 1));
    p += e + 1;
    if (n > e + 1) {
      *p++ = '.';
      std::memcpy(p, d + e + 1, size_t(n - e - 1));
      p += n - e - 1;
    }
  } else if (e >= -3 && e <= -1) {
    *p++ = '0';
    *p++ = '.';
    for (int i = 0; i < -e - 1; ++i) *p++ = '0';
    std::memcpy(p, d, size_t(n));
    p += n;
  } else {
    *p++ = d[0];
    if (n > 1) {
      *p++ = '.';
      std::memcpy(p, d + 1, size_t(n - 1));
      p += n - 1;
    }
    *p++ = 'e';
    if (e < 0) *p++ = '-';
    const int mag = e < 0 ? -e : e;
    const int width = mag >= 100 ? 3 : (mag >= 10 ? 2 : 1);
    put_digits(p, uint32_t(mag), width);
    p += width;
  }
  return int(p - out);
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

constexpr double kTenUp[] = {1e256, 1e128, 1e64, 1e32, 1e16, 1e8, 1e4, 1e2};
constexpr double kTenDown[] = {1e-256, 1e-128, 1e-64, 1e-32, 1e-16, 1e-8, 0.0001, 0.01};
constexpr int kTenSteps[] = {256, 128, 64, 32, 16, 8, 4, 2};

// Scales by 10^k (k > 0, or 10^-k when negative) with each power taken at most once, so
// exponents above 511 act as 511. Small powers multiply; nothing divides.
double scale_by_ten(double v, int32_t k, bool negative) {
  for (int i = 0; i < 8; ++i) {
    if (k >= kTenSteps[i]) {
      v = v * (negative ? kTenDown[i] : kTenUp[i]);
      k -= kTenSteps[i];
    }
  }
  if (k >= 1) v = v * (negative ? 0.1 : 10.0);
  return v;
}

}  // namespace

void number_to_text(double x, Text& out) {
  char buf[32];
  out.assign(buf, format_number(x, buf));
}

Text number_to_text(double x) {
  char buf[32];
  return Text(buf, format_number(x, buf));
}

double text_to_number(const char* s) {
  if (s == nullptr) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  bool negative = false;
  while (*p == '+' || *p == '-' || is_blank(*p)) {
    if (*p == '-') negative = !negative;
    ++p;
  }
  if (*p == 0) return 0;  // signs alone: plain zero, not a negative one
  double value = 0;
  for (; is_digit(*p); ++p) value = value * 10 + double(*p - '0');
  if (*p == '.' || *p == ',') {
    double divisor = 1;
    for (++p; is_digit(*p); ++p) {
      divisor = divisor * 10;
      value = value + double(*p - '0') / divisor;
    }
  }
  while (is_blank(*p)) ++p;
  if (*p == 'E' || *p == 'e') {
    bool exp_negative = false;
    for (++p; *p == '+' || *p == '-' || is_blank(*p); ++p) {
      if (*p == '-') exp_negative = !exp_negative;
    }
    uint32_t k = 0;  // wraps like the 32-bit counter it stands for
    for (; is_digit(*p); ++p) k = k * 10u + uint32_t(*p - '0');
    if (k != 0) value = scale_by_ten(value, int32_t(k), exp_negative);
  }
  if (p[0] == '#' && p[1] == 'I' && p[2] == 'N' && p[3] == 'F' && (value == 1 || value == 0)) {
    return std::numeric_limits<double>::infinity();
  }
  return negative ? -value : value;
}

int32_t nearest_int(double x) {
#if defined(__SSE2__)
  // Rounds by the current mode (to nearest, ties to even); NaN and overflow give 0x80000000.
  return _mm_cvtsd_si32(_mm_set_sd(x));
#else
  const double r = std::nearbyint(x);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::numeric_limits<int32_t>::min();
  return int32_t(r);
#endif
}

int32_t colour_component(double x) {
  const int32_t v = scaled_int(x, 255);
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

int64_t time_units(double x) {
  const double p = x * 10000000.0;
  if (!(p > 0)) return 0;  // negative, zero and NaN
  if (p >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  return int64_t(std::nearbyint(p));
}

namespace {
int32_t whole_to_int(double r) {
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::numeric_limits<int32_t>::min();
  return int32_t(r);
}
}  // namespace

int32_t ceil_int(double x) { return whole_to_int(std::ceil(x)); }
int32_t floor_int(double x) { return whole_to_int(std::floor(x)); }

}  // namespace mokel
