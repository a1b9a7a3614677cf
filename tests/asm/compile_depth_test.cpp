// The assembler refuses expressions nested deeper than the compiler compiles, at exactly the
// depth where the compiler would leave them out: the deepest one it accepts runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "asm/assembler.h"
#include "asm/assembler_internal.h"
#include "core/runtime.h"
#include "exec/handlers.h"
#include "platform/headless/headless_platform.h"

namespace mokel {
namespace {

static_assert(source::kMaxCompileDepth == kMaxCompileNesting);

struct ConsoleCapture : platform::HeadlessPlatform {
  std::string out;
  void console_write(std::string_view text, bool to_error) override {
    if (!to_error) out.append(text);
  }
};

std::string run_image(std::vector<uint8_t> image) {
  auto capture = std::make_unique<ConsoleCapture>();
  ConsoleCapture* console = capture.get();
  platform::install(std::move(capture));
  RunRequest request;
  request.image = std::move(image);
  request.program_path = "prog.exe";
  request.seed = 1;
  run_program(request);
  std::string out = console->out;
  reset_runtime_state();
  platform::install(nullptr);
  return out;
}

// console_write (1) > number_text (2) > `sums` sums > the constant 1: sums + 3 levels.
std::string nested_sums(int sums) {
  std::string expr = "1";
  for (int k = 0; k < sums; ++k) expr = "(sum " + expr + " 1)";
  return "program\n  console_on\n  console_write (number_text " + expr + ")\n";
}

TEST(CompileDepth, TheDeepestAcceptedExpressionRuns) {
  const int deepest = kMaxCompileNesting - 3;
  AsmResult ok = assemble_text(nested_sums(deepest), "deep.mks", "");
  ASSERT_TRUE(ok.ok) << ok.diagnostics;
  EXPECT_EQ(run_image(std::move(ok.image)), std::to_string(deepest + 1));

  AsmResult deeper = assemble_text(nested_sums(deepest + 1), "deep.mks", "");
  EXPECT_FALSE(deeper.ok);
  // Reported at the innermost sum's first operand, the first item past the limit.
  const std::string line = nested_sums(deepest + 1).substr(std::string("program\n  console_on\n").size());
  const size_t column = line.find("(sum 1 1)") + 6;
  EXPECT_EQ(deeper.diagnostics, "deep.mks:3:" + std::to_string(column) +
                                    ": the expression nests deeper than the 400 levels the compiler takes; "
                                    "split it with a variable\n");
}

}  // namespace
}  // namespace mokel
