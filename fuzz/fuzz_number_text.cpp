// Text to number, and the number back to text: the parser never reads past the 0 byte that
// ends its input, and every number it gives formats within the formatter's longest text and
// converts to the integers handlers use without undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "memory/memory.h"
#include "text/number_text.h"
#include "text/text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mokel::memory_start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The parser's contract is a 0-terminated string; an exact-size copy lets the address
  // sanitizer catch a read past the terminator.
  std::string s(reinterpret_cast<const char*>(data), size);
  const double x = mokel::text_to_number(s.c_str());
  mokel::Text t = mokel::number_to_text(x);
  if (t.length() < 1 || t.length() > mokel::kMaxNumberText) {
    std::fprintf(stderr, "fuzz_number_text: %d characters for %.17g\n", t.length(), x);
    std::abort();
  }
  volatile int64_t sink = 0;
  sink = sink + mokel::nearest_int(x) + mokel::ceil_int(x) + mokel::floor_int(x);
  sink = sink + mokel::colour_component(x) + mokel::scaled_int(x, mokel::kPixelsPerField);
  sink = sink ^ mokel::time_units(x);
  return 0;
}
