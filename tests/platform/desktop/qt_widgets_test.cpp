// The window items on Qt widgets under Qt's offscreen platform: each kind made, written and
// read back; the user's clicks, typing and selections reported as the headless model reports
// them, and the core's own changes not at all; and the form example filled in by hand on real
// widgets printing what the headless run of the same actions prints.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "core/message_loop.h"
#include "core/runtime.h"
#include "desktop_test_env.h"
#include "platform/desktop/desktop_platform.h"
#include "platform/desktop/qt_widgets.h"
#include "platform/desktop/window_icon.h"
#include "platform/headless/headless_platform.h"
#include "platform/platform.h"

namespace mokel::platform {
namespace {

using desktop::QtWidgets;
using desktop_test::run_events;

// Bytes 8E and 9D are letters in code page 1250 but control codes in Latin-1. A write and read
// back through the same wrong code page would still match, so the window title test compares this
// text with its UTF-8 bytes as well.
const std::string kCzech = "\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2";  // "Žluťoučký kůň" in code page 1250

// Empties the queue and returns the messages in the order they came. Tests also call it just to
// drop what their own set-up caused, so that the next check sees nothing older than the action
// under test.
std::vector<Message> take_all(DesktopPlatform& p) {
  std::vector<Message> out;
  Message m;
  while (p.peek_message(m)) out.push_back(m);
  return out;
}

// Keeps the queue's order, so a comparison of the result checks the sequence of the notifications
// and not just their number.
std::vector<Message> notifications(const std::vector<Message>& all) {
  std::vector<Message> out;
  for (const Message& m : all)
    if (m.kind == MessageKind::ControlNotify) out.push_back(m);
  return out;
}

// Writes each message as item, colon, code and a space: a click (code 0) on item 4 gives "4:0 ".
// Expected strings therefore end with a space, and an empty list gives an empty string.
std::string codes(const std::vector<Message>& notes) {
  std::string s;
  for (const Message& m : notes) s += std::to_string(m.window) + ":" + std::to_string(m.code) + " ";
  return s;
}

// Gives each test its own desktop platform with a visible 480 by 320 main window and an empty
// queue. The QWidget pointers from make() and shown() are borrowed: the tests reach items by id,
// destroy them through QtWidgets, and never delete a pointer themselves.
class QtItems : public ::testing::Test {
 protected:
  // The queue is emptied last, after the window has come up, because showing it may queue messages
  // that a test would otherwise count as its own.
  void SetUp() override {
    p_ = std::make_unique<DesktopPlatform>();
    ASSERT_TRUE(p_->create_main_window(480, 320));
    p_->show_main_window(true);
    run_events(300, [&] { return p_->main_window()->isVisible(); });
    take_all(*p_);
  }
  QtWidgets& ws() { return p_->widgets(); }
  // The rectangle holds edges, not a size: the default {10, 20, 138, 44} is 128 wide and 24 high.
  // Parent 0 stands for the main window. The item is still hidden on return.
  QWidget* make(int32_t id, WidgetKind kind, int32_t parent = 0, Rect r = {10, 20, 138, 44}) {
    EXPECT_TRUE(ws().create_widget({id, kind, parent, r}));
    return ws().widget(id);
  }
  // For tests that send real clicks and keys. It lets Qt handle events until the widget is
  // visible, so that its layout is in place before a position inside it is clicked.
  QWidget* shown(int32_t id, WidgetKind kind, int32_t parent = 0, Rect r = {10, 20, 138, 44}) {
    QWidget* w = make(id, kind, parent, r);
    ws().show_widget(id, true);
    run_events(100, [&] { return w->isVisible(); });
    return w;
  }
  std::unique_ptr<DesktopPlatform> p_;
};

// Every kind: the toolkit's widget for it, in the main window's client area at the pixels
// asked for, hidden; the text (code page 1250 through the toolkit's Unicode) and the states
// read back as written; and none of it reported as the user's doing.
TEST_F(QtItems, EveryKindIsMadeWrittenAndReadBackWithoutNotifications) {
  // Bits that choose which checks the loop runs for a kind. A three-state check box has kText,
  // kCheck and kThird, 1 + 4 + 8 = 13, and so skips the row checks; an icon label has none and
  // takes a branch of its own.
  enum Has : unsigned { kText = 1, kRows = 2, kCheck = 4, kThird = 8 };
  // The class name is tested with inherits(), so a subclass passes too. For ComboBox the test asks
  // for no more than a QWidget, while the other two combo kinds must be a QComboBox.
  struct Case { WidgetKind kind; const char* qt_class; unsigned has; };
  const Case cases[] = {
      {WidgetKind::Button, "QPushButton", kText},
      {WidgetKind::DefaultButton, "QPushButton", kText},
      {WidgetKind::IconButton, "QPushButton", kCheck | kThird},
      {WidgetKind::CheckBox, "QCheckBox", kText | kCheck},
      {WidgetKind::CheckBox3, "QCheckBox", kText | kCheck | kThird},
      {WidgetKind::RadioButton, "QRadioButton", kText | kCheck},
      {WidgetKind::RadioGroup, "QRadioButton", kText | kCheck},
      {WidgetKind::Edit, "QLineEdit", kText},
      {WidgetKind::Memo, "QPlainTextEdit", kText},
      {WidgetKind::GroupBox, "QGroupBox", kText},
      {WidgetKind::ListBox, "QListWidget", kRows},
      {WidgetKind::ComboBox, "QWidget", kText | kRows},
      {WidgetKind::ComboList, "QComboBox", kRows},
      {WidgetKind::ComboEdit, "QComboBox", kText | kRows},
      {WidgetKind::Label, "QLabel", kText},
      {WidgetKind::IconLabel, "QLabel", 0},
  };
  int32_t id = 1;
  for (const Case& c : cases) {
    // The kinds share the same assertions, so a failure needs the kind's number beside it to tell
    // which one failed.
    SCOPED_TRACE(static_cast<int>(c.kind));
    QWidget* w = make(id, c.kind);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->inherits(c.qt_class));
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(p_->main_window()->isAncestorOf(w));
    // The position is mapped to the main window because a control's own pos() is relative to its
    // parent, which is the display area. The width follows from the edges, 138 - 10 = 128.
    EXPECT_EQ(w->mapTo(p_->main_window(), QPoint(0, 0)), QPoint(10, 20));
    EXPECT_EQ(w->width(), 128);
    const Rect r = ws().widget_rect(id);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 44);
    if (c.has & kText) {
      ws().set_widget_text(id, kCzech);
      EXPECT_EQ(ws().widget_text(id), kCzech);
    } else if (c.kind == WidgetKind::IconLabel) {
      ws().set_widget_text(id, kCzech);
      EXPECT_EQ(ws().widget_text(id), "");  // shows its icon only
    }
    if (c.has & kRows) {
      EXPECT_EQ(ws().widget_selection(id), -1);
      // The letter e is written as \x65 because a hex escape takes in as many hex digits as
      // follow: \xE8 with a plain e after it would be read as the one number E8E. The r is no hex
      // digit and ends the escape. The same goes for \x45 in the search below.
      for (const char* row : {"\xE8\x65rven\xE1", "Zelen\xE1", "modr\xE1"}) ws().widget_list_add(id, row);
      EXPECT_EQ(ws().widget_selection(id), -1) << "adding rows selects none";
      // The search ignores case and is content with the start of a row: "ZEL" finds "Zelená" and
      // returns its index, 1, which also becomes the selection.
      EXPECT_EQ(ws().select_widget_row(id, "ZEL"), 1);
      EXPECT_EQ(ws().select_widget_row(id, "\xC8\x45R"), 0) << "the code page's own letters fold too";
      EXPECT_EQ(ws().select_widget_row(id, "x"), -1);
      // The failed search for "x" returned -1 but left the selection where the search before it
      // had put it, at row 0. Indexes outside 0 to 2 then give an empty text, not an error.
      EXPECT_EQ(ws().widget_selection(id), 0);
      EXPECT_EQ(ws().widget_row(id, 2), "modr\xE1");
      EXPECT_EQ(ws().widget_row(id, 3), "");
      EXPECT_EQ(ws().widget_row(id, -1), "");
      if (c.kind == WidgetKind::ComboBox || c.kind == WidgetKind::ComboEdit) {
        // In the combos with a text field, selecting a row also copies its text into the field, so
        // the field now shows row 0.
        EXPECT_EQ(ws().widget_text(id), "\xE8\x65rven\xE1");
      }
      ws().widget_list_clear(id);
      EXPECT_EQ(ws().widget_selection(id), -1);
      EXPECT_EQ(ws().widget_row(id, 0), "");
    }
    if (c.has & kCheck) {
      EXPECT_EQ(ws().widget_check(id), kUnchecked);
      ws().set_widget_check(id, kChecked);
      EXPECT_EQ(ws().widget_check(id), kChecked);
    }
    if (c.has & kThird) {
      ws().set_widget_check(id, kIndeterminate);
      EXPECT_EQ(ws().widget_check(id), kIndeterminate);
    }
    // Qt calls a widget visible only when its ancestors are visible too, so this relies on the
    // main window having been shown in SetUp.
    ws().show_widget(id, true);
    EXPECT_TRUE(w->isVisible());
    ws().enable_widget(id, false);
    EXPECT_FALSE(w->isEnabled());
    ws().set_widget_rect(id, {30, 40, 70, 60});
    EXPECT_EQ(w->mapTo(p_->main_window(), QPoint(0, 0)), QPoint(30, 40));
    EXPECT_EQ(w->width(), 40);
    ws().destroy_widget(id);
    EXPECT_EQ(ws().widget(id), nullptr);
    id++;
  }
  // The queue has not been emptied since SetUp, so this one check covers the writes, row
  // selections, state changes and moves made for all the kinds above.
  const std::vector<Message> notes = notifications(take_all(*p_));
  EXPECT_TRUE(notes.empty()) << codes(notes);
}

