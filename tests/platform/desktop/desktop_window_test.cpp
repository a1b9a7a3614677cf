// The desktop backend's window under Qt's offscreen platform: keys from native X keycodes,
// the mouse in client pixels, sizing in 1/16 scale steps, the status bar, presentation,
// the timer and the message queue, dialogs, lock keys, icons, screenshots and full screen.
#include <QFile>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "desktop_test_env.h"
#include "graphics/palette.h"
#include "input/input_filter.h"
#include "input/input_state.h"
#include "platform/desktop/desktop_platform.h"
#include "platform/desktop/window_icon.h"
#include "platform/platform.h"
#include "scene/scene.h"
#include "text/codepage.h"

namespace mokel::platform {
namespace {

using desktop::ClientSize;
using desktop_test::run_events;

// Drains the queue with peek_message until nothing is left, so each check afterwards sees only
// what was queued since. Callers that need several kinds from one stretch keep the result and
// split it with of_kind, because a second call would find the queue already empty.
std::vector<Message> take_all(DesktopPlatform& p) {
  std::vector<Message> out;
  Message m;
  while (p.peek_message(m)) out.push_back(m);
  return out;
}

std::vector<Message> of_kind(const std::vector<Message>& all, MessageKind kind) {
  std::vector<Message> out;
  for (const Message& m : all)
    if (m.kind == kind) out.push_back(m);
  return out;
}

// The X keycode travels as the event's native scan code, apart from the Qt key. The modifiers are
// left empty even while Shift or Alt is down, so the backend can learn of a held key only from
// that key's own earlier press. sendEvent runs the handler before it returns, so the messages can
// be taken at once without running the event loop.
void send_key(QWidget* w, bool down, uint32_t x_keycode, int qt_key = 0, const QString& text = {}, bool repeat = false) {
  QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, qt_key, Qt::NoModifier, x_keycode, 0, 0, text, repeat);
  QApplication::sendEvent(w, &e);
}

// Palette entries hold red in the lowest byte, the reverse of QRgb: 0x102030 has red 0x30, green
// 0x20 and blue 0x10. qRgb sets alpha to 255, which is also what an RGB32 image reports, so the
// two compare directly.
QRgb palette_rgb(uint8_t index) {
  const uint32_t c = colour_values()[index];
  return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Tests call open first, then show if they need a visible window. p_ owns the platform, while win_
// is borrowed from it and must not be used after p_ is replaced.
class DesktopWindow : public ::testing::Test {
 protected:
  // A failed ASSERT here leaves only this helper, not the test that called it; win_ then stays
  // null.
  void open(int32_t w, int32_t h, DesktopOptions options = {}) {
    p_ = std::make_unique<DesktopPlatform>(options);
    ASSERT_TRUE(p_->create_main_window(w, h));
    win_ = p_->main_window();
  }
  // Showing a window can queue messages of its own. They are dropped here so that a test can count
  // from an empty queue.
  void show() {
    p_->show_main_window(true);
    run_events(200, [&] { return win_->isVisible(); });
    take_all(*p_);
  }
  // Asks the platform and not the widget, because the widget's height also includes the status bar
  // when there is one.
  ClientSize client() {
    int32_t w = 0, h = 0;
    p_->client_size(w, h);
    return {w, h};
  }
  std::unique_ptr<DesktopPlatform> p_;
  desktop::MainWindow* win_ = nullptr;
};

// What the core's filter makes of the key messages: the codes programs see.
TEST_F(DesktopWindow, NativeKeycodesGiveTheKeyCodesOfEveryLayout) {
  open(480, 320);
  struct Case { const char* key; uint32_t x_keycode; int qt_key; int32_t code; };
  // Rows that share a Qt key must differ by keycode: Key_Up is 38 from keycode 111 but 104 from
  // 80. Letters follow the layout, so keycode 24 with Key_A gives 65, while the Czech key at
  // keycode 11 still gives 50 although its Qt key is a letter.
  const Case cases[] = {
      {"cursor Up", 111, Qt::Key_Up, 38},
      {"keypad 8, NumLock off", 80, Qt::Key_Up, 104},
      {"cursor Delete", 119, Qt::Key_Delete, 46},
      {"keypad point, NumLock off", 91, Qt::Key_Delete, 110},
      {"keypad 5, NumLock off", 84, Qt::Key_Clear, 101},
      {"cursor Home", 110, Qt::Key_Home, 36},
      {"keypad 0, NumLock off", 90, Qt::Key_Insert, 96},
      {"cursor Insert", 118, Qt::Key_Insert, 45},
      {"keypad Enter", 104, Qt::Key_Enter, 173},
      {"main Enter", 36, Qt::Key_Return, 13},
      {"left Ctrl", 37, Qt::Key_Control, 17},
      {"right Ctrl", 105, Qt::Key_Control, 163},
      {"left Alt", 64, Qt::Key_Alt, 18},
      {"AltGr", 108, Qt::Key_AltGr, 165},
      {"left Shift", 50, Qt::Key_Shift, 16},
      {"right Shift", 62, Qt::Key_Shift, 161},
      {"keypad /", 106, Qt::Key_Slash, 111},
      {"keypad *", 63, Qt::Key_Asterisk, 106},
      {"Pause", 127, Qt::Key_Pause, 19},
      {"F10", 76, Qt::Key_F10, 121},
      {"A on the Q key (AZERTY)", 24, Qt::Key_A, 65},
      {"Z on the Y key (QWERTZ)", 29, Qt::Key_Z, 90},
      {"the 2 key of a Czech layout", 11, 0x11B /* ě */, 50},
      {"the [ key", 34, Qt::Key_BracketLeft, 219},
      {"Escape", 9, Qt::Key_Escape, 27},
  };
  for (const Case& c : cases) {
    send_key(win_, true, c.x_keycode, c.qt_key);
    // The release also keeps a Ctrl, Alt or Shift case from staying held into the next one.
    send_key(win_, false, c.x_keycode, c.qt_key);
    const std::vector<Message> all = take_all(*p_);
    const std::vector<Message> downs = of_kind(all, MessageKind::KeyDown), ups = of_kind(all, MessageKind::KeyUp);
    ASSERT_EQ(downs.size(), 1u) << c.key;
    ASSERT_EQ(ups.size(), 1u) << c.key;
    // The raw code alone is not enough: the next test reads 38 from the keypad 8 message as well,
    // and only normalise_key separates it from the cursor key.
    EXPECT_EQ(normalise_key(downs[0]), c.code) << c.key;
    EXPECT_EQ(normalise_key(ups[0]), c.code) << c.key;
  }
}

// With NumLock on the keypad gives its digit codes itself; Shift turns them back into the
// navigation keys, as the keyboard driver programs were written for does.
TEST_F(DesktopWindow, NumLockAndShiftChooseTheKeypadCodes) {
  open(480, 320);
  // Returns the last KeyDown, so a Shift press still waiting in the queue comes before the 8 and
  // is passed over. The empty check avoids calling back() on an empty vector.
  auto keypad_8 = [&] {
    send_key(win_, true, 80, Qt::Key_8);
    send_key(win_, false, 80, Qt::Key_8);
    std::vector<Message> downs = of_kind(take_all(*p_), MessageKind::KeyDown);
    return downs.empty() ? Message{} : downs.back();
  };
  EXPECT_EQ(keypad_8().code, 38);
  EXPECT_FALSE(p_->lock_state(144));
  // The press flips the state and the release must leave it alone, otherwise the lock would read
  // as off again below.
  send_key(win_, true, 77, Qt::Key_NumLock);
  send_key(win_, false, 77, Qt::Key_NumLock);
  const std::vector<Message> numlock = of_kind(take_all(*p_), MessageKind::KeyDown);
  ASSERT_EQ(numlock.size(), 1u);
  EXPECT_EQ(numlock[0].code, 144);
  EXPECT_TRUE(numlock[0].flags & kFlagExtended);
  EXPECT_TRUE(p_->lock_state(144));
  const Message digit = keypad_8();
  EXPECT_EQ(digit.code, 104);
  EXPECT_FALSE(digit.flags & kFlagExtended);
  send_key(win_, true, 62, Qt::Key_Shift);  // right Shift held
  // The event itself says Key_8 with no modifiers, so the code can fall back to 38 only because
  // the press of keycode 62 was remembered.
  EXPECT_EQ(keypad_8().code, 38);
  send_key(win_, false, 62, Qt::Key_Shift);
  EXPECT_EQ(keypad_8().code, 104);
}

TEST_F(DesktopWindow, CharactersComeInCodePage1250AndRepeatsAreMarked) {
  open(480, 320);
  send_key(win_, true, 47, 0x16F /* ů */, QString::fromUtf8("ů"));
  send_key(win_, true, 47, 0x16F /* ů */, QString::fromUtf8("ů"), true);
  send_key(win_, false, 47, 0x16F /* ů */, {}, true);  // a repeat's release is not a release
  send_key(win_, false, 47, 0x16F /* ů */);
  send_key(win_, true, 119, Qt::Key_Delete, QStringLiteral("\x7f"));  // Delete types nothing
  const std::vector<Message> all = take_all(*p_);
  const std::vector<Message> chars = of_kind(all, MessageKind::Char), downs = of_kind(all, MessageKind::KeyDown);
  // One character for the press and one for the repeat; neither the releases nor Delete add any.
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(chars[0].code, 0xF9);
  // The press, its repeat and Delete. Delete is not released here, so the single KeyUp expected
  // below is the one for the unflagged release.
  ASSERT_EQ(downs.size(), 3u);
  EXPECT_FALSE(downs[0].flags & kFlagRepeat);
  EXPECT_TRUE(downs[1].flags & kFlagRepeat);
  EXPECT_EQ(of_kind(all, MessageKind::KeyUp).size(), 1u);
}

// The window at zoom 2: the core's display mapping from the backend's client size, and the
// backend's client pixels through the core's filter give the fields programs read.
TEST_F(DesktopWindow, MousePositionsAtScale2BecomeFields) {
  // This test needs the platform installed globally, so it makes its own instead of using p_. The
  // raw pointer is taken before the move and is good until install(nullptr) at the end.
  auto owned = std::make_unique<DesktopPlatform>(DesktopOptions{.zoom = 2});
  DesktopPlatform* p = owned.get();
  install(std::move(owned));
  ASSERT_TRUE(p->create_main_window(224, 160));  // 7 x 5 fields
  p->show_main_window(true);
  run_events(200, [&] { return p->main_window()->isVisible(); });
  // No program runs here, so the scene's size is set by hand before the mapping is worked out from
  // it.
  scene().width = 224;
  scene().height = 160;
  relayout_display();
  const DisplayMapping m = scene().display;
  EXPECT_EQ(m.scale, 2.0);
  EXPECT_EQ(m.dh, 320);
  struct Case { QPoint at; double fx, fy; };
  // A field is 32 scene pixels, 64 client pixels at zoom 2, and fy counts up from the bottom of
  // the 320 pixel display. So x 447 gives 447 / 64 = 6.984375, y 319 gives (320 - 319) / 64 =
  // 0.015625, and y 0 gives 5.
  const Case cases[] = {{{0, 319}, 0.0, 0.015625}, {{64, 0}, 1.0, 5.0}, {{447, 160}, 6.984375, 2.5}};
  for (const Case& c : cases) {
    take_all(*p);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(c.at), QPointF(c.at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(p->main_window(), &press);
    bool paused = false, from_messages = false;
    for (const Message& msg : take_all(*p)) input_filter(msg, paused, from_messages);
    EXPECT_TRUE(from_messages);
    update_mouse_fields(SceneMapping{m.scale, m.off_x, m.off_y, m.dh});
    EXPECT_EQ(input_state().mouse_x, c.at.x());
    EXPECT_DOUBLE_EQ(input_state().mouse_fx, c.fx) << c.at.x() << "," << c.at.y();
    EXPECT_DOUBLE_EQ(input_state().mouse_fy, c.fy) << c.at.x() << "," << c.at.y();
    EXPECT_TRUE(input_state().left);
  }
  // A double click of the right button, then its release.
  const QPoint at(10, 10);
  for (QEvent::Type type : {QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
    // Qt lists in a release only the buttons still down, so the right one is absent. The left one
    // has been held since the presses above, which were not followed by a release.
    QMouseEvent e(type, QPointF(at), QPointF(at), Qt::RightButton,
                  type == QEvent::MouseButtonRelease ? Qt::MouseButtons(Qt::LeftButton) : Qt::LeftButton | Qt::RightButton,
                  Qt::NoModifier);
    QApplication::sendEvent(p->main_window(), &e);
  }
  bool paused = false, from_messages = false;
  for (const Message& msg : take_all(*p)) input_filter(msg, paused, from_messages);
  EXPECT_TRUE(input_state().latches[static_cast<int>(MouseLatch::RightDouble)]);
  EXPECT_FALSE(input_state().right);
  EXPECT_TRUE(input_state().left);
  // The scene, the input state and the installed platform are shared by the whole process, so they
  // are put back for the tests that follow.
  reset_scene();
  input_state() = InputState{};
  install(nullptr);
}

// A drag by the user settles on the scene's proportions at a multiple of 1/16; a size the
// program asks for is kept as it is.
TEST_F(DesktopWindow, ResizingByTheUserSettlesOnASixteenthScale) {
  open(480, 320);
  show();
  struct Case { QSize dragged; ClientSize settled; };
  // One sixteenth of 480 x 320 is 30 x 20. The results are 24, 16 and 1 such steps: 24 * 30 = 720
  // by 24 * 20 = 480, and a window dragged smaller than one step still ends at one.
  const Case cases[] = {{{700, 500}, {720, 480}}, {{481, 300}, {480, 320}}, {{10, 10}, {30, 20}}};
  for (const Case& c : cases) {
    win_->resize(c.dragged);
    run_events(2000, [&] { return client() == c.settled; });
    EXPECT_EQ(client(), c.settled) << c.dragged.width() << "x" << c.dragged.height();
    // The drag and the settling may each report a size, so only the last message has to match.
    const std::vector<Message> sizes = of_kind(take_all(*p_), MessageKind::Size);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().x, c.settled.w);
    EXPECT_EQ(sizes.back().y, c.settled.h);
  }
  p_->set_client_size(500, 300);
  // 500 x 300 does not have the scene's proportions. Waiting three snap delays gives an unwanted
  // snap time to happen before the size is checked.
  run_events(desktop::MainWindow::kSnapDelayMs * 3);
  EXPECT_EQ(client(), (ClientSize{500, 300}));
}

TEST_F(DesktopWindow, TheStatusBarGrowsAndShrinksTheWindow) {
  open(480, 320);
  show();
  const int h0 = win_->height();
  p_->set_status_text("Sk\xF3re 10");  // code page 1250
  run_events(100);
  EXPECT_GT(win_->height(), h0);
  EXPECT_EQ(client(), (ClientSize{480, 320}));
  QLabel* label = win_->findChild<QStatusBar*>()->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QString::fromUtf8("Skóre 10"));
  p_->set_status_text("");
  run_events(100);
  EXPECT_EQ(win_->height(), h0);
  EXPECT_EQ(client(), (ClientSize{480, 320}));
  // The queue has not been drained since show, so this covers both the bar's appearance and its
  // removal.
  EXPECT_EQ(of_kind(take_all(*p_), MessageKind::Size).size(), 0u);  // the display area never changed
}

// Bands land scaled at their destination, pixel for pixel through the palette; the margins are
// light grey.
TEST_F(DesktopWindow, PresentedBandsAreScaledPixelExactWithGreyMargins) {
  open(64, 32, DesktopOptions{.zoom = 2});
  show();
  // The scaled scene is 128 x 64, which leaves (140 - 128) / 2 = 6 pixels at each side and (70 -
  // 64) / 2 = 3 above and below.
  p_->set_client_size(140, 70);
  run_events(50);
  std::vector<uint8_t> frame(64 * 32);
  // Values run from 1 to 222 and change by 7 per column and 13 per row, modulo 222, so a picture
  // shifted by one source pixel does not match.
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 64; x++) frame[y * 64 + x] = static_cast<uint8_t>(1 + (x * 7 + y * 13) % 222);
  FrameBand band;
  band.pixels = frame.data() + 31 * 64;  // a bottom-up buffer seen from its top row
  band.pitch = -64;
  band.width = 64;
  band.height = 32;
  band.scene_w = 64;
  band.scene_h = 32;
  band.dest = {6, 3, 134, 67};
  // The bottom and right strips start at 66 and 133, one pixel inside the band's destination. The
  // band must therefore be presented after them, or its last row and column would stay grey.
  for (const Rect& r : {Rect{0, 0, 140, 3}, Rect{0, 66, 140, 70}, Rect{0, 0, 6, 70}, Rect{133, 0, 140, 70}})
    p_->fill_grey(r);
  p_->present(band);
  p_->end_frame();
  const QImage shown = win_->grab(QRect(0, 0, 140, 70)).toImage().convertToFormat(QImage::Format_RGB32);
  int wrong = 0;
  // Each source pixel covers 2 x 2 on screen, and the frame is stored bottom-up: screen rows 0 and
  // 1 come from frame row 31, rows 62 and 63 from frame row 0.
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 128; x++)
      wrong += shown.pixel(6 + x, 3 + y) != palette_rgb(frame[(31 - y / 2) * 64 + x / 2]);
  EXPECT_EQ(wrong, 0);
  const QRgb grey = qRgb(192, 192, 192);
  for (QPoint at : {QPoint(0, 0), QPoint(5, 40), QPoint(139, 69), QPoint(134, 10), QPoint(50, 68)})
    EXPECT_EQ(shown.pixel(at), grey) << at.x() << "," << at.y();
}

