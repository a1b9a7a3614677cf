// Test entry: starts the memory manager once, as start-up does, before any test allocates.
#include <gtest/gtest.h>

#include "memory/memory.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!mokel::memory_start()) return 253;
  return RUN_ALL_TESTS();
}