// The main window's controls stand on its display area, which follows the window's size and
// ends above the status bar; a click on the ground between them is the main window's.
TEST_F(QtItems, TheMainWindowsControlsStandOnItsDisplayArea) {
  QWidget* b = shown(1, WidgetKind::Button);
  QWidget* pane = ws().pane();
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(b->parentWidget(), pane);
  EXPECT_EQ(pane->geometry(), QRect(0, 0, 480, 320));
  p_->set_client_size(640, 400);
  // The display area takes its new size while Qt handles events, so the geometry is read after a
  // wait. The status text set next must leave the area at 640 by 400: the status bar may not eat
  // into the client size.
  run_events(100, [&] { return pane->width() == 640; });
  EXPECT_EQ(pane->geometry(), QRect(0, 0, 640, 400));
  p_->set_status_text("Stav");
  run_events(100);
  EXPECT_EQ(pane->geometry(), QRect(0, 0, 640, 400));
  take_all(*p_);
  // The point lies clear of the button, which spans 10 to 138 across and 20 to 44 down. The
  // display area starts at the window's origin, so the message carries the same 300 and 200.
  QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint(300, 200));
  QTest::mouseClick(b, Qt::LeftButton);
  std::vector<Message> downs;
  for (const Message& m : take_all(*p_))
    if (m.kind == MessageKind::MouseDown) downs.push_back(m);
  ASSERT_EQ(downs.size(), 1u) << "a click on a control is the control's";
  EXPECT_EQ(downs[0].x, 300);
  EXPECT_EQ(downs[0].y, 200);
}

