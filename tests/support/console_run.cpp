/*
 * Runs a program image inside the test process and returns its standard output as lines. The
 * installed backend borrows the headless parts but puts itself in as the console, so the program's
 * writes collect in its string. That string belongs to the backend, so it is split into lines
 * before the runtime is reset and the backend uninstalled.
 */
#include "console_run.h"

#include <memory>
#include <sstream>
#include <string_view>

#include "core/runtime.h"
#include "platform/null_parts.h"

namespace mokel::test {
namespace {

// Keeps what the program writes to the console; every other part is the headless backend's.
struct ConsoleCapture : platform::Backend, platform::NullConsole {
  platform::HeadlessPlatform headless;
  std::string out;
  explicit ConsoleCapture(platform::HeadlessOptions o) : headless(std::move(o)) {}
  const char* name() const override { return "console capture"; }
  platform::Parts parts() override {
    platform::Parts p = headless.parts();
    p.console = this;
    return p;
  }
  bool console_open() override { return true; }
  void console_write(std::string_view text, bool to_error) override {
    if (!to_error) out.append(text);
  }
};

}  // namespace

std::vector<std::string> run_console_lines(std::vector<uint8_t> image, const std::string& program_path,
                                           platform::HeadlessOptions options, std::vector<std::string> args) {
  auto capture = std::make_unique<ConsoleCapture>(std::move(options));
  // Ownership moves into install on the next line; this plain pointer stays the way to the
  // captured text and must not be used once the backend is replaced.
  ConsoleCapture* console = capture.get();
  platform::install(std::move(capture));
  RunRequest request;
  request.image = std::move(image);
  request.program_path = program_path;
  request.args = std::move(args);
  request.seed = 1;
  run_program(request);
  std::vector<std::string> lines;
  std::istringstream in(console->out);
  for (std::string line; std::getline(in, line);) {
    // getline splits at LF only, so "a\r\n" arrives as "a\r" and loses its CR here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  reset_runtime_state();
  platform::install(nullptr);
  return lines;
}

}  // namespace mokel::test