TEST_F(DesktopWindow, TheTimerQueuesOneMessageAtATimeAndMaxTicksCloses) {
  open(480, 320, DesktopOptions{.max_ticks = 2});
  EXPECT_FALSE(p_->timer_message_queued());
  ASSERT_TRUE(p_->start_timer(543, 20));
  run_events(150);
  EXPECT_TRUE(p_->timer_message_queued());
  EXPECT_EQ(p_->queued(), 1u);  // several periods passed; one message waits
  std::vector<MessageKind> seen;
  Message m;
  // The first wait takes the message already queued, the second gets a new tick, and the third
  // finds the limit of two used up and gets Close. ticks() is 2 despite the many periods gone by,
  // so it does not count periods.
  for (int i = 0; i < 3; i++) {
    p_->wait_message(m);
    seen.push_back(m.kind);
    if (m.kind == MessageKind::Timer) {
      EXPECT_EQ(m.code, 543);
    }
  }
  EXPECT_EQ(seen, (std::vector<MessageKind>{MessageKind::Timer, MessageKind::Timer, MessageKind::Close}));
  EXPECT_EQ(p_->ticks(), 2);
  p_->stop_timer(543);
}

TEST_F(DesktopWindow, ClosingTheWindowAsksTheProgram) {
  open(480, 320);
  show();
  // close() delivers its event before returning. The request becomes a message and the window
  // stays, leaving the decision to whoever reads the queue.
  win_->close();
  const std::vector<Message> closes = of_kind(take_all(*p_), MessageKind::Close);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].window, 0);
  EXPECT_TRUE(p_->main_window_exists());
  EXPECT_TRUE(win_->isVisible());
}

