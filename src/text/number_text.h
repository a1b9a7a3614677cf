// Numbers as texts and texts as numbers, and the conversions with which handlers turn
// number parameters into integers.
//
// The formatter and the parser are fixed sequences of double operations (each one rounded
// to nearest), not library calls: the last digit a program prints, and the exact value it
// reads back, depend on that order, so programs see the same digits everywhere. Neither
// depends on the locale: "." is written, "." and "," are read.
#pragma once

#include <cstdint>

#include "text/text.h"

namespace mokel {

// At most 15 significant digits, fixed notation for exponents -3..14, otherwise d.ddde-N /
// d.ddeN. Positive infinity is "1#INF", negative infinity "-1#INF", zero and NaN "0".
void number_to_text(double x, Text& out);
Text number_to_text(double x);

// Longest number the formatter writes ("-1.23456789012345e-308").
inline constexpr int kMaxNumberText = 22;

// Reads a number from the start of s up to its first 0 byte; never fails (no number gives 0).
// Leading '+', '-', blanks and tabs are skipped, each '-' flipping the sign; "." or ","
// separates the decimals; an exponent may follow; "1#INF" and "0#INF" read as infinity.
double text_to_number(const char* s);
inline double text_to_number(const Text& t) { return text_to_number(t.c_str()); }

// The nearest 32-bit integer, ties to even; -2147483648 for NaN and for values outside.
int32_t nearest_int(double x);
// nearest_int(x * f), the product rounded to a double first.
inline int32_t scaled_int(double x, double f) {
  const double p = x * f;
  return nearest_int(p);
}
// A colour intensity 0..1 as 0..255 (NaN gives 0).
int32_t colour_component(double x);
// Seconds in 100-nanosecond units, ties to even; negative and NaN give 0, too large values
// the largest 64-bit integer.
int64_t time_units(double x);
// The nearest integer at or above / at or below x; -2147483648 for NaN and values outside.
int32_t ceil_int(double x);
int32_t floor_int(double x);

// Factors used with scaled_int across the runtime.
inline constexpr double kPixelsPerField = 32;      // map cells to pixels
inline constexpr double kDrawSizeScale = 64;       // size parameter of two drawing commands
inline constexpr double kMillisecondsPerSecond = 1000;
inline constexpr double kTicksPerSecond = 18.20648;  // the 55 ms animation timer

}  // namespace mokel
