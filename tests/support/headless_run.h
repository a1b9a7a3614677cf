// Running the built runtime headless as a separate process, for tests that check what a
// whole run does: its exit status and what it wrote to standard output and standard error.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace mokel::test {

struct Outcome {
  int status = -1;  // the exit status; -1 when the process did not exit normally
  std::string out, err;
};

// The whole content of a file; empty when it cannot be read.
std::string slurp(const std::filesystem::path& p);

// Runs `mokel run --headless ARGS` (MOKEL_BIN) through the shell, standard output to
// dir/out.txt, then the shell redirections `redirect`, then standard error to dir/err.txt.
// A run that never ends would hang the test: a 60 second limit turns it into a failure.
Outcome run_headless(const std::filesystem::path& dir, const std::string& args, const std::string& redirect = "");

// A test with a scratch folder of its own, `dir_`: made empty before the test, removed after it.
class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::filesystem::path dir_;
};

}  // namespace mokel::test