TEST_F(DesktopWindow, CaptionCursorAndFocus) {
  open(480, 320);
  // The literal is split after \x9E because a hex escape takes in every hex digit that follows,
  // and the next letter is an a.
  p_->set_caption("Hra \x9E" "a\x9A" "ka");  // code page 1250: ž, š
  EXPECT_EQ(win_->windowTitle(), QString::fromUtf8("Hra žaška"));
  p_->set_cursor(Cursor::Wait);
  EXPECT_EQ(win_->cursor().shape(), Qt::WaitCursor);
  p_->set_cursor(Cursor::Arrow);
  EXPECT_EQ(win_->cursor().shape(), Qt::ArrowCursor);
  QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
  QApplication::sendEvent(win_, &in);
  QApplication::sendEvent(win_, &out);
  const std::vector<Message> focus = of_kind(take_all(*p_), MessageKind::Focus);
  ASSERT_EQ(focus.size(), 2u);
  EXPECT_EQ(focus[0].code, 1);
  EXPECT_EQ(focus[1].code, 0);
}

TEST_F(DesktopWindow, IconsAreMadeFromIcoBytesInMemory) {
  open(480, 320);
  EXPECT_FALSE(win_->windowIcon().isNull());
  const std::vector<uint8_t> ico = desktop::window_icon_ico();
  ASSERT_EQ(ico.size(), static_cast<size_t>(desktop::kWindowIcoSize));
  // The handle is opaque to callers; here it is known to be a QIcon. It has to be given back
  // through destroy_icon.
  void* icon = p_->make_icon(ico);
  ASSERT_NE(icon, nullptr);
  const QImage picture = static_cast<QIcon*>(icon)->pixmap(32, 32).toImage();
  EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);    // the mask's corner
  EXPECT_EQ(qAlpha(picture.pixel(16, 2)), 255);
  p_->destroy_icon(icon);
  const std::vector<uint8_t> garbage(300, 0x55);
  EXPECT_EQ(p_->make_icon(garbage), nullptr);
  EXPECT_EQ(p_->make_icon({}), nullptr);
}

