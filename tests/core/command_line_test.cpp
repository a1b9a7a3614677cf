// The command line the program reads: every argument, as given, comes back from
// command_line_param, both through the line the runtime writes and through a real run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "functions/text_ops.h"
#include "text/text.h"

// POSIX leaves this declaration to the program; posix_spawn gets it so that the child inherits the
// environment.
extern char** environ;

namespace mokel {
namespace {

namespace fs = std::filesystem;

// Word 0 is the program and arguments count from 1. The result is copied while the temporaries
// that the view may point into still exist.
std::string word(const std::string& line, int32_t n) {
  return std::string(command_line_word(Text(line), n).view());
}

TEST(CommandLine, EveryArgumentReadsBackAsGiven) {
  // Each inner list is one complete argument list. "\x01" and "control" are separate literals
  // because a hex escape would otherwise take the c as another digit.
  const std::vector<std::vector<std::string>> lists = {
      {"", "a", ""},
      {"two words", " lead", "trail ", "tab\there", "new\nline", "\x01" "control"},
      {"a\"b", "next"},
      {"say \"hi\"", "\"\"", "\"quoted\"", "end\"", "\"start", "\" \""},
      {"C:\\dir\\", "C:\\my dir\\", "a\\\"b", "\\\\server\\share", "\\"},
      {"\xE8\xED" "sla", "p\xF8\xEDli\x9A \x9Elu\x9Do"},
      {"x", "\""},  // a lone quote, last
      {},
  };
  for (const auto& args : lists) {
    const std::string line = program_command_line("C:\\Program Files\\prog.mok", args);
    EXPECT_EQ(word(line, 0), "C:\\Program Files\\prog.mok") << line;
    for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(word(line, int32_t(i + 1)), args[i]) << line << " #" << i + 1;
    // Reading one past the last argument gives an empty word, so nothing extra trails the line,
    // even for the list without arguments.
    EXPECT_EQ(word(line, int32_t(args.size() + 1)), "") << line;
  }
}

TEST(CommandLine, OnlyWordsWithBlanksOrQuotesChange) {
  struct Case { const char* word; const char* quoted; };
  // An inner quote is doubled, but only a blank or an empty word brings outer quotes: a"b becomes
  // a""b without them. A backslash before the closing quote stays single.
  const Case cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"a\"b", "a\"\"b"},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"C:\\my dir\\", "\"C:\\my dir\\\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_command_word(c.word), c.quoted) << c.word;
}

TEST(CommandLine, PosixPathsLookLikeDrivePaths) {
  EXPECT_EQ(windows_path("/home/kid/hra.mok"), "C:\\home\\kid\\hra.mok");
  EXPECT_EQ(windows_path("/"), "C:\\");
}

// Prints words 1 .. 8 of its command line, one a line, in brackets.
constexpr const char* kWordsProgram = R"(program "Words"
  number i = 1
  console_on
  while (less i 9)
    console_write (text_join "[" (command_line_param i) "]" new_line)
    i = (sum i 1)
)";

// Runs `mokel run --headless prog.mks ARGS...` with exactly these arguments (no shell between)
// and returns its standard output.
std::string run_with_args(const std::vector<std::string>& args) {
  const char* bin = std::getenv("MOKEL_BIN");
  if (bin == nullptr || !fs::exists(bin)) {
    ADD_FAILURE() << "no built runtime at MOKEL_BIN";
    return "";
  }
  // The process id keeps test processes that run at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("mokel_args_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string prog = (dir / "prog.mks").string(), out = (dir / "out.txt").string();
  // The temporary stream closes at the end of this statement, so the program is fully written
  // before the child reads it.
  std::ofstream(prog) << kWordsProgram;
  std::vector<std::string> argv_text = {bin, "run", "--headless", prog};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // These pointers borrow from argv_text, which must not grow or change until the spawn is done.
  // The list ends with a null pointer, as exec requires.
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // The child's standard output goes to a file, so the parent can simply wait, with no pipe to
  // drain meanwhile.
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  // If the spawn fails, -1 remains, which does not read as a normal exit, and the check below
  // reports it.
  int status = -1;
  if (posix_spawn(&pid, bin, &files, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&files);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  std::ifstream in(out, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  fs::remove_all(dir);
  return text;
}

TEST(CommandLine, ARealRunSeesEveryArgumentAsGiven) {
  const std::vector<std::string> args = {"", "two  blanks", "a\"b", "next", "\\back\\slash\\", "end\"",
                                         "\u010d\u00edsla \"v\" z\u00e1vork\u00e1ch"};
  std::string expected;
  // The program prints eight words whatever it was given, so with seven arguments the eighth line
  // is an empty pair of brackets.
  for (size_t i = 0; i < 8; ++i) expected += "[" + (i < args.size() ? args[i] : std::string()) + "]\r\n";
  EXPECT_EQ(run_with_args(args), expected);
}

}  // namespace
}  // namespace mokel
