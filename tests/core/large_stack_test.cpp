#include "core/large_stack.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

#include "stack_probe.h"

namespace mokel {
namespace {

constexpr size_t kMiB = size_t(1) << 20;
// Four times what a main thread gets by default: this depth only fits a stack of its own.
constexpr size_t kDeep = 32 * kMiB;

TEST(LargeStack, DeepRecursionRunsOnTheCallingMainThread) {
  ASSERT_EQ(gettid(), getpid()) << "the test runner calls tests on the main thread";
  const pthread_t caller = pthread_self();
  bool same_thread = false;
  pid_t tid = 0;
  size_t reached = 0;
  const bool used = run_on_large_stack([&] {
    same_thread = pthread_equal(pthread_self(), caller) != 0;
    tid = gettid();
    reached = test::descend_from_here(kDeep);
  });
  EXPECT_TRUE(used);
  EXPECT_TRUE(same_thread);
  EXPECT_EQ(tid, getpid());
  EXPECT_GE(reached, kDeep);
}

TEST(LargeStack, NestedRunsReturnToTheirOwnCallers) {
  int order = 0, outer_after = 0, inner = 0;
  size_t reached = 0;
  EXPECT_TRUE(run_on_large_stack([&] {
    EXPECT_TRUE(run_on_large_stack([&] {
      inner = ++order;
      reached = test::descend_from_here(kDeep);
    }, 64 * kMiB));
    outer_after = ++order;
  }));
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(outer_after, 2);
  EXPECT_GE(reached, kDeep);
}

// A stack that cannot be had (too small to hold the guard and a frame, or too large to map):
// the function still runs, once, on the caller's stack.
TEST(LargeStack, WithoutAStackOfItsOwnTheFunctionRunsHere) {
  for (size_t bytes : {size_t(0), size_t(4096), SIZE_MAX, SIZE_MAX / 2}) {
    int runs = 0;
    const char* caller_frame = static_cast<const char*>(__builtin_frame_address(0));
    size_t distance = SIZE_MAX;
    EXPECT_FALSE(run_on_large_stack([&] {
      runs++;
      const char* here = static_cast<const char*>(__builtin_frame_address(0));
      distance = static_cast<size_t>(caller_frame - here);
    }, bytes)) << bytes;
    EXPECT_EQ(runs, 1) << bytes;
    EXPECT_LT(distance, kMiB) << "ran on the caller's stack, " << bytes;
  }
}

TEST(LargeStack, AnExceptionIsRethrownOnTheCallersStack) {
  EXPECT_THROW(run_on_large_stack([] {
    test::descend_from_here(kMiB);
    throw std::runtime_error("from the large stack");
  }), std::runtime_error);
  int runs = 0;
  EXPECT_TRUE(run_on_large_stack([&] { runs++; }));  // the next run gets a fresh stack
  EXPECT_EQ(runs, 1);
}

// Going past the end faults on the guard instead of writing into whatever is mapped below.
TEST(LargeStackDeathTest, OverflowingTheStackFaults) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(run_on_large_stack([] { test::descend_from_here(8 * kMiB); }, 2 * kMiB), "");
}

}  // namespace
}  // namespace mokel
