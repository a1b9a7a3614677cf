// A large stack of its own for the run, on the calling thread.
//
// The interpreter nests one native call per nested item and per user-function level, so a
// deep program needs far more stack than a process's main thread has (8 MiB by default). The
// run must stay on the main thread, where a toolkit keeps its windows and its event loop, so
// instead of a second thread it gets a second stack: an anonymous mapping reserved without
// backing store (pages are touched only as deep as the run goes), with a guard at its low end
// so that an overflow faults instead of running into other memory. The function is entered
// with makecontext/swapcontext and the caller resumes when it returns.
#pragma once

#include <cstddef>
#include <type_traits>

namespace mokel {

inline constexpr size_t kLargeStackBytes = size_t(1) << 30;

namespace large_stack_detail {
bool run(void (*fn)(void*), void* arg, size_t bytes);
}  // namespace large_stack_detail

// Runs fn() to its end on a fresh stack of `bytes` (the guard included) on this thread. When
// the stack cannot be mapped, fn runs on the current stack, as deep as that goes. Returns
// whether the large stack was used. An exception leaving fn is rethrown here, on the caller's
// stack.
template <class F>
bool run_on_large_stack(F&& fn, size_t bytes = kLargeStackBytes) {
  using Fn = std::remove_reference_t<F>;
  return large_stack_detail::run([](void* f) { (*static_cast<Fn*>(f))(); },
                                 const_cast<void*>(static_cast<const void*>(&fn)), bytes);
}

}  // namespace mokel