// Both windows become Qt children of the main window, even the second, which names item 1 as its
// parent. A user's close is a request: the window stays up and a Close message with its id goes to
// the program, which ends the window with destroy_widget.
TEST_F(QtItems, OwnedWindowsBelongToTheMainWindowAndAskBeforeClosing) {
  QWidget* win = make(1, WidgetKind::Window, 0, {100, 80, 400, 300});
  QWidget* plain = make(2, WidgetKind::PlainWindow, 1, {120, 100, 380, 280});
  ASSERT_NE(win, nullptr);
  EXPECT_TRUE(win->isWindow());
  EXPECT_EQ(win->parentWidget(), p_->main_window());
  EXPECT_EQ(plain->parentWidget(), p_->main_window());
  EXPECT_FALSE(plain->windowFlags() & Qt::WindowCloseButtonHint);
  ws().set_widget_text(1, kCzech);
  // Shows that the bytes really went through code page 1250: 8E becomes U+017D, which is C5 BD in
  // UTF-8.
  EXPECT_EQ(win->windowTitle().toStdString(), "\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88");
  int32_t cw = 0, ch = 0;
  ws().widget_client_size(1, cw, ch);
  // The rectangle is the one asked for, 400 - 100 = 300 wide. The client area may be narrower by
  // whatever frame the platform draws, so it gets bounds and not an exact size.
  const Rect r = ws().widget_rect(1);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_LE(cw, 300);
  EXPECT_GT(cw, 0);

  // A control in the owned window; the main window's controls are disabled, it is not.
  QWidget* inner = make(3, WidgetKind::Button, 1, {5, 5, 85, 29});
  QWidget* outer = make(4, WidgetKind::Button, 0);
  EXPECT_EQ(inner->parentWidget(), win);
  // Item 0 is the main window. Disabling it greys the controls standing on it but neither the
  // window itself nor the controls of an owned window, so a dialog stays usable while its owner is
  // blocked.
  ws().enable_widget(0, false);
  EXPECT_FALSE(outer->isEnabled());
  EXPECT_TRUE(inner->isEnabled());
  EXPECT_TRUE(p_->main_window()->isEnabled()) << "the scene still hears the keyboard";
  ws().enable_widget(0, true);
  EXPECT_TRUE(outer->isEnabled());

  ws().show_widget(1, true);
  ws().show_widget(2, true);
  run_events(100, [&] { return win->isVisible(); });
  take_all(*p_);
  win->close();
  plain->close();
  EXPECT_TRUE(win->isVisible()) << "the program decides";
  const std::vector<Message> all = take_all(*p_);
  std::vector<int32_t> closed;
  for (const Message& m : all)
    if (m.kind == MessageKind::Close) closed.push_back(m.window);
  EXPECT_EQ(closed, std::vector<int32_t>{1}) << "a window without a close box is not closed by the user";
  ws().destroy_widget(1);
  EXPECT_EQ(ws().widget(1), nullptr);
}

