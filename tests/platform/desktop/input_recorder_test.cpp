// Recording a window's input as an input script: the desktop backend under Qt's offscreen
// platform gets keys and mouse events, and what it hands to the core comes out as script
// lines at the core's tick, which the headless backend's parser reads back to the same keys.
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "desktop_test_env.h"
#include "input/input_filter.h"
#include "platform/desktop/desktop_platform.h"
#include "platform/desktop/input_recorder.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/input_script.h"

namespace mokel::platform {
namespace {

namespace fs = std::filesystem;
using desktop_test::run_events;

int64_t g_ticks = 0;  // the core's tick count, as the test sets it

void send_key(QWidget* w, bool down, uint32_t x_keycode, int qt_key, const QString& text = {}, bool repeat = false) {
  QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, qt_key, Qt::NoModifier, x_keycode, 0, 0, text, repeat);
  QApplication::sendEvent(w, &e);
}

void send_mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(at), QPointF(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() / ("mokel-record-" + std::to_string(getpid()) + ".txt");
    auto recorder = std::make_shared<desktop::InputRecorder>();
    std::string error;
    ASSERT_TRUE(recorder->open(path_.string(), error)) << error;
    DesktopOptions options{.zoom = 2};
    options.recorder = recorder;
    options.ticks_run = [] { return g_ticks; };
    p_ = std::make_unique<DesktopPlatform>(options);
    ASSERT_TRUE(p_->create_main_window(192, 64));
    win_ = p_->main_window();
    p_->show_main_window(true);
    run_events(200, [&] { return win_->isVisible(); });
    deliver_all(0);
  }
  void TearDown() override {
    p_.reset();
    std::error_code ec;
    fs::remove(path_, ec);
  }
  // Hands every queued message to the "core" after `ticks` ticks, keeping the keys.
  void deliver_all(int64_t ticks) {
    g_ticks = ticks;
    Message m;
    while (p_->peek_message(m))
      if (m.kind == MessageKind::KeyDown || m.kind == MessageKind::KeyUp) keys_.push_back(m);
  }
  // The script without its first line, a comment.
  std::string events() {
    const std::string all = slurp(path_);
    EXPECT_EQ(all.rfind("# ", 0), 0u);
    return all.substr(all.find('\n') + 1);
  }

  fs::path path_;
  std::unique_ptr<DesktopPlatform> p_;
  desktop::MainWindow* win_ = nullptr;
  std::vector<Message> keys_;
};

TEST_F(Recording, KeysAndCharactersBecomeScriptLinesAtTheCoresTick) {
  send_key(win_, true, 114, Qt::Key_Right);  // the cursor block's Right: extended
  send_key(win_, false, 114, Qt::Key_Right);
  deliver_all(3);
  send_key(win_, true, 38, Qt::Key_A, QStringLiteral("a"));
  send_key(win_, true, 38, Qt::Key_A, QStringLiteral("a"), true);  // a held key repeats
  send_key(win_, false, 38, Qt::Key_A);
  send_key(win_, true, 47, 0x16F, QString::fromUtf8("ů"));  // code page 1250: 249
  send_key(win_, false, 47, 0x16F);
  for (uint32_t x_keycode : {62u, 104u, 105u, 108u}) {  // right Shift, keypad Enter, right Ctrl, AltGr
    send_key(win_, true, x_keycode, 0);
    send_key(win_, false, x_keycode, 0);
  }
  send_key(win_, true, 66, Qt::Key_CapsLock);
  send_key(win_, true, 66, Qt::Key_CapsLock, {}, true);  // a replay would toggle it again
  send_key(win_, false, 66, Qt::Key_CapsLock);
  deliver_all(4);
  const std::string script = events();
  EXPECT_EQ(script,
            "3 key_down 39 ext\n3 key_up 39 ext\n"
            "4 key_down 65\n4 char 97\n4 key_down 65\n4 char 97\n4 key_up 65\n"
            "4 key_down 186\n4 char 249\n4 key_up 186\n"
            "4 key_down 161\n4 key_up 161\n4 key_down 173\n4 key_up 173\n"
            "4 key_down 163\n4 key_up 163\n4 key_down 165\n4 key_up 165\n"
            "4 key_down 20\n4 key_up 20\n");

  // Read back, the script gives the keys the core told apart, in the same order.
  const InputScriptResult parsed = parse_input_script(slurp(path_));
  ASSERT_TRUE(parsed.ok()) << parsed.error_line << ": " << parsed.error;
  std::vector<int32_t> recorded, replayed;
  for (const Message& m : keys_)
    if (!(m.code == 20 && (m.flags & kFlagRepeat))) recorded.push_back(normalise_key(m) * (m.kind == MessageKind::KeyUp ? -1 : 1));
  for (const TimedMessage& e : parsed.events)
    if (e.message.kind == MessageKind::KeyDown || e.message.kind == MessageKind::KeyUp)
      replayed.push_back(normalise_key(e.message) * (e.message.kind == MessageKind::KeyUp ? -1 : 1));
  EXPECT_EQ(replayed, recorded);
}

