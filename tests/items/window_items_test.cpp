// The window-item table against the headless widget model: what the program sees through the
// commands and queries, what the widgets show, and what the user's actions and keys do.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/runtime_error.h"
#include "input/input_state.h"
#include "items/window_items.h"
#include "platform/headless/headless_platform.h"
#include "scene/scene.h"
#include "ui/console.h"

namespace mokel {
namespace {

using platform::HeadlessPlatform;
using platform::Message;
using platform::MessageKind;
using platform::WidgetAction;

constexpr int32_t kTab = 9, kEnter = 13, kShift = 16, kEscape = 27, kRight = 39;

class WindowItems : public ::testing::Test {
 protected:
  void SetUp() override {
    auto owned = std::make_unique<HeadlessPlatform>();
    p_ = owned.get();
    platform::install(std::move(owned));
    p_->create_main_window(480, 320);
    console_state().reset();
    reset_scene();
    internal_error_log().reset();
    start_window_items();
  }
  void TearDown() override {
    reset_window_items();
    reset_scene();
    platform::install(nullptr);
  }

  // The message loop's part for items: key-downs to the keyboard rules, notifications and
  // close boxes to the items. Returns the messages nobody took (a close of the main window).
  std::vector<Message> deliver() {
    std::vector<Message> rest;
    Message m;
    while (p_->peek_message(m)) {
      if (m.kind == MessageKind::KeyDown && item_key_down(m)) continue;
      if (m.kind == MessageKind::ControlNotify || (m.kind == MessageKind::Close && m.window != 0)) item_message(m);
      else rest.push_back(m);
    }
    return rest;
  }
  std::vector<Message> key(int32_t vk) {
    p_->post_message(Message{MessageKind::KeyDown, 0, vk});
    p_->post_message(Message{MessageKind::KeyUp, 0, vk});
    return deliver();
  }
  void act(WidgetAction::Kind kind, int32_t n, int32_t value = 0, std::string text = {}) {
    p_->user_action(WidgetAction{kind, n, value, std::move(text)});
    deliver();
  }
  // A control made current and shown, as a program does before the user can use it.
  int32_t shown(int32_t kind) {
    const int32_t n = create_item(kind);
    set_item_flag(ItemFlag::Visible, false, true);
    return n;
  }
  WindowItem& at(int32_t n) { return items_state().items.at(n); }
  const platform::HeadlessWidget& widget(int32_t n) { return *p_->find_widget(n); }
  std::string text_of(int32_t n) {
    select_item(n);
    Text t;
    item_text(t);
    return std::string(t.view());
  }
  bool event_of(int32_t n) {
    select_item(n);
    return take_item_event();
  }

