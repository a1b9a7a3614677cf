// Test entry: a fixed time zone, and the memory manager started once, as start-up does, before
// any test allocates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "memory/memory.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Tests that need another zone set their own; the rest see UTC whatever the machine says.
  setenv("TZ", "UTC", 1);
  tzset();
  setenv("MOKEL_BIN", MOKEL_BIN, 0);
  setenv("MOKEL_SOURCE_DIR", MOKEL_SOURCE_DIR, 0);
  if (!mokel::memory_start()) return 253;
  return RUN_ALL_TESTS();
}
