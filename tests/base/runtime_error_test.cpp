/*
 * Checks the internal error report from its text to its delivery, and the exit path. The text is
 * compared byte for byte, then internal_error is run with capture_box installed, which stores what
 * a user would see in globals. Those globals and the error log outlive a single call, so the test
 * resets them first.
 */
#include <gtest/gtest.h>

#include "base/runtime_error.h"

namespace mokel {
namespace {

std::string g_caption, g_text;
int g_boxes = 0;
void capture_box(std::string_view caption, std::string_view text, BoxIcon) {
  g_caption = caption;
  g_text = text;
  g_boxes++;
}

TEST(InternalError, ReportTextHasTheExactLayoutInCodePage1250) {
  // The literals are split where a letter such as c or d follows an escape, since it would be read
  // as another hex digit.
  const std::string expected =
      "Intern\xED chyba interpreteru MOKEL. Nahlaste, pros\xEDm, dodavateli n\xE1sleduj\xED"
      "c\xED\n\xFA"
      "daje a popi\x9Ate situaci, za kter\xE9 tato chyba nastala. D\xEC"
      "kujeme za pochopen\xED.\n\n     soubor = XBufText           \xF8\xE1"
      "dek = 40           verze = Mar 18 1999\n";
  EXPECT_EQ(internal_error_text("BufText", 40, kVersionText), expected);
}

TEST(InternalError, FileNameIsThePartAfterTheLastBackslash) {
  struct Case { const char* file; int line; const char* shown; };
  // An X precedes the name in each row, so a path ending in a backslash shows the X alone.
  const Case cases[] = {
      {"C:\\src\\Loader\\Load.cpp", 7, "XLoad.cpp           \xF8\xE1" "dek = 7 "},
      {"Main", -3, "XMain           \xF8\xE1" "dek = -3 "},
      {"dir\\", 0, "X           \xF8\xE1" "dek = 0 "},
  };
  for (const Case& c : cases) {
    std::string text = internal_error_text(c.file, c.line, "v");
    std::string shown = c.shown;
    // Drops the space that ends each row, leaving the number directly before the separator.
    shown.pop_back();
    EXPECT_NE(text.find("soubor = " + shown + "           verze = v\n"), std::string::npos) << c.file;
  }
}

TEST(InternalError, ShowsTheBoxLogsAndReturns) {
  set_error_box(capture_box);
  internal_error_log().reset();
  g_boxes = 0;
  internal_error("BufSnd", 12);
  internal_error("Load", 99);
  set_error_box(nullptr);
  EXPECT_EQ(g_boxes, 2);
  EXPECT_EQ(g_caption, "Intern\xED chyba");
  // The box keeps only the latest text, hence Load and not BufSnd.
  EXPECT_NE(g_text.find("XLoad"), std::string::npos);
  EXPECT_EQ(internal_error_log().count, 2);
  EXPECT_EQ(internal_error_log().last_file, "Load");
  EXPECT_EQ(internal_error_log().last_line, 99);
}

TEST(ExitRuntime, RunsHooksAndEndsWithTheLowEightBits) {
  // The exit happens in a child process, whose stderr is matched; 0x1234FF04 & 0xFF is 4.
  EXPECT_EXIT(
      {
        add_exit_hook([] { std::fputs("hook ran\n", stderr); });
        exit_runtime(0x1234FF04u);
      },
      ::testing::ExitedWithCode(4), "hook ran");
}

}  // namespace
}  // namespace mokel
