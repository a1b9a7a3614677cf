// Other programs started from a program: real child processes, on a real temporary folder
// that is the current folder (drive T:).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../files/files_fixture.h"
#include "system/processes.h"

namespace mokel {
namespace {

namespace fs = std::filesystem;

class Processes : public test::FilesTest {
 protected:
  int32_t run(const char* cmd, bool wait = true) { return run_command(Text(cmd), wait); }
  bool error() {
    const bool e = files_state().file_error;
    files_state().file_error = false;
    return e;
  }
  std::string current() {
    return program_path_text(current_folder());
  }
  // A shell script in the folder, executable.
  void script(const std::string& rel, const std::string& body) {
    std::ofstream(host(rel)) << "#!/bin/sh\n" << body << "\n";
    ::chmod(host(rel).c_str(), 0755);
  }
  // Waits (at most 10 s) for a file a detached program writes.
  bool appears(const std::string& rel) {
    for (int i = 0; i < 1000 && !fs::exists(host(rel)); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(host(rel));
  }
};

TEST_F(Processes, AWaitingStartReturnsTheExitCode) {
  EXPECT_EQ(run("sh -c \"exit 3\""), 3);  // a bare name from the search path; quotes group words
  EXPECT_EQ(run("true"), 0);
  EXPECT_EQ(run("   \t false"), 1);  // leading blanks and control characters go
  EXPECT_EQ(run("sh -c \"kill -9 $$\""), 128 + 9);
  EXPECT_FALSE(error());
  EXPECT_EQ(run(""), 0);
  EXPECT_EQ(run("  "), 0);
}

// The program name goes through the path layer (drive letter, "\", any case), and the
// program starts in the current folder.
TEST_F(Processes, ProgramNamesAreProgramPathsAndStartInTheCurrentFolder) {
  fs::create_directory(host("work"));
  script("Tool.sh", "pwd > where.txt; exit 5");
  EXPECT_EQ(run("cd work"), 0);
  EXPECT_EQ(run("T:\\TOOL.SH"), 5);
  std::ifstream in(host("work/where.txt"));
  std::string where;
  std::getline(in, where);
  EXPECT_EQ(fs::canonical(where), fs::canonical(host("work")));
  EXPECT_EQ(run("..\\tool.sh"), 5);
}

TEST_F(Processes, AMissingProgramRunsThroughTheShellAndFailsCleanly) {
  EXPECT_EQ(run("mokel-no-such-program-here --flag"), 127);
  EXPECT_EQ(run("T:\\missing\\prog"), 127);
  EXPECT_FALSE(error());  // the shell was started; its answer is the result
  EXPECT_EQ(run("exit 4"), 4);  // shell commands work as such
  EXPECT_EQ(run("if true; then exit 6; fi"), 6);
}

// A program started without waiting runs on by itself: the start returns at once with 0,
// and nothing of it is left to wait for.
TEST_F(Processes, AStartWithoutWaitingRunsDetached) {
  script("later.sh", "sleep 0.2; echo done > later.txt");
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(run("T:\\later.sh", false), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(150));
  EXPECT_TRUE(appears("later.txt"));
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);  // no child of this process remains
  EXPECT_EQ(errno, ECHILD);
  EXPECT_EQ(run("exit 9", false), 0);
}

TEST_F(Processes, CdAndDriveChangesAreTheRuntimesOwn) {
  fs::create_directories(host("a/b"));
  struct Case {
    const char* cmd;
    int32_t result;
    const char* folder;
  } cases[] = {
      {"cd a\\b", 0, "T:\\a\\b"}, {"CD ..", 0, "T:\\a"},   {"cd..", 0, "T:\\"}, {"cd\\a", 0, "T:\\a"},
      {"cd nowhere", 1, "T:\\a"}, {"T:", 0, "T:\\a"},      {"Q:", 1, "T:\\a"},  {"cd .  ", 0, "T:\\a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.cmd), c.result) << c.cmd;
    EXPECT_EQ(error(), c.result != 0) << c.cmd;
    EXPECT_EQ(current(), c.folder) << c.cmd;
  }
}

TEST_F(Processes, ASandboxStartsNoProgram) {
  fs::create_directory(host("a"));
  path_state().sandbox = fs::canonical(dir_).string();
  for (bool wait : {true, false}) {
    EXPECT_EQ(run("touch T:\\made.txt", wait), 1);
    EXPECT_TRUE(error());
    EXPECT_EQ(run("mokel-no-such-program", wait), 1);
    EXPECT_TRUE(error());
  }
  EXPECT_FALSE(fs::exists(host("made.txt")));
  EXPECT_EQ(run("cd a"), 0);  // the folder changes stay inside
  EXPECT_EQ(current(), "T:\\a");
}

TEST(CommandWords, BlanksSeparateOutsideQuotes) {
  using V = std::vector<std::string>;
  EXPECT_EQ(command_words("a  b\tc"), (V{"a", "b", "c"}));
  EXPECT_EQ(command_words("\"C:\\Program Files\\x\" -y \"\""), (V{"C:\\Program Files\\x", "-y", ""}));
  EXPECT_EQ(command_words("say\" two words\"!"), (V{"say two words!"}));
  EXPECT_EQ(command_words("   "), V{});
  EXPECT_EQ(command_words("open \"unclosed quote"), (V{"open", "unclosed quote"}));
}

}  // namespace
}  // namespace mokel
