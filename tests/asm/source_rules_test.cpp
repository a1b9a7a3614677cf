// Rules of the source format a new user runs into: operands an element would ignore, number
// constants, sizes, NUL bytes, unclosed parentheses, media files that are no files. Each
// mistake is one located report; what is accepted assembles to what it says.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <future>

#include "asm/disassembler.h"
#include "asm_fixtures.h"

namespace mokel::testing {
namespace {

// The whole report, one line per mistake.
std::string report_of(const std::string& source, const std::string& dir = "") {
  AsmResult r = assemble_text(source, "game.mks", dir);
  // Success and an empty report must go together: an accepted source gives no messages, and a
  // refused one says why.
  EXPECT_EQ(r.ok, r.diagnostics.empty()) << source;
  return r.diagnostics;
}

// Reports are compared as whole strings, so a second message caused by the same mistake fails the
// case just as a wrong position does.
struct Case {
  const char* what;
  std::string source;
  std::string report;  // the whole report; empty: the source assembles
};

void expect_reports(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(report_of(c.source), c.report) << c.what;
}

TEST(SourceRules, OperandsAnElementWouldIgnoreAreMistakes) {
  expect_reports({
      {"bare operands to an element of parameters only",
       "program\n  text t = \"abc\"\n  console_on\n  console_write (text_left t 2)\n",
       "game.mks:4:28: 'text_left' takes no operands; give its parameters by name: (count: ...) (operand: ...)\n"},
      {"its parameters by those names",
       "program\n  text t = \"abc\"\n  console_write (text_left (count: 2) (operand: t))\n", ""},
      {"an operand to an element that takes none", "program\n  console_on 5\n",
       "game.mks:2:14: 'console_on' takes no operands\n"},
      {"a second operand", "program\n  console_write \"a\" \"b\"\n",
       "game.mks:2:21: 'console_write' takes one operand; this is a second one\n"},
      {"an operand on an indented line", "program\n  console_write \"a\"\n    \"b\"\n",
       "game.mks:3:5: 'console_write' takes one operand; this is a second one\n"},
      {"operand lists take any number", "program\n  wait (sum 1 2 3 4)\n", ""},
      {"@name is written as it stands", "program\n  @console_on 5\n", ""},
  });
}

TEST(SourceRules, OneRuleForNumberConstants) {
  // A declaration and an expression read the same word the same way.
  struct Number {
    const char* word;
    const char* report;  // empty: accepted
    // Looked at for accepted words alone; the refused ones carry 0 as a filler.
    double value;
  };
  // The words lie around the limits of a double. 17976931348623159e292 is 1.7976931348623159e308
  // without its point, just too far above the largest value to round down to it. 1e-400 is too
  // small to hold and becomes 0 without a report, while 5e-324 is the smallest value above 0.
  const Number numbers[] = {
      {"1e309", "'1e309' is too large for a number (the largest is about 1.8e308)", 0},
      {"-1e309", "'-1e309' is too large for a number (the largest is about 1.8e308)", 0},
      {"17976931348623159e292", "'17976931348623159e292' is too large for a number (the largest is about 1.8e308)", 0},
      {"1.7976931348623157e308", "", 1.7976931348623157e308},
      {"1e-400", "", 0},
      {"5e-324", "", 5e-324},
      {"0.5e1", "", 5},
      {"1-2", "'1-2' is not a number", 0},
  };
  for (const Number& n : numbers) {
    std::string report = *n.report ? std::string(n.report) : std::string();
    Built decl = build("number x = " + std::string(n.word) + "\nprogram\n");
    EXPECT_EQ(decl.diagnostics, report.empty() ? "" : "test.mks:1:12: " + report + "\n") << n.word;
    if (decl.ok) {
      // An exact comparison, not a near one: the text has to give precisely this double.
      EXPECT_EQ(decl.image.reals.at(0), n.value) << n.word;
    }
    Built expr = build("number x\nprogram\n  x = " + std::string(n.word) + "\n");
    EXPECT_EQ(expr.diagnostics, report.empty() ? "" : "test.mks:3:7: " + report + "\n") << n.word;
  }
  // Infinity and NaN are values a declaration holds; an expression's constant is a decimal.
  Built inf = build("number big = inf\nnumber low = -inf\nprogram\n");
  ASSERT_TRUE(inf.ok) << inf.diagnostics;
  EXPECT_EQ(inf.image.reals.at(0), HUGE_VAL);
  EXPECT_EQ(inf.image.reals.at(1), -HUGE_VAL);
  EXPECT_EQ(report_of("number x\nprogram\n  x = inf\n"),
            "game.mks:3:7: 'inf' is no number constant in an expression: declare it (number big = inf) and "
            "use the variable\n");
  EXPECT_EQ(report_of("number x\nprogram\n  x = (sum 1 nan)\n"),
            "game.mks:3:14: 'nan' is no number constant in an expression: declare it (number big = nan) and "
            "use the variable\n");
  // Column 16 is the first digit inside the parentheses, after "number x = nan(".
  EXPECT_EQ(report_of("number x = nan(0x7ff8zz)\nprogram\n"),
            "game.mks:1:16: nan(...) holds the 64 bits of the number in hexadecimal, as in nan(0x7ff8000000000001)\n");
}

TEST(SourceRules, SizesAndSettingsAreCheckedNotDropped) {
  // A bad size is reported at the first number of the pair even if the second is the wrong one, as
  // in map 3 0. A setting given twice is reported at its second place. In "-5 x 32" the 32 is the
  // height taken when the source names none.
  expect_reports({
      {"negative map width", "map m = map -2 1\nprogram\n", "game.mks:1:13: a map is at least 1 x 1 cells; this one is -2 x 1\n"},
      {"map of no rows", "map m = map 3 0\nprogram\n", "game.mks:1:13: a map is at least 1 x 1 cells; this one is 3 x 0\n"},
      {"sprite without phases", "sprite s = sprite 0 1\nprogram\n",
       "game.mks:1:19: a sprite has at least one phase and one direction; this one has 0 x 1\n"},
      {"sprite of negative width", "sprite s = sprite 1 1 width=-5\n  packed\nprogram\n",
       "game.mks:1:19: a sprite is at least 1 x 1 pixels; this one is -5 x 32\n"},
      // The record form writes what an image holds, as the dump of any image needs.
      {"a setting given twice", "sound s = pcm rate=8000 rate=11025\nprogram\n", "game.mks:1:25: 'rate=' is given twice\n"},
      {"steps= without its digits", "sprite s = sprite 1 1 steps=0x\n  packed\nprogram\n",
       "game.mks:1:29: steps=0x... holds 16 hexadecimal digits\n"},
      {"records keep any size", "value map = map -2 1\nvalue sprite = sprite 0 1 width=-5\ntree global\n", ""},
  });
}

TEST(SourceRules, NulByteIsReportedWhereItIs) {
  // The NUL is appended as a character, since a string built from a literal alone would end there.
  // The letter before it takes two bytes but one column, so the NUL is in column 20, not 21.
  std::string source = std::string("program\n  console_write \"a\xC3\xA1") + '\0' + "\"\n";
  EXPECT_EQ(report_of(source), "game.mks:2:20: NUL byte\n");
  // The span borrows the string's bytes, so the string passed in must outlive its use; both
  // callers below pass named objects.
  auto bytes = [](const std::string& s) { return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()); };
  // One NUL does not turn text into an image, so the user gets the located report above.
  EXPECT_TRUE(looks_like_source(bytes(source)));
  // Explicit lengths keep a trailing zero byte that a plain literal would lose. "\x7F" is a
  // literal of its own because the E of ELF would otherwise be read as another hexadecimal digit.
  const std::string binary[] = {std::string("MOK\x01", 4), std::string("MZ\x90\x00", 4), "\x7F" "ELF\x02\x01",
                                std::string("ab\x01\x02", 4), "text \xFF\xFE"};
  for (const std::string& b : binary) EXPECT_FALSE(looks_like_source(bytes(b))) << b;
}

TEST(SourceRules, AnUnclosedParenthesisIsReportedOnce) {
  // The report names the outermost parenthesis left open, not the innermost: in the first case
  // three are open and the one in column 8 is named. In the second the inner one is closed and
  // does not matter.
  expect_reports({
      {"nested", "program\n  wait (sum (product 2 (sum 1 2\n  wait 1\n", "game.mks:2:8: this '(' is not closed on this line\n"},
      {"the outer one", "program\n  wait (sum (product 2 3) 1\n", "game.mks:2:8: this '(' is not closed on this line\n"},
      {"in a condition", "number a\nprogram\n  if (equal a 1\n    wait 1\n",
       "game.mks:3:6: this '(' is not closed on this line\n"},
  });
  std::string many = "program\n  wait";
  // With 150 parentheses open on one line there is still a single report, not one per level.
  for (int i = 0; i < 150; ++i) many += " (sum 1";
  EXPECT_EQ(report_of(many + "\n"), "game.mks:2:8: this '(' is not closed on this line\n");
}

// Naming a FIFO as a media file must not wait for a writer that never comes.
TEST(SourceRules, MediaFileThatIsNoRegularFile) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir.path() + "/pipe.wav").c_str(), 0600), 0);
  // Opening a FIFO to read normally blocks until a writer opens it, so the assembler runs on its
  // own thread and the test can time it. `dir` is declared first and therefore outlives that
  // thread.
  auto done = std::async(std::launch::async, [&] { return report_of("sound s = file \"pipe.wav\"\nprogram\n", dir.path()); });
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the assembler waits on a FIFO";
    // Opening the write end releases a reader that is stuck; otherwise done.get() below would hang
    // the whole test run. O_NONBLOCK makes this open fail instead of waiting if nobody is reading.
    int w = open((dir.path() + "/pipe.wav").c_str(), O_WRONLY | O_NONBLOCK);  // lets it go on
    if (w >= 0) close(w);
  }
  EXPECT_EQ(done.get(), "game.mks:1:16: cannot open '" + dir.path() + "/pipe.wav': is not a regular file\n");
  // A directory is refused as well, with its own wording, and the message shows the path as joined
  // from the directory and the name in the source.
  EXPECT_EQ(report_of("sound s = file \".\"\nprogram\n", dir.path()),
            "game.mks:1:16: cannot open '" + dir.path() + "/.': is a directory\n");
}

}  // namespace
}  // namespace mokel::testing
