// The headless widget model on its own: what the user's actions and keys change, what they
// report, and that a script's actions and messages keep their order.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/headless/headless_widgets.h"

namespace mokel::platform {
namespace {

class Model : public ::testing::Test {
 protected:
  void SetUp() override { w_.set_notify_queue(&queue_); }
  void add(int32_t id, WidgetKind kind, int32_t parent = 0, bool visible = true) {
    // All widgets get the same rectangle; the tests tell them apart by id alone. Parent 0 is the
    // main window, which needs no create_widget.
    ASSERT_TRUE(w_.create_widget({id, kind, parent, {0, 0, 100, 20}}));
    w_.show_widget(id, visible);
  }
  // The notifications queued since the last call, as "id:code".
  std::vector<std::string> notes() {
    std::vector<std::string> out;
    for (const Message& m : queue_) out.push_back(std::to_string(m.window) + ":" + std::to_string(m.code));
    queue_.clear();
    return out;
  }
  // The meaning of value depends on the kind: a row counted from 0 for Select, the wanted state
  // for Check. Type uses text instead.
  void act(WidgetAction::Kind kind, int32_t id, int32_t value = 0, std::string text = {}) {
    w_.user_action({kind, id, value, std::move(text)});
  }
  HeadlessWidgets w_;
  std::deque<Message> queue_;
};

using V = std::vector<std::string>;

TEST_F(Model, AUserReachesOnlyShownEnabledWidgetsOfUsableWindows) {
  add(1, WidgetKind::Button);
  add(2, WidgetKind::Button, 0, false);
  add(3, WidgetKind::Window, 0, false);
  add(4, WidgetKind::Button, 3);
  add(5, WidgetKind::Button);
  w_.enable_widget(5, false);
  // Widget 2 is hidden, 4 is shown but sits in the hidden window 3, 5 is disabled and 99 was never
  // created. Their clicks are dropped, not kept: showing window 3 later brings no late click.
  for (int32_t id : {2, 4, 5, 99}) act(WidgetAction::Kind::Click, id);
  EXPECT_EQ(notes(), V{});
  w_.show_widget(3, true);
  act(WidgetAction::Kind::Click, 4);
  EXPECT_EQ(notes(), (V{"4:6", "4:0"}));  // the focus, then the click
  w_.enable_widget(0, false);             // the main window under an open window
  act(WidgetAction::Kind::Click, 1);
  EXPECT_EQ(notes(), V{});
  w_.enable_widget(0, true);
  act(WidgetAction::Kind::Click, 1);
  act(WidgetAction::Kind::Click, 1);      // the focus is reported once
  EXPECT_EQ(notes(), (V{"1:6", "1:0", "1:0"}));
}

TEST_F(Model, ActionsFitTheKindOfWidget) {
  add(1, WidgetKind::Edit);
  add(2, WidgetKind::ComboEdit);
  add(3, WidgetKind::CheckBox3);
  add(4, WidgetKind::Label);
  add(5, WidgetKind::GroupBox);
  w_.widget_list_add(2, "jedna");
  w_.widget_list_add(2, "dvě");
  act(WidgetAction::Kind::Type, 1, 0, "ahoj");
  act(WidgetAction::Kind::Type, 4, 0, "no field");
  act(WidgetAction::Kind::Select, 2, 1);
  act(WidgetAction::Kind::Select, 2, 2);  // no such row
  act(WidgetAction::Kind::Check, 3, 1);
  act(WidgetAction::Kind::Check, 3, 1);   // already so
  act(WidgetAction::Kind::Click, 4);
  act(WidgetAction::Kind::Click, 5);
  // Codes depend on the kind of widget: taking the focus is 256 for the edit, 3 for the combo and
  // 6 for the check box. The label reports its click without taking the focus, and the group box
  // reports nothing. Typing into the label, the missing row 2 and the repeated check leave no
  // trace either.
  EXPECT_EQ(notes(), (V{"1:256", "1:768", "2:3", "2:1", "3:6", "3:0", "4:0"}));
  EXPECT_EQ(w_.widget_text(1), "ahoj");
  EXPECT_EQ(w_.widget_caret(1), 4);
  EXPECT_EQ(w_.widget_text(2), "dvě");
  EXPECT_EQ(w_.widget_selection(2), 1);
  EXPECT_EQ(w_.widget_check(3), kChecked);
  // A row is found by the beginning of its text, whatever the case. A failed search returns -1 and
  // leaves the selection where it was.
  EXPECT_EQ(w_.select_widget_row(2, "JED"), 0);
  EXPECT_EQ(w_.widget_text(2), "jedna");
  EXPECT_EQ(w_.select_widget_row(2, "tři"), -1);
  EXPECT_EQ(w_.widget_selection(2), 0);
}

TEST_F(Model, KeysAndCharactersReachTheFocusedWidget) {
  add(1, WidgetKind::Memo);
  add(2, WidgetKind::ListBox);
  add(3, WidgetKind::CheckBox);
  for (const char* row : {"a", "b", "c"}) w_.widget_list_add(2, row);
  w_.focus_widget(1);
  // The text grows to "x", "x\r\n" and "x\r\ny"; the tab (9) is ignored and the backspace (8)
  // removes the "y". Home then goes to the start of the whole text, not of the line, so Delete
  // takes the "x". That makes five changes, hence five 768 notes; Enter counts as one although it
  // stores two characters.
  for (int32_t c : {int32_t{'x'}, 13, int32_t{'y'}, 9, 8}) w_.user_input(Message{MessageKind::Char, 0, c});
  w_.user_input(Message{MessageKind::KeyDown, 0, 36});  // Home
  w_.user_input(Message{MessageKind::KeyDown, 0, 46});  // Delete
  EXPECT_EQ(w_.widget_text(1), "\r\n");
  w_.focus_widget(2);
  // From no selection, Down goes to rows 0, 1 and 2, the fourth Down stays on the last row and
  // reports nothing, and Up goes back to 1: four notes for five keys.
  for (int32_t vk : {40, 40, 40, 40, 38}) w_.user_input(Message{MessageKind::KeyDown, 0, vk});
  EXPECT_EQ(w_.widget_selection(2), 1);
  w_.focus_widget(3);
  w_.user_input(Message{MessageKind::KeyDown, 0, 32});
  EXPECT_EQ(w_.widget_check(3), kChecked);
  EXPECT_EQ(notes(), (V{"1:768", "1:768", "1:768", "1:768", "1:768", "2:1", "2:1", "2:1", "2:1", "3:0"}));
}

// Typed characters before a click go where the focus was before the click.
TEST_F(Model, AScriptsActionsWaitForTheMessagesBeforeThem) {
  add(1, WidgetKind::Edit);
  add(2, WidgetKind::Edit);
  w_.focus_widget(1);
  InputScriptResult r = parse_input_script("1 text ab\n1 click 2\n1 text c\n");
  ASSERT_TRUE(r.ok());
  InputScript script(std::move(r.events));
  std::deque<Message> queue;
  // Script messages and notifications now share one queue, so their relative order can be seen.
  w_.set_notify_queue(&queue);
  std::vector<std::string> seen;
  Message m;
  // Seven messages pass through before the queue stays empty after a feed. The bound of 20 ends
  // the loop even if messages kept coming.
  for (int guard = 0; guard < 20; guard++) {
    w_.feed_script(script, 1, queue);
    if (queue.empty()) break;
    m = queue.front();
    queue.pop_front();
    w_.user_input(m);
    seen.push_back(m.kind == MessageKind::Char ? std::string(1, static_cast<char>(m.code))
                                               : std::to_string(m.window) + ":" + std::to_string(m.code));
  }
  EXPECT_EQ(w_.widget_text(1), "ab");
  EXPECT_EQ(w_.widget_text(2), "c");
  // The click is held back until "a", "b" and both change notes they caused have left the queue.
  // Only then does the focus move to 2 (2:256), so "c" lands there.
  EXPECT_EQ(seen, (V{"a", "b", "1:768", "1:768", "2:256", "c", "2:768"}));
}

}  // namespace
}  // namespace mokel::platform
