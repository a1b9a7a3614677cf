// Console mode, the main window texts and the message box, against a platform that records
// what the runtime asks of it.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "recording_platform.h"
#include "ui/console.h"
#include "ui/message_box.h"

namespace mokel {
namespace {

int layouts = 0;
int display_updates = 0;
void count_layout() { ++layouts; }
void count_update() { ++display_updates; }

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto p = std::make_unique<Recorder>();
    rec = p.get();
    platform::install(std::move(p));
    console_state().reset();
    layouts = display_updates = 0;
    set_console_hooks({count_layout, count_update});
  }
  void TearDown() override {
    set_console_hooks({nullptr, nullptr});
    console_state().reset();
    platform::install(nullptr);
  }
  static std::string read_line() {
    Text t;
    t.assign("stale");
    console_read(t);
    return std::string(t.view());
  }
  Recorder* rec = nullptr;
};

TEST_F(ConsoleTest, WritesAndReadsOnlyInConsoleMode) {
  console_write(Text("lost"), false);
  rec->input = {"not read"};
  EXPECT_EQ(read_line(), "");
  EXPECT_TRUE(rec->writes.empty());
  EXPECT_TRUE(rec->read_limits.empty());  // the terminal is not touched outside console mode

  console_switch(true);
  console_write(Text("\xE8\xE1st"), false);  // bytes pass unchanged; the platform converts them
  console_write(Text("oops"), true);
  ASSERT_EQ(rec->writes.size(), 2u);
  EXPECT_EQ(rec->writes[0].text, "\xE8\xE1st");  // no line end added
  EXPECT_FALSE(rec->writes[0].to_error);
  EXPECT_TRUE(rec->writes[1].to_error);

  console_switch(false);
  console_write(Text("lost again"), false);
  EXPECT_EQ(rec->writes.size(), 2u);
}

TEST_F(ConsoleTest, ReadLinesLoseTheirLineEnds) {
  console_switch(true);
  rec->input = {"abc", "", "x\r\n\r", "a\rb\r"};
  EXPECT_EQ(read_line(), "abc");
  EXPECT_EQ(read_line(), "");
  EXPECT_EQ(read_line(), "x");
  EXPECT_EQ(read_line(), "a\rb");  // only the end is stripped
  EXPECT_EQ(read_line(), "");      // end of input
  for (int32_t limit : rec->read_limits) EXPECT_EQ(limit, kConsoleReadLimit);
}

TEST_F(ConsoleTest, SwitchingHidesAndShowsTheMainWindow) {
  console_state().main_shown = true;
  set_caption_text(Text("Game"));
  apply_window_texts();
  rec->captions.clear();

  console_switch(true);
  EXPECT_EQ(rec->shown, std::vector<bool>{false});
  EXPECT_EQ(rec->opens, 1);
  EXPECT_EQ(rec->captions, std::vector<std::string>{"Game"});  // the console's title
  console_switch(true);  // already on: nothing happens
  EXPECT_EQ(rec->shown.size(), 1u);

  console_switch(false);
  EXPECT_EQ(rec->shown, (std::vector<bool>{false, true}));
  EXPECT_EQ(layouts, 1);
  EXPECT_TRUE(console_state().main_shown);

  console_switch(true);  // the streams stay open
  EXPECT_EQ(rec->opens, 1);
}

TEST_F(ConsoleTest, WindowTextsWaitForTheDisplayExceptTheCaptionInConsoleMode) {
  set_caption_text(Text("A\rB"));
  set_status_text(Text("score\r\nmore"));
  EXPECT_TRUE(rec->captions.empty());
  EXPECT_TRUE(rec->statuses.empty());
  apply_window_texts();
  EXPECT_EQ(rec->captions, std::vector<std::string>{"A"});
  EXPECT_EQ(rec->statuses, std::vector<std::string>{"score"});
  apply_window_texts();  // nothing pending any more
  EXPECT_EQ(rec->captions.size(), 1u);

  set_status_text(Text());
  apply_window_texts();
  EXPECT_EQ(rec->statuses.back(), "");  // an empty text hides the bar

  console_switch(true);
  rec->captions.clear();
  set_caption_text(Text("Console\rtail"));
  EXPECT_EQ(rec->captions, std::vector<std::string>{"Console"});
  EXPECT_EQ(std::string(console_state().caption.view()), "Console");
}

TEST(MessageBoxStyleTest, NumbersAreCheckedAndTheDefaultFitsTheButtons) {
  struct Case {
    int32_t icon, buttons, default_button;
    int32_t style;  // the box's style word
  };
  const Case cases[] = {
      {0, 0, 1, 0x000},
      {1, 1, 2, 0x111},
      {4, 4, 3, 0x144},   // yes/no has two buttons: the second becomes the default
      {2, 3, 3, 0x223},   // three buttons keep the third
      {3, 2, 9, 0x232},
      {5, 6, 2, 0x000},   // unknown icon and buttons: none and OK, whose one button is the default
      {-1, -1, 0, 0x000},
      {0, 5, -7, 0x005},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(message_box_style(c.icon, c.buttons, c.default_button).style_word(), c.style)
        << c.icon << " " << c.buttons << " " << c.default_button;
  }
  const MessageBoxStyle s = message_box_style(3, 2, 1);
  EXPECT_EQ(s.platform_buttons(), platform::Buttons::AbortRetryIgnore);
  EXPECT_EQ(s.platform_icon(), BoxIcon::Warning);
  EXPECT_EQ(message_box_style(1, 5, 1).platform_icon(), BoxIcon::Error);
  EXPECT_EQ(message_box_style(1, 5, 1).platform_buttons(), platform::Buttons::RetryCancel);
}

TEST_F(ConsoleTest, MessageBoxShowsTheCaptionUpToItsFirstCrAndAnswersTheButton) {
  rec->answer = platform::Answer::No;
  EXPECT_EQ(show_message_box(Text("Title\rrest"), Text("Line 1\r\nLine 2"), message_box_style(2, 4, 2)), 7);
  ASSERT_EQ(rec->boxes.size(), 1u);
  EXPECT_EQ(rec->boxes[0].caption, "Title");
  EXPECT_EQ(rec->boxes[0].text, "Line 1\r\nLine 2");
  EXPECT_EQ(rec->boxes[0].buttons, platform::Buttons::YesNo);
  EXPECT_EQ(rec->boxes[0].icon, BoxIcon::Question);
  EXPECT_EQ(rec->boxes[0].default_button, 2);  // the default button reaches the platform
  EXPECT_EQ(display_updates, 1);  // the display is brought up to date first
}

}  // namespace
}  // namespace mokel
