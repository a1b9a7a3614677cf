// Deep recursion for the stack tests: frames of a few KiB each, descended until they span a
// given number of bytes.
#pragma once

#include <cstddef>

namespace mokel::test {

// Recurses until the frames span at least `bytes` below `top` (a frame address of the
// caller) and returns the span reached. Every frame keeps a live 4 KiB buffer, so the
// recursion can be neither folded nor turned into a loop.
[[gnu::noinline]] inline size_t descend(const char* top, size_t bytes) {
  volatile char pad[4096];
  pad[0] = 0;
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  const size_t span = static_cast<size_t>(top - here);
  if (span >= bytes) return span;
  const size_t reached = descend(top, bytes);
  return reached + static_cast<size_t>(pad[0]);
}

inline size_t descend_from_here(size_t bytes) {
  return descend(static_cast<const char*>(__builtin_frame_address(0)), bytes);
}

}  // namespace mokel::test
