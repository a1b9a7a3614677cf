#include "functions/number_math.h"

#include <cmath>

#include "graphics/palette.h"
#include "text/number_text.h"

namespace mokel {

long double number_modulo(long double a, long double b) { return std::fmod(a, b); }  // exact

long double number_power(long double a, long double b) { return std::pow(double(a), double(b)); }

long double number_cotan(long double x) { return 1.0 / std::tan(double(x)); }

long double number_arccotan(long double x) { return std::atan(1.0 / double(x)); }

int32_t int_part(long double x) {
  // Beyond 2^63 (and for not-a-number) the 64-bit conversion has no value; its low half is 0.
  if (!(std::fabs(x) < 9223372036854775808.0L)) return 0;
  const int64_t whole = static_cast<int64_t>(x);  // truncates toward zero
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(whole)));
}

long double frac_part(long double x) { return x - static_cast<long double>(int_part(x)); }

double factorial_of(int32_t n, const std::array<double, 172>& table) {
  if (n >= 0) return table[n > 171 ? 171 : n];
  const int64_t m = -static_cast<int64_t>(n);  // -(-2^31) does not fit in 32 bits
  if (m > 170) return -table[171];
  return (m & 1) ? -table[m] : table[m];
}

uint32_t colour_rgb(double red, double green, double blue) {
  return static_cast<uint32_t>(colour_component(red)) + static_cast<uint32_t>(colour_component(green)) * 256u +
         static_cast<uint32_t>(colour_component(blue)) * 65536u;
}

uint32_t colour_shade(double colour, double brightness) {
  // Hues are groups of six entries from index 1, brightest first; the greys from white on
  // are one group of eleven.
  const int32_t p = index_of(static_cast<uint32_t>(nearest_int(colour)));
  int32_t base = (p - 1) / 6 * 6 + 1;
  int32_t shades = 6;
  if (base >= kFirstGrey) {
    base = kFirstGrey;
    shades = 11;
  }
  int32_t k = nearest_int(brightness * shades);
  if (k <= 0) return 0;
  if (k > shades) k = shades;
  return colour_of(base + shades - k);
}

uint32_t icon_centre_colour(const uint8_t* icon_pixels) {
  const int32_t index = icon_pixels != nullptr ? icon_pixels[kIconCentrePixel] : kWhiteIndex;
  return colour_of(index);
}

}  // namespace mokel