  HeadlessPlatform* p_ = nullptr;
};

TEST_F(WindowItems, ControlsJoinTheirWindowsRingNewestFirstAndAreCreatedHiddenAndCentred) {
  const int32_t a = create_item(kItemButton), b = create_item(kItemEdit), c = create_item(kItemListBox);
  EXPECT_EQ(std::vector<int32_t>({a, b, c}), std::vector<int32_t>({1, 2, 3}));
  EXPECT_TRUE(scene().item_mode);
  std::vector<int32_t> by_next, by_prev;
  for (int32_t n = at(0).next; n != 0; n = at(n).next) by_next.push_back(n);
  for (int32_t n = at(0).prev; n != 0; n = at(n).prev) by_prev.push_back(n);
  EXPECT_EQ(by_next, std::vector<int32_t>({3, 2, 1}));
  EXPECT_EQ(by_prev, std::vector<int32_t>({1, 2, 3}));
  EXPECT_EQ(current_item(), 3);
  // Default sizes and the centre of the 480 x 320 client area; y counted up in fields.
  select_item(b);
  EXPECT_EQ(at(b).width, 128);
  EXPECT_EQ(at(b).x, (480 - 128) / 2);
  EXPECT_EQ(at(b).y, (320 - 21) / 2);
  EXPECT_DOUBLE_EQ(item_y_fields(), (320 - 21 - (320 - 21) / 2) / 32.0);
  EXPECT_FALSE(widget(b).visible);
  EXPECT_FALSE(item_flag(ItemFlag::Visible));
  set_item_flag(ItemFlag::Visible, true, false);
  EXPECT_TRUE(widget(b).visible);
  set_item_flag(ItemFlag::Visible, true, false);  // without an operand it inverts
  EXPECT_FALSE(widget(b).visible);
  // The last control of the main window gone, the scene is back.
  for (int32_t n : {a, b, c}) destroy_item(n);
  EXPECT_FALSE(scene().item_mode);
  EXPECT_EQ(at(0).next, 0);
  EXPECT_EQ(internal_error_log().count, 0);
}

TEST_F(WindowItems, NumbersAreReusedAndTheCurrentItemGoesWithItsItem) {
  for (int i = 0; i < 6; i++) create_item(kItemLabel);
  select_item(5);
  delete_item(5);
  EXPECT_EQ(current_item(), -1);
  set_item_x(3);  // without a current item nothing happens
  EXPECT_EQ(create_item(kItemButton), 5);
  delete_item(2);
  delete_item(4);
  EXPECT_EQ(create_item(kItemButton), 4);  // the most recently freed first
  EXPECT_EQ(create_item(kItemButton), 2);
  EXPECT_EQ(create_item(kItemButton), 7);
  select_item(99);
  EXPECT_EQ(current_item(), -1);
  set_item_text(Text("lost"));
  EXPECT_EQ(text_of(99), "");
  delete_item(0);  // the main window stays
  select_item(0);
  EXPECT_EQ(current_item(), 0);
  // The table grows by 40 entries at a time and keeps every number valid.
  for (int i = 0; i < 45; i++) create_item(kItemLabel);
  EXPECT_EQ(items_state().items.capacity(), 80);
  EXPECT_EQ(internal_error_log().count, 0);
}

TEST_F(WindowItems, TabSkipsHiddenAndDisabledItemsAndShiftTabGoesBack) {
  const int32_t a = shown(kItemButton), b = shown(kItemButton), c = shown(kItemEdit);
  const int32_t hidden = create_item(kItemEdit);
  const int32_t label = shown(kItemLabel);  // no tab stop
  const int32_t d = shown(kItemCheckBox);
  (void)hidden;
  (void)label;
  select_item(b);
  set_item_flag(ItemFlag::Disabled, false, true);
  EXPECT_EQ(focused_item(), a);  // the first control shown took the focus
  EXPECT_EQ(p_->focused_widget(), a);
  key(kTab);
  EXPECT_EQ(focused_item(), c);
  key(kTab);
  EXPECT_EQ(focused_item(), d);
  key(kTab);
  EXPECT_EQ(focused_item(), a);  // round, past the main window
  input_state().key_down[kShift] = 1;  // as the input filter records a held Shift
  key(kTab);
  EXPECT_EQ(focused_item(), d);
  key(kTab);
  EXPECT_EQ(focused_item(), c);
  EXPECT_EQ(p_->focused_widget(), c);
  input_state().key_down[kShift] = 0;
}

TEST_F(WindowItems, RadioGroupsSelectOneMemberAndTakeOneTabStop) {
  const int32_t before = shown(kItemButton);
  const int32_t r1 = shown(kItemRadioGroup), r2 = shown(kItemRadioButton), r3 = shown(kItemRadioButton);
  const int32_t other = shown(kItemRadioGroup);  // a group of its own
  select_item(r3);
  set_item_flag(ItemFlag::Checked, false, true);
  select_item(other);
  set_item_flag(ItemFlag::Checked, false, true);
  for (int32_t n : {r1, r2}) EXPECT_EQ(widget(n).check, platform::kUnchecked);
  EXPECT_EQ(widget(r3).check, platform::kChecked);
  EXPECT_EQ(widget(other).check, platform::kChecked);  // another group is left alone
  // Right on the last member wraps to the first and selects it.
  focus_item(r3);
  key(kRight);
  EXPECT_EQ(focused_item(), r1);
  EXPECT_EQ(widget(r1).check, platform::kChecked);
  EXPECT_EQ(widget(r3).check, platform::kUnchecked);
  select_item(r3);
  EXPECT_FALSE(item_flag(ItemFlag::Checked));
  // Tab into the group lands on its checked member.
  select_item(r2);
  set_item_flag(ItemFlag::Checked, false, true);
  focus_item(before);
  key(kTab);
  EXPECT_EQ(focused_item(), r2);
  key(kTab);
  EXPECT_EQ(focused_item(), other);  // the group is one stop
  // A user's click on a member unchecks the others in the program's view too.
  act(WidgetAction::Kind::Click, r3);
  for (int32_t n : {r1, r2}) {
    select_item(n);
    EXPECT_FALSE(item_flag(ItemFlag::Checked)) << n;
  }
  select_item(r3);
  EXPECT_TRUE(item_flag(ItemFlag::Checked));
}

TEST_F(WindowItems, ADisabledEditFieldIsReadOnlyAndKeepsItsText) {
  const int32_t e = shown(kItemEdit);
  act(WidgetAction::Kind::Type, e, 0, "Honza");
  EXPECT_EQ(text_of(e), "Honza");
  EXPECT_TRUE(event_of(e));
  select_item(e);
  set_item_flag(ItemFlag::Disabled, false, true);
  EXPECT_TRUE(item_flag(ItemFlag::Disabled));
  EXPECT_TRUE(widget(e).read_only);
  EXPECT_TRUE(widget(e).enabled);
  act(WidgetAction::Kind::Type, e, 0, "Pepa");
  p_->post_message(Message{MessageKind::Char, 0, 'x'});
  deliver();
  EXPECT_EQ(widget(e).text, "Honza");
  EXPECT_FALSE(event_of(e));
  // Enabled again, typed characters reach the focused field at its caret.
  select_item(e);
  set_item_flag(ItemFlag::Disabled, false, false);
  focus_item(e);
  for (int32_t c : {int32_t{'!'}, 8, 8, int32_t{'a'}}) p_->post_message(Message{MessageKind::Char, 0, c});
  deliver();
  EXPECT_EQ(text_of(e), "Honza");
  EXPECT_TRUE(event_of(e));
}

TEST_F(WindowItems, SettingATextKeepsTheCaretInsideIt) {
  const int32_t e = shown(kItemEdit);
  select_item(e);
  set_item_text(Text("abcdefghijkl"));
  p_->set_widget_caret(e, 10);
  set_item_text(Text("xyz"));
  EXPECT_EQ(widget(e).text, "xyz");
  EXPECT_EQ(widget(e).caret, 3);
  EXPECT_FALSE(event_of(e));  // the program's own change is no user action
}

TEST_F(WindowItems, AClickSetsTheEventOfTheItemAndOfItsWindow) {
  const int32_t win = create_item(kItemWindow);
  set_item_flag(ItemFlag::Visible, false, true);
  EXPECT_TRUE(at(0).disabled);
  EXPECT_FALSE(p_->main_window_enabled());
  EXPECT_FALSE(scene().item_mode);  // controls of an owned window leave the scene alone
  const int32_t box = shown(kItemCheckBox);
  EXPECT_EQ(at(box).parent, win);
  act(WidgetAction::Kind::Click, box);
  EXPECT_TRUE(event_of(box));
  EXPECT_FALSE(event_of(box));  // reading cleared it
  EXPECT_TRUE(event_of(win));
  EXPECT_FALSE(event_of(win));
  select_item(box);
  EXPECT_TRUE(item_flag(ItemFlag::Checked));
  // The main window is disabled under the open window: its controls do not hear the user.
  destroy_item(win);
  EXPECT_FALSE(items_state().items.valid(box));
  EXPECT_FALSE(at(0).disabled);
  EXPECT_TRUE(p_->main_window_enabled());
  EXPECT_EQ(focused_item(), 0);
  EXPECT_EQ(items_state().cur_window, 0);
}

TEST_F(WindowItems, AWindowOpensInsideItsParentAndDeletingItDeletesItsItems) {
  const int32_t outer = create_item(kItemWindow);
  const platform::Rect main = p_->window_rect(0);
  EXPECT_EQ(at(outer).x, main.left + 16);
  EXPECT_EQ(at(outer).width, (main.right - main.left) - 32);
  EXPECT_EQ(at(outer).client_height, (main.bottom - main.top) - 32);
  const int32_t button = create_item(kItemButton);
  const int32_t inner = create_item(kItemPlainWindow);
  const int32_t edit = create_item(kItemEdit);
  EXPECT_EQ(at(inner).parent, outer);
  EXPECT_EQ(at(edit).parent, inner);
  EXPECT_TRUE(at(outer).disabled);
  destroy_item(outer);
  for (int32_t n : {outer, button, inner, edit}) {
    EXPECT_FALSE(items_state().items.valid(n)) << n;
    EXPECT_EQ(p_->find_widget(n), nullptr) << n;
  }
  EXPECT_EQ(focused_item(), 0);
  EXPECT_TRUE(p_->main_window_enabled());
}

TEST_F(WindowItems, AHeightChangeKeepsTheBottomEdge) {
  const int32_t b = shown(kItemButton);
  select_item(b);
  const int32_t bottom = at(b).y + at(b).height;
  set_item_height(1);
  EXPECT_EQ(at(b).height, 32);
  EXPECT_EQ(at(b).y + at(b).height, bottom);
  const platform::Rect r = widget(b).desc.rect;
  EXPECT_EQ(r.bottom - r.top, 32);
  EXPECT_EQ(r.bottom, bottom);
  set_item_y(0);  // the bottom of the main window's client area
  EXPECT_EQ(at(b).y, 320 - 32);
  EXPECT_DOUBLE_EQ(item_y_fields(), 0);
}

TEST_F(WindowItems, EnterPressesTheDefaultButtonAndEscClosesTheWindow) {
  const int32_t e = shown(kItemEdit);
  const int32_t hidden_default = create_item(kItemDefaultButton);
  const int32_t ok = shown(kItemDefaultButton);
  (void)hidden_default;
  focus_item(e);
  EXPECT_TRUE(key(kEnter).size() == 1);  // the key-up is nobody's here
  EXPECT_EQ(focused_item(), ok);
  EXPECT_TRUE(event_of(ok));
  // Esc in the main window showing items closes the main window.
  const std::vector<Message> rest = key(kEscape);
  ASSERT_EQ(rest.size(), 2u);  // the key-up, then the close
  EXPECT_EQ(rest[1].kind, MessageKind::Close);
  EXPECT_EQ(rest[1].window, 0);
}

TEST_F(WindowItems, EscClosesAnOwnedWindowWithItsCloseBox) {
  const int32_t plain = create_item(kItemPlainWindow);
  EXPECT_EQ(key(kEscape).size(), 2u);  // no close box: Esc goes on to the program
  EXPECT_TRUE(items_state().items.valid(plain));
  const int32_t win = create_item(kItemWindow);
  key(kEscape);
  EXPECT_FALSE(items_state().items.valid(win));
  EXPECT_EQ(items_state().cur_window, plain);
}

TEST_F(WindowItems, ListTextsFollowTheSelection) {
  const int32_t list = shown(kItemListBox);
  const int32_t combo = shown(kItemComboEdit);
  for (int32_t n : {list, combo}) {
    select_item(n);
    for (const char* row : {"červená", "zelená", "modrá"}) item_list_add(Text(row));
  }
  EXPECT_EQ(text_of(list), "");
  act(WidgetAction::Kind::Select, list, 2);
  EXPECT_EQ(text_of(list), "modrá");
  EXPECT_TRUE(event_of(list));
  select_item(list);
  set_item_text(Text("ZEL"));  // the first row that begins with it, ignoring case
  EXPECT_EQ(widget(list).selection, 1);
  item_list_clear();
  EXPECT_EQ(text_of(list), "");
  act(WidgetAction::Kind::Select, combo, 0);
  EXPECT_EQ(text_of(combo), "červená");
  act(WidgetAction::Kind::Type, combo, 0, "žlutá");
  EXPECT_EQ(text_of(combo), "žlutá");
  act(WidgetAction::Kind::Select, list, 0);  // no rows left: nothing happens
  EXPECT_FALSE(event_of(list));
}

TEST_F(WindowItems, ChecksAndThirdStates) {
  const int32_t box3 = shown(kItemCheckBox3);
  select_item(box3);
  set_item_flag(ItemFlag::ThirdState, true, false);
  EXPECT_EQ(widget(box3).check, platform::kIndeterminate);
  set_item_flag(ItemFlag::Checked, false, true);
  EXPECT_EQ(widget(box3).check, platform::kChecked);
  EXPECT_FALSE(item_flag(ItemFlag::ThirdState));
  act(WidgetAction::Kind::Click, box3);  // checked -> indeterminate
  select_item(box3);
  EXPECT_TRUE(item_flag(ItemFlag::ThirdState));
  EXPECT_FALSE(item_flag(ItemFlag::Checked));
  const int32_t label = shown(kItemLabel);
  select_item(label);
  set_item_flag(ItemFlag::Checked, false, true);  // a label takes no check
  EXPECT_FALSE(item_flag(ItemFlag::Checked));
}

}  // namespace
}  // namespace mokel
