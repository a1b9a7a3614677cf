// The console, window-text and message-box rows compiled from item trees and run.
#include <gtest/gtest.h>

#include <memory>

#include "../support/expression_tree.h"
#include "exec/compiler.h"
#include "loader/program.h"
#include "recording_platform.h"
#include "ui/console.h"
#include "ui/ui_rows.h"

namespace mokel::test {
namespace {

// Runs small trees of items through the compile rows and checks what reaches a recording platform.
// Each test builds nodes with the helpers below, passes them to run_commands or an eval function,
// then looks at the lists in the Recorder. Console mode, the row table, the text buffer, the
// loaded program and the execution array are shared by the whole process, so both SetUp and
// TearDown clear them. Within a test they persist from one run_commands or eval call to the next,
// which lets a mode switched on by one call be seen by later ones.
class UiRows : public ::testing::Test {
 protected:
  void SetUp() override {
    auto p = std::make_unique<Recorder>();
    // The raw pointer is taken before the move empties p; from then on the platform layer holds
    // the recorder.
    rec = p.get();
    platform::install(std::move(p));
    console_state().reset();
    // The table is emptied before the rows are added, so a test starts with the UI rows and not
    // with those an earlier test left.
    reset_compile_rows();
    add_ui_rows();
    text_buf().clear();
    loaded_program().reset();
    exec_array.clear();
    reset_exec_registers();
  }
  void TearDown() override {
    console_state().reset();
    reset_compile_rows();
    exec_array.clear();
    text_buf().clear();
    platform::install(nullptr);
  }
  Recorder* rec = nullptr;
};

// As a command this item flips console mode, so a second run turns it off; evaluated as a logic
// value it only reports the mode.
Node console_on() { return item("console_on"); }
Node write(std::string_view s) { return item("console_write", {text(s)}); }
Node write_error(std::string_view s) { return item("console_error", {text(s)}); }

TEST_F(UiRows, AConsoleSessionEchoesWhatItReads) {
  rec->input = {"first\r", "second"};
  run_commands({write("before"), console_on(), write("name? ")});
  EXPECT_TRUE(eval_logic(item("console_on")));
  const std::string first = eval_text(item("console_read"));
  const std::string second = eval_text(item("console_read"));
  // The input list is empty by now, so the recorder reports the end of input and the program sees
  // an empty text.
  const std::string after_end = eval_text(item("console_read"));
  run_commands({item("console_write", {text("got ")}), write_error("err"), console_on(), write("lost")});
  EXPECT_FALSE(eval_logic(item("console_on")));

  EXPECT_EQ(first, "first");
  EXPECT_EQ(second, "second");
  EXPECT_EQ(after_end, "");
  // Five writes ran, but "before" came ahead of the first switch and "lost" after the second,
  // which leaves three.
  ASSERT_EQ(rec->writes.size(), 3u);
  EXPECT_EQ(rec->writes[0].text, "name? ");
  EXPECT_EQ(rec->writes[1].text, "got ");
  EXPECT_EQ(rec->writes[2].text, "err");
  EXPECT_TRUE(rec->writes[2].to_error);
  EXPECT_FALSE(compile_tree(ExprType::Command, item("console_write")));  // no text to write
}

TEST_F(UiRows, CaptionAndStatusTextsReadBackAsSet) {
  // With a text the item is a command that sets; without one, below, it is a function that reads
  // the stored text, even before the window has received it.
  run_commands({item("caption_text", {text("My game")}), item("status_text", {text("Score: 0")})});
  EXPECT_EQ(eval_text(item("caption_text")), "My game");
  EXPECT_EQ(eval_text(item("status_text")), "Score: 0");
  EXPECT_TRUE(rec->captions.empty());  // waiting for the display update
  apply_window_texts();
  EXPECT_EQ(rec->captions.back(), "My game");
  EXPECT_EQ(rec->statuses.back(), "Score: 0");
}

TEST_F(UiRows, MessageBoxAsFunctionAndCommand) {
  rec->answer = platform::Answer::Cancel;
  const Node box = item("message_box", {param("message_box_text", {text("Really?")}), param("message_box_buttons", {number("1")}), param("dialog_caption", {text("Q\rx")}),
                              param("message_box_icon", {number("2")})});
  // Cancel comes back as the number 2. Buttons 1 select OK and Cancel, icon 2 the question mark,
  // and the caption "Q\rx" is cut at its CR.
  EXPECT_EQ(eval_number(box), 2);
  ASSERT_EQ(rec->boxes.size(), 1u);
  EXPECT_EQ(rec->boxes[0].caption, "Q");
  EXPECT_EQ(rec->boxes[0].text, "Really?");
  EXPECT_EQ(rec->boxes[0].buttons, platform::Buttons::OkCancel);
  EXPECT_EQ(rec->boxes[0].icon, BoxIcon::Question);

  run_commands({item("message_box")});  // all defaults: OK only, no icon, empty texts
  ASSERT_EQ(rec->boxes.size(), 2u);
  EXPECT_EQ(rec->boxes[1].buttons, platform::Buttons::Ok);
  EXPECT_EQ(rec->boxes[1].icon, BoxIcon::None);
  EXPECT_EQ(rec->boxes[1].caption, "");
}

// The five texts are shown as given; OK gives the edited text, Storno the empty text even
// after the user typed.
TEST_F(UiRows, InputDialogGivesTheEditedTextOrNothing) {
  const Node dialog = item("input_dialog", {param("input_dialog_text", {text("nikdo")}), param("dialog_caption", {text("Jméno")}),
                                            param("input_dialog_line2", {text("druhý")})});
  rec->dialog_typed = "Honza";
  EXPECT_EQ(eval_text(dialog), "Honza");
  ASSERT_EQ(rec->dialogs.size(), 1u);
  EXPECT_EQ(rec->dialogs[0].caption, "Jméno");
  EXPECT_EQ(rec->dialogs[0].line1, "");
  EXPECT_EQ(rec->dialogs[0].line2, "druhý");
  EXPECT_EQ(rec->dialog_start_texts[0], "nikdo");
  // The typed text stays "Honza", so the empty result comes from the button alone.
  rec->dialog_ok = false;
  EXPECT_EQ(eval_text(dialog), "");
  EXPECT_EQ(eval_text(item("input_dialog")), "");  // every parameter may be missing
  EXPECT_EQ(rec->dialog_start_texts.back(), "");
}

// In console mode the caption is the console's title, at once and at every change.
TEST_F(UiRows, TheCaptionIsTheConsoleTitleInConsoleMode) {
  run_commands({item("caption_text", {text("Hra\rdruhý")})});
  EXPECT_TRUE(rec->titles.empty());
  // Switching on sends the caption stored earlier, cut at its CR: "Hra\rdruhý" gives "Hra".
  run_commands({console_on()});
  ASSERT_EQ(rec->titles.size(), 1u);
  EXPECT_EQ(rec->titles[0], "Hra");
  run_commands({item("caption_text", {text("Konec")})});
  EXPECT_EQ(rec->titles.back(), "Konec");
  // The window caption is set as well, with no apply_window_texts call needed in console mode.
  EXPECT_EQ(rec->captions.back(), "Konec");
  run_commands({console_on(), item("caption_text", {text("Okno")})});  // off again: the window's only
  EXPECT_EQ(rec->titles.back(), "Konec");
}

}  // namespace
}  // namespace mokel::test
