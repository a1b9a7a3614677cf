// Image bytes all the way to a bounded run: the program image check, the loader, the compiler
// and the handlers, in process, on the headless platform.
//
// A run is bounded even when the program never waits: loops let a tick through every 50
// passes and the headless window closes after kMaxTicks ticks, which ends the program.
// Recursion alone lets no tick through, and a mutated constant easily turns a small
// recursive program into one that calls itself for hours, so a watchdog asks the program to
// quit after kRunBudgetMs, the way closing the window would; the fuzzer's own -timeout still
// catches code that never looks at the quit request. A program that asks to end the process
// (out of memory) reaches the exit handler, which unwinds back here instead. Internal error
// reports are expected on damaged images; their box is silenced so that the fuzzer spends
// its time on the runs.
#include <pthread.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/runtime_error.h"
#include "core/runtime.h"
#include "exec/exec.h"
#include "image/image_reader.h"
#include "image/image_records.h"
#include "memory/memory.h"
#include "platform/headless/headless_platform.h"
#include "platform/platform.h"

namespace {

constexpr int64_t kMaxTicks = 4;
constexpr long kRunBudgetMs = 50;
// The runtime runs programs on a thread with a large stack (nesting is one native frame per
// item); so does the fuzzer, or deep but valid trees would be reported as stack overflows.
constexpr size_t kStackBytes = size_t(256) << 20;

struct ExitRequest {
  uint32_t code;
};

[[noreturn]] void throw_exit(uint32_t code) { throw ExitRequest{code}; }
void quiet_box(std::string_view, std::string_view, mokel::BoxIcon) {}

struct Job {
  const uint8_t* data;
  size_t size;
};

void* run_one(void* arg) {
  const Job& job = *static_cast<const Job*>(arg);
  mokel::platform::HeadlessOptions options;
  options.max_ticks = kMaxTicks;
  options.start_time_ms = 0;  // the same virtual clock every run
  mokel::platform::install(std::make_unique<mokel::platform::HeadlessPlatform>(options));
  mokel::RunRequest request;
  request.image.assign(job.data, job.data + job.size);
  request.program_path = "fuzz.mok";
  request.seed = 1;
  try {
    mokel::run_program(request);
  } catch (const ExitRequest&) {
    mokel::shutdown_run();
  }
  mokel::reset_runtime_state();
  mokel::internal_error_log().reset();
  return nullptr;
}

timespec deadline_after(long ms) {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  t.tv_sec += ms / 1000;
  t.tv_nsec += (ms % 1000) * 1000000;
  if (t.tv_nsec >= 1000000000) {
    t.tv_sec += 1;
    t.tv_nsec -= 1000000000;
  }
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mokel::memory_start();
  mokel::set_exit_handler(throw_exit);
  mokel::set_error_box(quiet_box);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Job job{data, size};
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0) return 0;
  bool started = pthread_attr_setstacksize(&attr, kStackBytes) == 0 &&
                 pthread_create(&thread, &attr, run_one, &job) == 0;
  pthread_attr_destroy(&attr);
  if (started) {
    timespec deadline = deadline_after(kRunBudgetMs);
    while (pthread_timedjoin_np(thread, nullptr, &deadline) != 0) {
      // The run thread clears return and break bits with plain read-modify-writes, which may
      // lose a quit bit set in between: it is set again until the run is over.
      __atomic_fetch_or(&mokel::exec_flags, mokel::kExecQuit, __ATOMIC_SEQ_CST);
      deadline = deadline_after(10);
    }
  } else {
    run_one(&job);
  }
  return 0;
}