// The user's clicks: a click notification each, with the states changed as the headless
// model changes them; a press the core asks for is such a click too.
TEST_F(QtItems, ClicksChangeStatesAndAreReported) {
  // A RadioGroup item starts a group and the RadioButton items made after it join it: items 2, 3
  // and 4 are one group, and item 5 starts the next.
  QWidget* box3 = shown(1, WidgetKind::CheckBox3, 0, {10, 10, 138, 26});
  shown(2, WidgetKind::RadioGroup, 0, {10, 30, 138, 46});
  shown(3, WidgetKind::RadioButton, 0, {10, 50, 138, 66});
  QWidget* r4 = shown(4, WidgetKind::RadioButton, 0, {10, 70, 138, 86});
  shown(5, WidgetKind::RadioGroup, 0, {10, 90, 138, 106});  // the next group
  QWidget* icon = shown(6, WidgetKind::IconButton, 0, {200, 10, 240, 50});
  QWidget* label = shown(7, WidgetKind::Label, 0, {200, 60, 328, 76});
  QWidget* group = shown(8, WidgetKind::GroupBox, 0, {200, 100, 392, 196});
  for (int32_t id = 1; id <= 5; id++) ws().set_widget_text(id, "Volba");  // the text is where a click lands
  ws().set_widget_check(2, kChecked);
  ws().set_widget_check(5, kChecked);
  take_all(*p_);

  // From unchecked, the three clicks go to checked, indeterminate and back to unchecked, so the
  // third state comes after checked and the cycle closes.
  std::vector<int32_t> states;
  for (int i = 0; i < 3; i++) {
    QTest::mouseClick(box3, Qt::LeftButton);
    states.push_back(ws().widget_check(1));
  }
  EXPECT_EQ(states, (std::vector<int32_t>{kChecked, kIndeterminate, kUnchecked}));

  QTest::mouseClick(r4, Qt::LeftButton);
  EXPECT_EQ(ws().widget_check(4), kChecked);
  EXPECT_EQ(ws().widget_check(2), kUnchecked);
  EXPECT_EQ(ws().widget_check(5), kChecked) << "another group";
  QTest::mouseClick(r4, Qt::LeftButton);
  EXPECT_EQ(ws().widget_check(4), kChecked) << "a click never clears a radio button";

  ws().set_widget_check(6, kIndeterminate);
  QTest::mouseClick(icon, Qt::LeftButton);
  EXPECT_EQ(ws().widget_check(6), kIndeterminate) << "only the program sets an icon button's state";
  QTest::mouseClick(label, Qt::LeftButton);
  QTest::mouseClick(group, Qt::LeftButton);  // frames report nothing
  // The press comes from the core, yet it acts as a click: it moves the check from item 4 back to
  // item 2 and adds the last "2:0" to the list below.
  ws().press_widget(2);
  EXPECT_EQ(ws().widget_check(2), kChecked);
  EXPECT_EQ(ws().widget_check(4), kUnchecked);

  std::vector<Message> notes = notifications(take_all(*p_));
  std::vector<Message> clicks;
  for (const Message& m : notes)
    if (m.code == kNotifyClicked) clicks.push_back(m);
  // Other codes, such as focus changes, are filtered out first. What remains is three clicks on
  // the box, two on radio button 4, of which the second changed nothing, then the icon button, the
  // label and the press. Group box 8 is absent.
  EXPECT_EQ(codes(clicks), "1:0 1:0 1:0 4:0 4:0 6:0 7:0 2:0 ");
}

