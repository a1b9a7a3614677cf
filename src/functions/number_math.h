// The computations behind the number functions, free of the execution engine: each takes
// plain values and returns the result a handler gives back. Numbers arrive and leave as long
// double, the precision handlers compute in.
#pragma once

#include <array>
#include <cstdint>

namespace mokel {

// The remainder of a / b with the division truncated toward zero: the sign of a, a magnitude
// below b's; b = 0 gives not-a-number.
long double number_modulo(long double a, long double b);
// Library functions are taken in double precision. The power function of IEEE arithmetic: a negative base with a non-integral exponent gives
// not-a-number.
long double number_power(long double a, long double b);
long double number_cotan(long double x);
// The arc tangent of 1 / x: 0 gives pi/2 and -0 gives -pi/2.
long double number_arccotan(long double x);

// x truncated toward zero to 64 bits, of which the low 32 are read as a signed integer: the
// integer part for |x| < 2^31, wrapped beyond it (3e9 gives -1294967296), 0 for |x| >= 2^63
// and for not-a-number.
int32_t int_part(long double x);
long double frac_part(long double x);

// The factorial of n through the start-up table (entry 0 is 0, entry 171 infinity): n above
// 171 gives infinity; a negative n gives the factorial of -n, negated when -n is odd, and
// negative infinity beyond 170.
double factorial_of(int32_t n, const std::array<double, 172>& table);

// Colour numbers (0x00BBGGRR).
// Components 0..1 each; red + green * 256 + blue * 65536.
uint32_t colour_rgb(double red, double green, double blue);
// The hue of `colour` at `brightness`: 1 is the hue group's brightest shade, values toward 0
// darker ones, 0 and below black. Greys form one group of 11 shades from white.
uint32_t colour_shade(double colour, double brightness);
// The colour of the centre pixel of a 32x32 icon (column 16, row 16 from the bottom left);
// no icon (null) gives white, a transparent pixel 0.
uint32_t icon_centre_colour(const uint8_t* icon_pixels);
inline constexpr int32_t kIconCentrePixel = 16 * 32 + 16;

}  // namespace mokel
