// `mokel elements`: the listing, one element in full, unknown names, and the generated part
// of docs/elements.md kept apart from the text written around it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/elements_command.h"
#include "elements/element_table.h"

namespace mokel::cli {
namespace {

// The status stays -1 when the command could not be started or did not exit normally, so no
// expected exit code can match by accident.
struct Result {
  int status = -1;
  std::string out;
};

// Runs `mokel elements ARGS` with standard error joined to standard output.
Result elements(const std::string& args) {
  Result r;
  const char* bin = std::getenv("MOKEL_BIN");
  // The line goes through the shell: the quotes keep a binary path with blanks in one piece, while
  // args is left bare so that "a b" arrives as two arguments.
  std::FILE* p = popen(("'" + std::string(bin) + "' elements " + args + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // pclose gives a wait status, not an exit code, so it has to be unpacked before a test can
  // compare it with 0 or 2.
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(Elements, TheListingHoldsEveryElementOfTheTable) {
  const Result r = elements("");
  ASSERT_EQ(r.status, 0) << r.out;
  for (const FuncDef& d : all_funcs()) {
    // The blank after the name ends it, so a longer name that starts the same way cannot stand in
    // for a missing element.
    const std::string line = std::to_string(d.code) + "  " + d.name + " ";
    EXPECT_NE(r.out.find(line), std::string::npos) << d.name;
  }
}

TEST(Elements, OneElementByNameOrCodeInFull) {
  const Result by_name = elements("text_mid");
  ASSERT_EQ(by_name.status, 0) << by_name.out;
  EXPECT_EQ(by_name.out,
            "text_mid (code 281)\n"
            "  kind:       function\n"
            "  operands:   -\n"
            "  parameters: text_mid_pos (number, default 0)\n"
            "              text_mid_count (number, default 1)\n"
            "              text_operand (text, default empty)\n"
            "  result:     text\n"
            "  runs:       yes\n");
  EXPECT_EQ(elements("281").out, by_name.out);
  const Result list_size = elements("list_size");
  EXPECT_NE(list_size.out.find("runs:       yes"), std::string::npos) << list_size.out;
}

TEST(Elements, AnUnknownNameIsAnErrorWithCloseMatches) {
  const Result r = elements("drw_line");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("no built-in element is named 'drw_line'"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("draw_line"), std::string::npos) << r.out;
  // An unknown option and a second operand end with the same status 2 as an unknown name.
  EXPECT_EQ(elements("--bogus").status, 2);
  EXPECT_EQ(elements("a b").status, 2);
}

TEST(Elements, TheGeneratedPartIsReplacedAndTheTextAroundItKept) {
  const std::string generated = elements_markdown();
  const std::string first = with_generated_part("# Title\n\nintro\n", generated);
  // Text without a generated part gets it appended after one blank line.
  EXPECT_EQ(first, "# Title\n\nintro\n\n" + generated);
  // An old table between the markers goes; what is written before and after it stays.
  std::string stale = first + "\nafter\n";
  // The row of code 39 lies inside the generated part, so the row inserted before it must vanish
  // with the replacement.
  const size_t row = stale.find("| 39 |");
  ASSERT_NE(row, std::string::npos);
  stale.insert(row, "| 9999 | `old` | command | - | - | - | no |\n");
  EXPECT_EQ(with_generated_part(stale, generated), first + "\nafter\n");
  // Running it again on its own output changes nothing.
  EXPECT_EQ(with_generated_part(first, generated), first);
}

}  // namespace
}  // namespace mokel::cli