// Typing reaches the field and the program both; the dialog rules' keys reach only the program.
TEST_F(QtItems, TypingEditsTheFieldAndTheKeysGoToTheProgramToo) {
  QWidget* edit = shown(1, WidgetKind::Edit);
  QWidget* memo = shown(2, WidgetKind::Memo, 0, {10, 60, 170, 133});
  QWidget* combo = shown(3, WidgetKind::ComboEdit, 0, {200, 10, 328, 202});
  take_all(*p_);

  QTest::keyClicks(edit, "ab");
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClick(edit, Qt::Key_Tab);
  EXPECT_EQ(ws().widget_text(1), "ab");
  EXPECT_EQ(ws().widget_caret(1), 2);
  std::vector<Message> all = take_all(*p_);
  std::string keys;
  for (const Message& m : all)
    if (m.kind == MessageKind::KeyDown || m.kind == MessageKind::Char)
      keys += (m.kind == MessageKind::Char ? "c" : "k") + std::to_string(m.code) + " ";
  // A key message carries the key code and a Char the character, so a typed "a" is k65 then c97.
  // Enter and Tab arrive as both as well, though the field's text stays "ab".
  EXPECT_EQ(keys, "k65 c97 k66 c98 k13 c13 k9 c9 ");
  // One change notification (768) for each letter; Enter and Tab changed no text and add none.
  EXPECT_EQ(codes(notifications(all)), "1:768 1:768 ");

  QTest::keyClick(memo, Qt::Key_A);
  QTest::keyClick(memo, Qt::Key_Return);  // a memo takes Enter as a line break
  QTest::keyClick(memo, Qt::Key_B);
  // Qt keeps a memo's line break as one character, while the core sees CR and LF. Caret positions
  // count both: after "a", CR, LF and "b" the caret is at 4, and position 3 is just before the
  // "b".
  EXPECT_EQ(ws().widget_text(2), "a\r\nb");
  EXPECT_EQ(ws().widget_caret(2), 4);
  ws().set_widget_caret(2, 3);
  EXPECT_EQ(ws().widget_caret(2), 3);
  ws().set_widget_text(2, "x\r\ny\r\nz");
  // A caret beyond the end is held to the text's length: three letters and two breaks of two
  // characters make 7.
  ws().set_widget_caret(2, 99);
  EXPECT_EQ(ws().widget_caret(2), 7);

  QTest::keyClicks(combo, "zz");
  EXPECT_EQ(ws().widget_text(3), "zz");
  all = take_all(*p_);
  // The memo's three notifications are for a, Enter and b; the set_widget_text and
  // set_widget_caret calls between them added none. The combo reports its edits with a code of its
  // own, 5, once per letter.
  EXPECT_EQ(codes(notifications(all)), "2:768 2:768 2:768 3:5 3:5 ");

  ws().set_widget_read_only(1, true);
  QTest::keyClicks(edit, "c");
  EXPECT_EQ(ws().widget_text(1), "ab");
  EXPECT_TRUE(notifications(take_all(*p_)).empty());

  // A key the widget has no use for reaches the program once, not again through the
  // widget's parents; also in an owned window.
  QWidget* button = shown(4, WidgetKind::Button, 0, {10, 150, 90, 174});
  make(5, WidgetKind::Window, 0, {100, 100, 400, 300});
  QWidget* inner = shown(6, WidgetKind::Button, 5, {5, 5, 85, 29});
  take_all(*p_);
  // F5 has key code 116. The edit is read-only by now and must still pass the key on exactly once,
  // like the two buttons.
  for (QWidget* w : {button, inner, edit}) {
    QTest::keyClick(w, Qt::Key_F5);
    std::vector<Message> downs;
    for (const Message& m : take_all(*p_))
      if (m.kind == MessageKind::KeyDown) downs.push_back(m);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].code, 116);
  }
}