// Without an X server the lock states are kept by the backend: set by the program, flipped by
// each press of the key.
TEST_F(DesktopWindow, LockStatesAreReadAndSet) {
  open(480, 320);
  struct Case { int32_t vk; uint32_t x_keycode; };
  for (const Case c : {Case{20, 66}, Case{145, 78}, Case{45, 118}}) {
    EXPECT_FALSE(p_->lock_state(c.vk)) << c.vk;
    // No Qt key is passed, so the lock must be recognised by its native keycode alone.
    send_key(win_, true, c.x_keycode);
    send_key(win_, false, c.x_keycode);
    EXPECT_TRUE(p_->lock_state(c.vk)) << c.vk;
    p_->set_lock_state(c.vk, false);
    EXPECT_FALSE(p_->lock_state(c.vk)) << c.vk;
  }
}

// A key answers the box: Enter takes the default button, Escape the cancel one.
TEST_F(DesktopWindow, MessageBoxesAnswerWithTheButtonPressed) {
  open(480, 320);
  show();
  struct Case { Buttons buttons; int32_t default_button; Qt::Key key; Answer answer; };
  // Default buttons are counted from 1 in the order of the set's name: 2 of YesNo is No, 3 of
  // AbortRetryIgnore is Ignore. With a lone Ok button, Escape answers Ok.
  const Case cases[] = {
      {Buttons::YesNo, 2, Qt::Key_Return, Answer::No},
      {Buttons::YesNo, 1, Qt::Key_Return, Answer::Yes},
      {Buttons::AbortRetryIgnore, 3, Qt::Key_Return, Answer::Ignore},
      {Buttons::OkCancel, 1, Qt::Key_Escape, Answer::Cancel},
      {Buttons::Ok, 1, Qt::Key_Escape, Answer::Ok},
  };
  for (const Case& c : cases) {
    QString text;
    // message_box does not return until it is answered, so the key press is scheduled beforehand
    // and fires inside the box's own event loop. The text is copied there too, while the box still
    // exists.
    QTimer::singleShot(50, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      text = box->text();
      QTest::keyClick(box, c.key);
    });
    EXPECT_EQ(p_->message_box("Ot\xE1zka", "Pokra\xE8ovat?", c.buttons, BoxIcon::Question, c.default_button), c.answer);
    EXPECT_EQ(text, QString::fromUtf8("Pokračovat?"));
  }
}

