/*
 * Holds the one shared state, created on first use; random_real advances the seed in it, while
 * time_seed and build_factorial_table work only on their arguments.
 */
#include "base/shell.h"

namespace mokel {

ShellState& shell() {
  static ShellState s;
  return s;
}

uint32_t time_seed(int32_t day, int32_t minute, int32_t second, int32_t milliseconds) {
  uint32_t mix = static_cast<uint32_t>(minute) * 2567u + static_cast<uint32_t>(second) * 137u +
                 static_cast<uint32_t>(milliseconds);
  return mix * 486875u - static_cast<uint32_t>(day) * 1331825386u;
}

double random_real() {
  uint32_t& seed = shell().random_seed;
  // Wraps modulo 2^32: seed 0 becomes 2531011, returned as about 0.00059.
  seed = seed * 214013u + 2531011u;
  return static_cast<double>(seed) * (1.0 / 4294967296.0);
}

void build_factorial_table(std::array<double, 172>& table) {
  table[0] = 0.0;  // programs rely on 0! reading as 0
  // Kept apart from table[0], whose zero would wipe out every later product.
  long double f = 1.0L;
  table[1] = 1.0;
  // Stops at 171!, the largest factorial a double can hold.
  for (int i = 2; i < 172; ++i) {
    f *= i;
    table[i] = static_cast<double>(f);
  }
}

}  // namespace mokel