// Rows chosen by the user are reported once; Up and Down step through them as in the
// headless model, starting at the first row of a list without a selection.
TEST_F(QtItems, SelectingRowsIsReported) {
  auto* list = qobject_cast<QListWidget*>(shown(1, WidgetKind::ListBox, 0, {10, 10, 138, 202}));
  QWidget* drop = shown(2, WidgetKind::ComboList, 0, {200, 10, 328, 202});
  ASSERT_NE(list, nullptr);
  for (int32_t id : {1, 2})
    for (const char* row : {"a", "b", "c"}) ws().widget_list_add(id, row);
  take_all(*p_);

  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(ws().widget_selection(1), 0);
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(ws().widget_selection(1), 1);
  // visualItemRect gives viewport coordinates, so the click must go to the list's viewport and not
  // to the list itself, whose frame would shift the point.
  const QRect row2 = list->visualItemRect(list->item(2));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row2.center());
  EXPECT_EQ(ws().widget_selection(1), 2);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row2.center());  // the same row again
  QTest::keyClick(list, Qt::Key_Down);  // already the last
  QTest::keyClick(drop, Qt::Key_Down);
  EXPECT_EQ(ws().widget_selection(2), 0);
  EXPECT_EQ(ws().widget_text(2), "a");
  ws().select_widget_row(1, "a");  // the core's own choice
  std::string selections;
  for (const Message& m : notifications(take_all(*p_)))
    if (m.code == kNotifySelectionChanged) selections += std::to_string(m.window) + " ";
  // The three entries for item 1 are Up choosing row 0, Down choosing row 1 and the click on row
  // 2. Clicking row 2 again, Down on the last row and the core's own choice changed or reported
  // nothing; the 2 is the drop-down list.
  EXPECT_EQ(selections, "1 1 1 2 ");
}

TEST_F(QtItems, FocusIsGivenQuietlyAndAClickTakesItLoudly) {
  QWidget* a = shown(1, WidgetKind::Edit);
  QWidget* b = shown(2, WidgetKind::Button, 0, {10, 60, 90, 84});
  // Qt gives keyboard focus only inside the active window, so without this step hasFocus() would
  // stay false whatever focus_widget did.
  p_->main_window()->activateWindow();
  run_events(300, [&] { return p_->main_window()->isActiveWindow(); });
  ASSERT_TRUE(p_->main_window()->isActiveWindow());
  take_all(*p_);
  ws().focus_widget(1);
  run_events(100, [&] { return a->hasFocus(); });
  EXPECT_TRUE(a->hasFocus());
  EXPECT_EQ(ws().focused_widget(), 1);
  EXPECT_TRUE(notifications(take_all(*p_)).empty());
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_TRUE(b->hasFocus());
  EXPECT_EQ(ws().focused_widget(), 2);
  // The button's gain of focus (6) comes before its click (0), and the field reports nothing for
  // losing the focus. Focusing item 0 afterwards gives the keyboard back to the main window.
  EXPECT_EQ(codes(notifications(take_all(*p_))), "2:6 2:0 ");
  ws().focus_widget(0);
  EXPECT_TRUE(p_->main_window()->hasFocus());
}