TEST_F(DesktopWindow, TheInputDialogGivesTheTextOrCancel) {
  open(480, 320);
  show();
  for (bool accept : {true, false}) {
    QTimer::singleShot(50, [&] {
      auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      EXPECT_EQ(dialog->textValue(), QString::fromUtf8("jméno"));
      dialog->setTextValue(QString::fromUtf8("řeka"));
      accept ? dialog->accept() : dialog->reject();
    });
    // The string goes in as the initial text and comes out as the answer, both in code page 1250,
    // while the dialog works in Unicode.
    std::string text = "jm\xE9no";
    EXPECT_EQ(p_->input_dialog({"Dotaz", "Jak se jmenuje\xB9?", "", ""}, text), accept);
    if (accept) {
      EXPECT_EQ(text, "\xF8" "eka");
    }
  }
}

// F12 writes the scene as the program composed it (unscaled) and still reaches the program;
// Alt+Enter switches to full screen and back, and its Enter is the window's.
TEST_F(DesktopWindow, F12SavesTheSceneAndAltEnterTogglesFullScreen) {
  open(64, 32, DesktopOptions{.zoom = 3});
  show();
  std::vector<uint8_t> frame(64 * 32);
  for (size_t i = 0; i < frame.size(); i++) frame[i] = static_cast<uint8_t>(1 + i % 200);
  FrameBand band{frame.data(), 64, 64, 32, 0, 0, 64, 32, {0, 0, 192, 96}};
  p_->present(band);
  p_->end_frame();
  const std::filesystem::path old = std::filesystem::current_path();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("mokel-shot-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The screenshot lands in the current directory, so the test moves to a temporary one named by
  // process id. It moves back before the first ASSERT, which could otherwise leave the process
  // there.
  std::filesystem::current_path(dir);
  send_key(win_, true, 96, Qt::Key_F12);
  send_key(win_, false, 96, Qt::Key_F12);
  std::filesystem::current_path(old);
  std::vector<std::filesystem::path> shots;
  for (const auto& e : std::filesystem::directory_iterator(dir)) shots.push_back(e.path());
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].filename().string().rfind("mokel-", 0), 0u);
  EXPECT_EQ(shots[0].extension(), ".png");
  const QImage saved(QString::fromStdString(shots[0].string()));
  ASSERT_EQ(saved.size(), QSize(64, 32));
  // Pixel (5, 3) is frame index 3 * 64 + 5 = 197, value 198. This band is stored top-down, so the
  // row needs no flipping.
  EXPECT_EQ(saved.pixel(5, 3), palette_rgb(frame[3 * 64 + 5]));
  std::filesystem::remove_all(dir);
  // Also empties the queue, so that the counts in the loop below cover only Alt+Enter.
  EXPECT_EQ(of_kind(take_all(*p_), MessageKind::KeyDown).size(), 1u);

  for (bool full : {true, false}) {
    send_key(win_, true, 64, Qt::Key_Alt);
    // Carries the text a real Enter would, so that a character slipping through would show up in
    // the Char count.
    send_key(win_, true, 36, Qt::Key_Return, QStringLiteral("\r"));
    send_key(win_, false, 36, Qt::Key_Return);
    send_key(win_, false, 64, Qt::Key_Alt);
    run_events(50);
    EXPECT_EQ(win_->isFullScreen(), full);
    const std::vector<Message> all = take_all(*p_);
    for (const Message& m : all) EXPECT_NE(m.code, 13) << "the Enter of Alt+Enter reached the program";
    EXPECT_EQ(of_kind(all, MessageKind::KeyDown).size(), 1u);  // Alt
    EXPECT_EQ(of_kind(all, MessageKind::Char).size(), 0u);
  }
}

}  // namespace
}  // namespace mokel::platform