// The window shows the scene at scale 2: the positions are the scene's pixels, and a button
// event away from the last move moves the script's mouse there first. The wheel, the middle
// button and the runtime's own messages have no script event.
TEST_F(Recording, MouseEventsAreWrittenInScenePixels) {
  ASSERT_EQ(win_->client_size(), (desktop::ClientSize{384, 128}));
  send_mouse(win_, QEvent::MouseMove, {20, 30}, Qt::NoButton, Qt::NoButton);
  send_mouse(win_, QEvent::MouseButtonPress, {20, 30}, Qt::LeftButton, Qt::LeftButton);
  deliver_all(5);
  send_mouse(win_, QEvent::MouseButtonRelease, {22, 30}, Qt::LeftButton, Qt::NoButton);
  send_mouse(win_, QEvent::MouseButtonPress, {100, 50}, Qt::MiddleButton, Qt::MiddleButton);
  send_mouse(win_, QEvent::MouseButtonRelease, {100, 50}, Qt::MiddleButton, Qt::NoButton);
  QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(win_, &wheel);
  send_mouse(win_, QEvent::MouseButtonPress, {100, 50}, Qt::RightButton, Qt::RightButton);
  send_mouse(win_, QEvent::MouseButtonRelease, {100, 50}, Qt::RightButton, Qt::NoButton);
  send_mouse(win_, QEvent::MouseButtonDblClick, {100, 50}, Qt::RightButton, Qt::RightButton);
  send_mouse(win_, QEvent::MouseButtonRelease, {100, 50}, Qt::RightButton, Qt::NoButton);
  deliver_all(6);
  p_->post_message(Message{MessageKind::Close, 0});  // the runtime's own: Esc closing the window
  deliver_all(7);
  win_->close();  // the user's
  deliver_all(8);
  EXPECT_EQ(events(),
            "5 mouse_move 10 15\n5 mouse_down left\n"
            "6 mouse_move 11 15\n6 mouse_up left\n"
            "6 mouse_move 50 25\n6 mouse_down right\n6 mouse_up right\n6 double_click right\n6 mouse_up right\n"
            "8 close\n");
  const InputScriptResult parsed = parse_input_script(slurp(path_));
  ASSERT_TRUE(parsed.ok()) << parsed.error_line << ": " << parsed.error;
  ASSERT_EQ(parsed.events.size(), 10u);
  EXPECT_EQ(parsed.events[1].message.flags, kFlagLeftHeld);  // held after the press, as the window said
  EXPECT_EQ(parsed.events[9].message.kind, MessageKind::Close);
}

