// Start-up, run and reset as the subsystem table drives them, and the run of run_runtime on
// the main thread with a stack deeper than the main thread's own.
#include "core/runtime.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "asm/assembler.h"
#include "base/shell.h"
#include "core/message_loop.h"
#include "core/subsystems.h"
#include "exec/compiler.h"
#include "exec/exec.h"
#include "functions/function_rows.h"
#include "platform/headless/headless_platform.h"
#include "stack_probe.h"
#include "ui/console.h"
#include "ui/ui_rows.h"
#include "values/value_store.h"

namespace mokel {
namespace {

RunRequest request_of(const char* source) {
  RunRequest r;
  AsmResult a = assemble_text(source, "t.mks", "");
  EXPECT_TRUE(a.ok) << a.diagnostics;
  r.image = std::move(a.image);
  r.program_path = "t.mok";
  r.seed = 1;
  return r;
}

// The first of `rows` is in the compile table (and not an engine row of the same code).
bool has_first_row(ExprType table, std::span<const CompileRow> rows) {
  const CompileRow* r = find_compile_row(table, rows[0].code);
  return r != nullptr && r->handler == rows[0].handler;
}

TEST(Subsystems, ARunLeavesStateInEverySubsystemAndResetClearsIt) {
  platform::install(std::make_unique<platform::HeadlessPlatform>());
  RunRequest request = request_of("program\n  console_on\n  wait 1\n  return_code 5\n");
  ASSERT_EQ(run_program(request), 5u);

  struct Check {
    const char* what;
    std::function<bool()> left;  // true while the run's state is still there
  };
  const Check checks[] = {
      {"program: value buffers", [] { return map_buf().count() > 0; }},
      {"engine: threaded code", [] { return exec_array.count > 0; }},
      {"engine: return code", [] { return run_state().return_code != 0; }},
      {"functions: rows", [] { return has_first_row(ExprType::Number, number_function_rows()); }},
      {"ui: rows", [] { return has_first_row(ExprType::Command, ui_command_rows()); }},
      {"ui: console mode", [] { return console_state().console_mode; }},
      {"timing: wait row", [] { return find_compile_row(ExprType::Command, 122) != nullptr; }},
      {"timing: ticks", [] { return timing().ticks > 0; }},
      {"shell: program file", [] { return !shell().program_file_name.empty(); }},
  };
  for (const Check& c : checks) EXPECT_TRUE(c.left()) << "after the run, " << c.what;
  reset_runtime_state();
  for (const Check& c : checks) EXPECT_FALSE(c.left()) << "after the reset, " << c.what;
  platform::install(nullptr);
}

// Runs on the large stack: reports the thread and how deep the stack could go, then lets the
// window be made.
struct StackProbe : platform::HeadlessPlatform {
  bool create_main_window(int32_t w, int32_t h) override {
    const size_t reached = test::descend_from_here(size_t(32) << 20);
    std::fprintf(stderr, "main thread %d, stack %zu MiB\n", gettid() == getpid(), reached >> 20);
    return HeadlessPlatform::create_main_window(w, h);
  }
};

TEST(RunRuntimeDeathTest, RunsOnTheMainThreadWithADeepStackAndExitsWithTheReturnCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::install(std::make_unique<StackProbe>());
        run_runtime(request_of("program\n  return_code 7\n"));
      },
      ::testing::ExitedWithCode(7), "main thread 1, stack 32 MiB");
}

TEST(RunRuntimeDeathTest, WithoutABackendTheRunEndsWithNoWindow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::install(nullptr);
        run_runtime(request_of("program\n  return_code 7\n"));
      },
      ::testing::ExitedWithCode(kExitNoWindow), "no platform backend");
}

}  // namespace
}  // namespace mokel
