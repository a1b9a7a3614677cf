#include "core/large_stack.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <exception>

#if defined(MOKEL_SANITIZED)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace mokel::large_stack_detail {
namespace {

// More than one page: a frame with large locals could step over a single guard page and land
// in mapped memory below the region.
constexpr size_t kGuardBytes = size_t(64) << 10;

struct Fibre {
  void (*fn)(void*) = nullptr;
  void* arg = nullptr;
  ucontext_t caller{};
  ucontext_t own{};
  std::exception_ptr failure;
  volatile bool finished = false;  // set on the fibre's stack, read after getcontext's second return
  // The stacks as the address sanitizer knows them, for the switches.
  char* stack = nullptr;
  size_t stack_size = 0;
  void* fake_stack = nullptr;
  const void* caller_bottom = nullptr;
  size_t caller_size = 0;
};

// The fibre being entered: makecontext passes only int arguments, so the entry function
// picks its record up here before anything else can run on this thread.
thread_local Fibre* entering = nullptr;

// The address sanitizer keeps shadow state per stack; it is told about every switch so that
// its checks, its fake frames and the unpoisoning on throw refer to the stack really in use.
void sanitizer_start_switch(void** fake_stack_save, const void* bottom, size_t size) {
#if defined(MOKEL_SANITIZED)
  __sanitizer_start_switch_fiber(fake_stack_save, bottom, size);
#else
  (void)fake_stack_save, (void)bottom, (void)size;
#endif
}

void sanitizer_finish_switch(void* fake_stack_save, const void** bottom_old, size_t* size_old) {
#if defined(MOKEL_SANITIZED)
  __sanitizer_finish_switch_fiber(fake_stack_save, bottom_old, size_old);
#else
  (void)fake_stack_save, (void)bottom_old, (void)size_old;
#endif
}

void fibre_entry() {
  Fibre* f = entering;
  sanitizer_finish_switch(nullptr, &f->caller_bottom, &f->caller_size);
  try {
    f->fn(f->arg);
  } catch (...) {
    f->failure = std::current_exception();  // unwinding cannot cross the switch: carried over
  }
  f->finished = true;
  // Leaving for good: a null save slot lets the sanitizer drop this stack's fake frames.
  sanitizer_start_switch(nullptr, f->caller_bottom, f->caller_size);
  setcontext(&f->caller);  // never comes back: the caller unmaps this stack
  std::abort();            // only if the caller's context could not be restored
}

void release(void* region, size_t bytes) {
#if defined(MOKEL_SANITIZED)
  // The entry frame never returns, so its redzones stay poisoned; memory mapped here later
  // must not inherit them.
  ASAN_UNPOISON_MEMORY_REGION(region, bytes);
#endif
  munmap(region, bytes);
}

// Runs the fibre on its stack and comes back when it has finished; false when the switch
// could not be made. The switch is getcontext/setcontext rather than swapcontext, whose
// sanitizer interceptor warns on every first use although the switches are annotated.
// Kept apart from run() so that no local of run() lives across getcontext, which returns
// twice, the way setjmp does; what this function reads after it lives in the record.
[[gnu::noinline]] bool enter(Fibre& f, char* stack, size_t size) {
  if (getcontext(&f.own) != 0) return false;
  f.own.uc_stack.ss_sp = stack;
  f.own.uc_stack.ss_size = size;
  f.own.uc_link = nullptr;
  makecontext(&f.own, fibre_entry, 0);
  f.stack = stack;
  f.stack_size = size;
  entering = &f;
  if (getcontext(&f.caller) != 0) return false;
  if (!f.finished) {  // first return: go to the fibre
    sanitizer_start_switch(&f.fake_stack, f.stack, f.stack_size);
    setcontext(&f.own);
    sanitizer_finish_switch(f.fake_stack, nullptr, nullptr);  // the switch was refused
    entering = nullptr;
    return false;
  }
  sanitizer_finish_switch(f.fake_stack, nullptr, nullptr);  // back from the finished fibre
  entering = nullptr;
  return true;
}

}  // namespace

bool run(void (*fn)(void*), void* arg, size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  if (bytes > SIZE_MAX - page || bytes < kGuardBytes + 16 * page) {
    fn(arg);
    return false;
  }
  const size_t size = (bytes + page - 1) / page * page;
  void* region = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (region == MAP_FAILED) {
    fn(arg);  // no room for a stack of its own: run here, as deep as it goes
    return false;
  }
  Fibre f;
  f.fn = fn;
  f.arg = arg;
  const bool ran = mprotect(region, kGuardBytes, PROT_NONE) == 0 &&
                   enter(f, static_cast<char*>(region) + kGuardBytes, size - kGuardBytes);
  release(region, size);
  if (!ran) {
    fn(arg);
    return false;
  }
  if (f.failure) std::rethrow_exception(f.failure);
  return true;
}

}  // namespace mokel::large_stack_detail
