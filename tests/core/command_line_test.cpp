#include <gtest/gtest.h>

#include "core/command_line.h"

namespace mokel {
namespace {

TEST(CommandLine, QuotingFollowsTheWindowsRules) {
  struct Case { const char* word; const char* quoted; };
  const Case cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\dir\\", "C:\\dir\\"},
      {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_windows_arg(c.word), c.quoted) << c.word;
}

TEST(CommandLine, SplittingTheLineGivesTheSameWords) {
  const std::vector<std::vector<std::string>> lists = {
      {"a", "b c", "", "\"", "x\\", "x\\\\ y", "\\\"\\", "tab\there", "end\\"},
      {"single"},
      {"\xE8\xED" "sla", "p\xF8\xEDli\x9A \x9Elu\x9Do"},
  };
  for (const auto& args : lists) {
    std::string line = windows_command_line("C:\\Program Files\\prog.mok", args);
    std::vector<std::string> words = split_windows_command_line(line);
    ASSERT_EQ(words.size(), args.size() + 1) << line;
    EXPECT_EQ(words[0], "C:\\Program Files\\prog.mok");
    for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(words[i + 1], args[i]) << line;
  }
}

TEST(CommandLine, PosixPathsLookLikeDrivePaths) {
  EXPECT_EQ(windows_path("/home/kid/hra.mok"), "C:\\home\\kid\\hra.mok");
  EXPECT_EQ(windows_path("/"), "C:\\");
}

}  // namespace
}  // namespace mokel
