/*
 * Runs the built program as a child process through the shell and collects its exit status and
 * both output streams by way of files in the given folder. ScratchDirTest supplies such a folder,
 * emptied before each test and deleted after it.
 */
#include "headless_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace mokel::test {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Outcome run_headless(const std::filesystem::path& dir, const std::string& args, const std::string& redirect) {
  // MOKEL_BIN must be set in the environment, since a null pointer cannot become a string. The
  // binary's path is quoted, but args goes in bare, so the shell splits and expands it. When the
  // limit strikes, timeout itself exits with 124, which becomes the status.
  const std::string cmd = "timeout 60 '" + std::string(std::getenv("MOKEL_BIN")) + "' run --headless " + args +
                          " >'" + (dir / "out.txt").string() + "' " + redirect + " 2>'" +
                          (dir / "err.txt").string() + "'";
  Outcome r;
  const int st = std::system(cmd.c_str());
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = slurp(dir / "out.txt");
  r.err = slurp(dir / "err.txt");
  return r;
}

// The suite and test names keep the folders of tests running side by side apart.
void ScratchDirTest::SetUp() {
  const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "mokel-" + std::string(t->test_suite_name()) + "-" + t->name() + "-" + std::to_string(::getpid());
  for (char& c : name) {
    if (c == '/') c = '_';  // parameterised tests name their instances with slashes
  }
  dir_ = std::filesystem::temp_directory_path() / name;
  // Clears anything left under the same name, so that the test starts empty.
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
}

void ScratchDirTest::TearDown() { std::filesystem::remove_all(dir_); }

}  // namespace mokel::test
