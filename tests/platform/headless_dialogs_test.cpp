// Dialog answers in input scripts, and the headless message box and input dialog that take
// them: in script order, kept until a dialog can use them, else the dialog's default.
#include <gtest/gtest.h>

#include "platform/headless/headless_platform.h"
#include "platform/headless/input_script.h"

namespace mokel::platform {
namespace {

TEST(DialogScript, AnswerLinesAndTheirErrors) {
  const InputScriptResult r = parse_input_script("0 answer  two blanks # and all\n3 answer\n4 button 3 # c\n");
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(r.events.size(), 3u);
  EXPECT_EQ(r.events[0].answer.kind, DialogAnswer::Kind::Text);
  EXPECT_EQ(r.events[0].answer.text, " two blanks # and all");
  EXPECT_EQ(r.events[1].answer.text, "");  // answers with the empty text
  EXPECT_EQ(r.events[2].tick, 4);
  EXPECT_EQ(r.events[2].answer.kind, DialogAnswer::Kind::Button);
  EXPECT_EQ(r.events[2].answer.button, 3);

  struct Bad {
    const char* script;
    const char* error;
  } bad[] = {
      {"0 button\n", "a button number 1..3 must follow the event"},
      {"0 button 0\n", "bad button number '0' (1..3)"},
      {"0 button 2 2\n", "unexpected '2' after the event"},
      {"0 answer \xF0\x9F\x98\x80\n", "has no code page 1250 character"},
  };
  for (const Bad& b : bad) {
    const InputScriptResult e = parse_input_script(b.script);
    EXPECT_EQ(e.error_line, 1) << b.script;
    EXPECT_NE(e.error.find(b.error), std::string::npos) << b.script << ": " << e.error;
  }
}

class HeadlessDialogs : public ::testing::Test {
 protected:
  void start(const char* script) {
    HeadlessOptions o;
    InputScriptResult r = parse_input_script(script);
    ASSERT_TRUE(r.ok()) << r.error;
    o.input = InputScript(std::move(r.events));
    p = std::make_unique<HeadlessPlatform>(o);
  }
  Answer box(Buttons b, int32_t default_button = 1) {
    return p->message_box("c", "t", b, BoxIcon::None, default_button);
  }
  std::unique_ptr<HeadlessPlatform> p;
};

TEST_F(HeadlessDialogs, WithoutAnswersEveryBoxTakesItsDefault) {
  start("");
  EXPECT_EQ(box(Buttons::Ok), Answer::Ok);
  EXPECT_EQ(box(Buttons::YesNo, 2), Answer::No);
  EXPECT_EQ(box(Buttons::YesNoCancel, 3), Answer::Cancel);
  EXPECT_EQ(box(Buttons::AbortRetryIgnore, 9), Answer::Abort);  // out of range: the first
  std::string text = "start";
  EXPECT_TRUE(p->input_dialog({"c", "1", "2", "3"}, text));  // OK on the text as it stands
  EXPECT_EQ(text, "start");
}

TEST_F(HeadlessDialogs, AnswersGoToTheNextDialogThatCanUseThem) {
  start("0 answer Honza\n0 button 2\n0 button 3\n0 button 2\n0 button 1\n5 button 2\n");
  EXPECT_EQ(box(Buttons::RetryCancel), Answer::Cancel);  // passes over the text answer
  EXPECT_EQ(box(Buttons::YesNo), Answer::Yes);           // button 3 of two: the default, used up
  std::string text = "nikdo";
  EXPECT_TRUE(p->input_dialog({}, text));  // the text answer kept since tick 0
  EXPECT_EQ(text, "Honza");
  EXPECT_FALSE(p->input_dialog({}, text));  // button 2: Storno, the text untouched
  EXPECT_EQ(text, "Honza");
  EXPECT_TRUE(p->input_dialog({}, text));   // button 1: OK
  EXPECT_EQ(box(Buttons::OkCancel), Answer::Ok);  // the tick-5 answer is not due yet
}

}  // namespace
}  // namespace mokel::platform