// The four stock fonts: proportional or fixed, the system font bold and larger.
TEST_F(QtItems, FontsMapToTheToolkitsFaces) {
  struct Case { WidgetFont font; bool fixed, bold; int pixels; };
  const Case cases[] = {{WidgetFont::AnsiVariable, false, false, 11},
                        {WidgetFont::AnsiFixed, true, false, 12},
                        {WidgetFont::System, false, true, 13},
                        {WidgetFont::SystemFixed, true, true, 13}};
  QWidget* w = make(1, WidgetKind::Label);
  for (const Case& c : cases) {
    ws().set_widget_font(1, c.font);
    EXPECT_EQ(w->font().pixelSize(), c.pixels);
    EXPECT_EQ(w->font().bold(), c.bold);
    // The offscreen platform may have no true fixed-pitch face to offer, so the style hint asked
    // for counts as fixed too. For the proportional fonts both tests must fail.
    EXPECT_EQ(w->font().styleHint() == QFont::Monospace || QFontInfo(w->font()).fixedPitch(), c.fixed);
  }
}

TEST_F(QtItems, IconsComeFromIcoBytes) {
  void* icon = p_->make_icon(desktop::window_icon_ico());
  ASSERT_NE(icon, nullptr);
  auto* label = qobject_cast<QLabel*>(make(1, WidgetKind::IconLabel));
  auto* button = qobject_cast<QPushButton*>(make(2, WidgetKind::IconButton));
  QWidget* win = make(3, WidgetKind::Window, 0, {0, 0, 200, 100});
  for (int32_t id : {1, 2, 3}) ws().set_widget_icon(id, icon);
  p_->destroy_icon(icon);  // the widgets keep their own copies
  EXPECT_EQ(label->pixmap().size(), QSize(32, 32));
  EXPECT_FALSE(button->icon().isNull());
  EXPECT_FALSE(win->windowIcon().isNull());
  // A null icon takes the picture away again and leaves the item in place.
  for (int32_t id : {1, 2}) ws().set_widget_icon(id, nullptr);
  EXPECT_TRUE(label->pixmap().isNull());
  EXPECT_TRUE(button->icon().isNull());
}

// ---- The form example on both backends ------------------------------------------------------