// The user's answers to the boxes and the input dialog are the script's dialog answers, and
// the headless dialogs take them to the same results.
TEST_F(Recording, DialogAnswersReplayToTheSameResults) {
  struct Box { Buttons buttons; int32_t default_button; Qt::Key key; Answer answer; };
  const Box boxes[] = {{Buttons::YesNo, 2, Qt::Key_Return, Answer::No},
                       {Buttons::AbortRetryIgnore, 1, Qt::Key_Return, Answer::Abort},
                       {Buttons::YesNoCancel, 1, Qt::Key_Escape, Answer::Cancel}};
  g_ticks = 9;
  for (const Box& b : boxes) {
    QTimer::singleShot(50, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) QTest::keyClick(box, b.key);
    });
    ASSERT_EQ(p_->message_box("Ot\xE1zka", "D\xE1l?", b.buttons, BoxIcon::Question, b.default_button), b.answer);
  }
  std::vector<std::string> typed;
  for (bool accept : {true, false}) {
    QTimer::singleShot(50, [&] {
      auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      dialog->setTextValue(QString::fromUtf8(" řeka # 2"));
      accept ? dialog->accept() : dialog->reject();
    });
    std::string text = "jm\xE9no";
    EXPECT_EQ(p_->input_dialog({"Dotaz", "Jm\xE9no?", "", ""}, text), accept);
    typed.push_back(text);
  }
  EXPECT_EQ(events(), "9 button 2\n9 button 1\n9 button 3\n9 answer  řeka # 2\n9 button 2\n");

  const InputScriptResult parsed = parse_input_script(slurp(path_));
  ASSERT_TRUE(parsed.ok()) << parsed.error_line << ": " << parsed.error;
  HeadlessOptions options;
  options.input = InputScript(parsed.events);
  options.ticks_run = [] { return g_ticks; };
  HeadlessPlatform replay(std::move(options));
  for (const Box& b : boxes)
    EXPECT_EQ(replay.message_box("Ot\xE1zka", "D\xE1l?", b.buttons, BoxIcon::Question, b.default_button), b.answer);
  for (bool accept : {true, false}) {
    std::string text = "jm\xE9no";
    EXPECT_EQ(replay.input_dialog({"Dotaz", "Jm\xE9no?", "", ""}, text), accept);
    EXPECT_EQ(text, typed[accept ? 0 : 1]);
  }
}

// The core lays the scene out in 1/16 steps with 4 pixels to spare, centred; a point maps to
// the headless pixel with the same field coordinates.
TEST(ScenePixels, ClientPixelsMapToTheSceneAsTheCoreLaysItOut) {
  struct Case { desktop::ViewSize view; int32_t x, y, sx, sy; };
  const Case cases[] = {
      {{192, 64, 192, 64}, 17, 40, 17, 40},    // scale 1, no margin: as it stands
      {{384, 128, 192, 64}, 20, 30, 10, 15},   // scale 2
      {{384, 128, 192, 64}, 21, 31, 11, 16},   // halves round away from zero
      {{250, 60, 192, 64}, 29, 10, 0, 12},     // scale 1 (60 + 4 rows), 29 columns of margin, 2 rows cut
      {{0, 0, 192, 64}, 5, 6, 5, 6},           // no window yet: unchanged
      {{384, 128, 192, 64}, 32767, -32768, 16384, -16384},
      {{12, 4, 192, 64}, 32767, 0, 32767, 0},  // scale 1/16: the script's range holds the rest
  };
  for (const Case& c : cases) {
    int32_t x = c.x, y = c.y;
    desktop::to_scene_pixel(c.view, x, y);
    EXPECT_EQ(x, c.sx) << c.view.client_w << "x" << c.view.client_h << " " << c.x << "," << c.y;
    EXPECT_EQ(y, c.sy) << c.view.client_w << "x" << c.view.client_h << " " << c.x << "," << c.y;
  }
}

// A recording that cannot be written is refused at the start, or ends with a message, never
// passing for a complete one.
TEST(RecordFile, AFileThatCannotBeWrittenIsReported) {
  desktop::InputRecorder missing;
  std::string error;
  EXPECT_FALSE(missing.open("/nonexistent-folder/script.txt", error));
  EXPECT_NE(error.find("/nonexistent-folder/script.txt"), std::string::npos);
  desktop::InputRecorder full;
  error.clear();
  EXPECT_FALSE(full.open("/dev/full", error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  EXPECT_FALSE(full.is_open());
}

}  // namespace
}  // namespace mokel::platform
