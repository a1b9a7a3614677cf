// The headless console as a real process sees it: standard input that never ends a line, and
// standard output that cannot be written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../support/headless_run.h"

namespace {

namespace fs = std::filesystem;

using mokel::test::Outcome;

class HeadlessProcess : public mokel::test::ScratchDirTest {
 protected:
  // Runs the program with the shell redirections `redirect` (standard output goes to out.txt
  // unless they say otherwise; standard error always goes to err.txt).
  Outcome run(const std::string& program, const std::string& redirect) {
    std::ofstream(dir_ / "prog.mks") << program;
    // A read that never returns would hang the test: the time limit turns it into a failure.
    return mokel::test::run_headless(dir_, "'" + (dir_ / "prog.mks").string() + "'", redirect);
  }
  std::string file(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return "'" + (dir_ / name).string() + "'";
  }
};

// Prints the length of each of three lines read.
constexpr const char* kLengths = R"(program "Lengths"
  text line
  console_on
  line = console_read
  console_write (text_join (number_text (text_length line)) " ")
  line = console_read
  console_write (text_join (number_text (text_length line)) " ")
  line = console_read
  console_write (number_text (text_length line))
)";

TEST_F(HeadlessProcess, AReadStopsAtTheLineLimitEvenWithoutALineBreak) {
  // Endless input without a line break still gives lines of the limit.
  Outcome zero = run(kLengths, "</dev/zero");
  EXPECT_EQ(zero.status, 0) << zero.err;
  EXPECT_EQ(zero.out, "8192 8192 8192");

  // The rest of a long line is the next read; a break right after the limit ends the line;
  // characters are counted after conversion (two UTF-8 bytes of "č" are one).
  struct Case { std::string input, lengths; };
  std::string cs;
  for (int i = 0; i < 8193; ++i) cs += "\xC4\x8D";
  const Case cases[] = {
      {std::string(8200, 'a') + "\nxyz\n", "8192 8 3"},
      {std::string(8192, 'a') + "\nxyz\n", "8192 3 0"},
      {std::string(8192, 'a') + "\r\nxyz\n", "8192 0 3"},
      {cs + "\nab\n", "8192 1 2"},
  };
  for (const Case& c : cases) {
    Outcome r = run(kLengths, "<" + file("in.txt", c.input));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.lengths) << c.input.substr(0, 20);
  }
}

constexpr const char* kHello = R"(program "Hello"
  console_on
  console_write "hello"
  return_code %s
)";

std::string hello(const char* code) {
  char buf[200];
  std::snprintf(buf, sizeof buf, kHello, code);
  return buf;
}

TEST_F(HeadlessProcess, AFailedWriteToStandardOutputFailsTheRun) {
  struct Case { const char* redirect; const char* code; int status; const char* reason; };
  const Case cases[] = {
      {">/dev/full", "0", 1, "No space left on device"},
      {">/dev/full", "7", 7, "No space left on device"},  // the program's own failure code stays
      {">&-", "0", 1, "Bad file descriptor"},
  };
  for (const Case& c : cases) {
    Outcome r = run(hello(c.code), c.redirect);
    EXPECT_EQ(r.status, c.status) << c.redirect << " " << r.err;
    EXPECT_EQ(r.err, std::string("mokel: write error on standard output: ") + c.reason + "\n") << c.redirect;
  }
  Outcome fine = run(hello("0"), "");
  EXPECT_EQ(fine.status, 0) << fine.err;
  EXPECT_EQ(fine.out, "hello");
  EXPECT_EQ(fine.err, "");
}

TEST_F(HeadlessProcess, AProgramThatWritesNothingIsNotHurtByAFullOutput) {
  Outcome r = run("program \"Quiet\"\n  console_on\n  console_error \"to stderr\"\n", ">/dev/full");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "to stderr");
}

}  // namespace

namespace {

// The program's clock is local time as the TZ variable of its environment gives it.
TEST_F(HeadlessProcess, LocalTimeFollowsTheTimeZoneOfTheEnvironment) {
  constexpr const char* kHour = R"(program "Hour"
  console_on
  console_write (number_text (time_hour time_now))
)";
  const std::string saved = std::getenv("TZ") ? std::getenv("TZ") : "";
  auto hour_in = [&](const char* zone) {
    setenv("TZ", zone, 1);
    Outcome o = run(kHour, "");
    EXPECT_EQ(o.status, 0) << o.err;
    return std::atoi(o.out.c_str());
  };
  // Two runs may straddle the turn of an hour; a second pair cannot straddle it as well.
  int shift = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    int utc = hour_in("UTC"), ahead = hour_in("UTC-5"), again = hour_in("UTC");
    shift = (ahead - utc + 24) % 24;
    if (utc == again) break;
  }
  setenv("TZ", saved.c_str(), 1);
  EXPECT_EQ(shift, 5);
}

}  // namespace
