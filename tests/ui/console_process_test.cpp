// A console program run as a real process: lines piped into its standard input, answers read
// from its standard output, texts converted between the terminal's UTF-8 and the runtime's
// code page 1250 on the way in and out.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Reads lines until an empty one and answers each in upper case with its length. The write
// before console_on goes nowhere.
constexpr const char* kEchoProgram = R"(program "Echo"
  text line
  console_write "hidden"
  console_on
  line = console_read
  while (logic_not (text_equal line))
    console_write (text_join (text_upper line) " " (number_text (text_length line)) new_line)
    line = console_read
  console_error "done"
)";

struct ProcessResult {
  std::string out, err;
  int status = -1;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `mokel run --headless` on the program with `input` piped into its standard input.
ProcessResult run_with_input(const std::string& program, const std::string& input) {
  ProcessResult r;
  const char* bin = std::getenv("MOKEL_BIN");
  if (bin == nullptr) bin = MOKEL_BUILT_BIN;
  if (!fs::exists(bin)) {
    ADD_FAILURE() << bin << " is not the built runtime";
    return r;
  }
  const fs::path dir = fs::temp_directory_path() / ("mokel_console_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "prog.mks") << program;
  const std::string cmd = "'" + std::string(bin) + "' run --headless '" + (dir / "prog.mks").string() + "' > '" +
                          (dir / "out.txt").string() + "' 2> '" + (dir / "err.txt").string() + "'";
  // Standard input is a pipe, written and closed before the program ends.
  FILE* pipe = ::popen(cmd.c_str(), "w");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot start " << cmd;
    return r;
  }
  std::fwrite(input.data(), 1, input.size(), pipe);
  const int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp(dir / "out.txt");
  r.err = slurp(dir / "err.txt");
  fs::remove_all(dir);
  return r;
}

TEST(ConsoleProcess, ReadsPipedLinesAndAnswersOnStandardOutput) {
  // Windows line ends lose their CR too; the empty line ends the program before "not read".
  const ProcessResult r = run_with_input(kEchoProgram, "abc\r\n\xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88\n\nnot read\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ABC 3\r\n\xC5\xBDLU\xC5\xA4OU\xC4\x8CK\xC3\x9D K\xC5\xAE\xC5\x87 13\r\n");
  EXPECT_NE(r.err.find("done"), std::string::npos) << r.err;
}

TEST(ConsoleProcess, EndOfInputReadsAsAnEmptyLine) {
  const ProcessResult r = run_with_input(kEchoProgram, "last line without an end");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "LAST LINE WITHOUT AN END 24\r\n");
}

}  // namespace
