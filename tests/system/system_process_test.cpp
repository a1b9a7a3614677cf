// Whole runs of the built runtime: dialogs answered by an input script and by their defaults,
// and a sandboxed run that may not start programs or leave its folder.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct RunResult {
  std::string out, err;
  int status = -1;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SystemProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mokel-system.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // mokel run --headless OPTIONS prog.mks, in dir_, with standard input from /dev/null.
  RunResult run(const std::string& program, const std::string& options) {
    RunResult r;
    const char* bin = std::getenv("MOKEL_BIN");
    if (bin == nullptr) bin = MOKEL_BUILT_BIN;
    std::ofstream(dir_ / "prog.mks") << program;
    const std::string cmd = "cd '" + dir_.string() + "' && '" + bin + "' run --headless " + options +
                            " prog.mks < /dev/null > out.txt 2> err.txt";
    const int status = std::system(cmd.c_str());
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(dir_ / "out.txt");
    r.err = slurp(dir_ / "err.txt");
    return r;
  }
  fs::path dir_;
};

// Answers are taken in script order, each by the next dialog that can use it; one that came
// before its dialog opened waits for it. A message box passes over text answers.
TEST_F(SystemProcess, DialogsTakeTheScriptsAnswersElseTheirDefaults) {
  std::ofstream(dir_ / "answers.txt") << "0 answer Jan Nov\xC3\xA1k # kept as typed\n"
                                         "0 button 3\n"
                                         "0 button 2\n"
                                         "100000 answer never\n";
  const RunResult r = run(R"(program "Dialogs"
  console_on
  wait 0.3
  console_write (text_join (input_dialog (caption: "Jméno") (line1: "Jak se jmenuješ?") (text: "nikdo")) "|")
  console_write (text_join (number_text (message_box (text: "Uložit?") (buttons: 3))) "|")
  console_write (text_join (input_dialog (text: "nikdo")) "|")
  console_write (text_join (number_text (message_box (text: "Znovu?") (buttons: 4) (default: 2))) "|")
  console_write (text_join (input_dialog (text: "nikdo")) "|")
  message_box (text: "Konec")
)", "--input answers.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Jan Nov\xC3\xA1k # kept as typed|2||7|nikdo|");
  EXPECT_NE(r.err.find("[Jm\xC3\xA9no] Jak se jmenuje\xC5\xA1?\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[] Konec\n"), std::string::npos) << r.err;
}

TEST_F(SystemProcess, ABadDialogEventStopsTheStart) {
  std::ofstream(dir_ / "bad.txt") << "0 button 4\n";
  const RunResult r = run("program\n  console_on\n", "--input bad.txt");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("bad.txt:1: bad button number '4' (1..3)"), std::string::npos) << r.err;
}

// C: is the sandbox: files land in it, programs are refused with the error flag, and a
// drive outside it is refused before the start.
TEST_F(SystemProcess, ASandboxRefusesProgramsAndKeepsNamesInside) {
  fs::create_directory(dir_ / "box");
  const std::string program = R"(program "Box"
  number r
  console_on
  file_create "\\..\\..\\inside.txt"
  r = (run_program "touch made.txt")
  console_write (text_join (number_text r) " " (current_dir))
  if (file_error)
    console_write " refused"
)";
  const RunResult boxed = run(program, "--sandbox box");
  EXPECT_EQ(boxed.status, 0) << boxed.err;
  EXPECT_EQ(boxed.out, "1 C:\\ refused");
  EXPECT_TRUE(fs::exists(dir_ / "box" / "inside.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "box" / "made.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "made.txt"));

  const RunResult outside = run(program, "--sandbox box --drive D=.");
  EXPECT_EQ(outside.status, 2);
  EXPECT_NE(outside.err.find("lies outside the --sandbox folder"), std::string::npos) << outside.err;
  const RunResult missing = run(program, "--sandbox nowhere");
  EXPECT_EQ(missing.status, 2);
}

}  // namespace