std::string read_text(const std::string& path) {
  // Binary mode keeps the line ends as they are on disk. A file that cannot be opened gives an
  // empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Assembles the form example anew for each run. A failed assembly is recorded with its diagnostics
// but does not stop the caller, since EXPECT does not return.
std::vector<uint8_t> form_image() {
  const std::string source = read_text(std::string(MOKEL_SOURCE_DIR) + "/examples/form.mks");
  AsmResult a = assemble_text(source, "form.mks", std::string(MOKEL_SOURCE_DIR) + "/examples");
  EXPECT_TRUE(a.ok) << a.diagnostics;
  return a.image;
}

// Runs the form on one backend and returns what it printed. The backend and the runtime's state
// are global, so runs must follow one another, and each puts both back before the next. Capturing
// starts after the image is assembled, so that stdout holds the program's output alone.
std::string run_in(std::unique_ptr<Backend> backend) {
  install(std::move(backend));
  RunRequest run;
  run.image = form_image();
  testing::internal::CaptureStdout();
  const uint32_t status = run_program(run);
  const std::string out = testing::internal::GetCapturedStdout();
  reset_runtime_state();
  install(nullptr);
  EXPECT_EQ(status, 0u);
  return out;
}

// The script's events are timed by the core's own tick count, read through ticks_run, so an event
// marked 3 belongs to tick 3 however fast the run goes. max_ticks ends a run in which the form
// never closes.
std::string headless_run(const std::string& script) {
  InputScriptResult parsed = parse_input_script(script);
  EXPECT_TRUE(parsed.ok()) << parsed.error;
  HeadlessOptions o;
  o.max_ticks = 200;
  o.input = InputScript(std::move(parsed.events));
  o.ticks_run = [] { return timing().ticks; };
  return run_in(std::make_unique<HeadlessPlatform>(std::move(o)));
}

// The user's hand on the desktop: each step once the form is up and the step before it has
// been taken in by the program.
using Step = std::function<void(QtWidgets&)>;

std::string desktop_run(const std::vector<Step>& steps) {
  auto owned = std::make_unique<DesktopPlatform>(DesktopOptions{.max_ticks = 300});
  // run_in takes the ownership, but the timer still needs the platform while the program runs,
  // hence the plain pointer taken before the move.
  DesktopPlatform* d = owned.get();
  size_t next = 0;
  QTimer hand;
  hand.setInterval(20);
  // The program's loop blocks this thread, so the steps come from a timer that Qt fires from
  // within that loop. A step waits until item 5 is visible and the queue is empty; otherwise the
  // timer just tries again 20 ms later.
  QObject::connect(&hand, &QTimer::timeout, [&] {
    QWidget* ok = d->widgets().widget(5);
    if (next >= steps.size() || ok == nullptr || !ok->isVisible() || d->queued() > 0) return;
    // The index moves on before the step runs, so a timeout that fires while the step is still
    // handling events cannot repeat it.
    steps[next++](d->widgets());
  });
  hand.start();
  const std::string out = run_in(std::move(owned));
  EXPECT_EQ(next, steps.size()) << "the program ended before every step was taken";
  return out;
}

// Where the keyboard is: the toolkit's focus when the window is active, else where the
// runtime put it.
QWidget* keyboard(QtWidgets& ws) {
  // Qt reports no focus widget while none of its windows is active, and the runtime's own record
  // of the focused item is used then.
  QWidget* f = QApplication::focusWidget();
  return f ? f : ws.widget(ws.focused_widget());
}

void click(QtWidgets& ws, int32_t id) { QTest::mouseClick(ws.widget(id), Qt::LeftButton); }

// Typing as a keyboard gives it, accented letters included (their key codes are their upper
// case letters, as the toolkit numbers Latin-1 keys).
void type(QWidget* w, const QString& text) {
  // For á (U+00E1) the key is Á, 0xC1, which is Qt's code for that key, while the event's text
  // keeps the lower-case letter that the field inserts.
  for (QChar c : text)
    QTest::sendKeyEvent(QTest::Click, w, static_cast<Qt::Key>(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

TEST(QtForm, TheFormFilledInByHandPrintsWhatTheHeadlessRunPrints) {
  // The script and the steps below are the same actions: fill in field 2, Tab to check box 3,
  // Space to tick it, choose row 1 of list 4, counted from 0, and Enter to finish.
  const std::string headless = headless_run(
      "2 type 2 Honza Novák\n"
      "3 key_down 9\n3 key_up 9\n"
      "3 key_down 32\n3 key_up 32\n"
      "4 select 4 1\n"
      "5 key_down 13\n5 key_up 13\n");
  const std::string desktop = desktop_run({
      [](QtWidgets& ws) {
        click(ws, 2);
        type(ws.widget(2), QString::fromUtf8("Honza Novák"));
      },
      [](QtWidgets& ws) { QTest::keyClick(keyboard(ws), Qt::Key_Tab); },
      [](QtWidgets& ws) { QTest::keyClick(keyboard(ws), Qt::Key_Space); },
      [](QtWidgets& ws) {
        auto* list = qobject_cast<QListWidget*>(ws.widget(4));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
      },
      [](QtWidgets& ws) { QTest::keyClick(keyboard(ws), Qt::Key_Return); },
  });
  // The headless output is held to a literal first, so two runs that agree on a wrong result still
  // fail.
  EXPECT_EQ(headless, "Jméno: Honza Novák\r\nSouhlasí: ano\r\nBarva: zelená\r\n");
  EXPECT_EQ(desktop, headless);
}

// Item 1 takes no input, so clicking it and typing at it must leave the form as it was. Ticking
// and clearing box 3 ends where it began; by hand that is two clicks, since a user can only
// toggle. Item 5 then finishes the form with its fields empty.
TEST(QtForm, ActionsThatDoNotFitTheItemChangeNothingOnEitherBackend) {
  const std::string headless = headless_run(
      "1 click 1\n"
      "1 type 1 not a field\n"
      "2 check 3 1\n"
      "2 check 3 0\n"
      "3 click 5\n");
  const std::string desktop = desktop_run({
      [](QtWidgets& ws) { click(ws, 1); },
      [](QtWidgets& ws) { QTest::keyClicks(ws.widget(1), "not a field"); },
      [](QtWidgets& ws) { click(ws, 3); },
      [](QtWidgets& ws) { click(ws, 3); },
      [](QtWidgets& ws) { click(ws, 5); },
  });
  EXPECT_EQ(headless, "Jméno: \r\nSouhlasí: ne\r\nBarva: \r\n");
  EXPECT_EQ(desktop, headless);
}

}  // namespace
}  // namespace mokel::platform
