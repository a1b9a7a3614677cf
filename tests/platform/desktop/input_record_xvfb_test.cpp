// A window's input recorded with --record and replayed headless: on an Xvfb of the test's own
// (the xcb platform), a program that walks its figure on the Right key and to the field the
// mouse clicks runs in a window with a recording; the events reach the window as the toolkit's
// key and mouse events. Replayed with --input and --frames, the headless run shows the frame
// the window showed at the same tick.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "core/message_loop.h"
#include "core/runtime.h"
#include "platform/desktop/desktop_platform.h"
#include "platform/desktop/input_recorder.h"
#include "platform/headless/headless_platform.h"
#include "platform/platform.h"
#include "scene/scene.h"
#include "xvfb_environment.h"

namespace mokel::platform {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The walk example's meadow (192 x 64) and figure; the figure walks one field on the Right
// key and to the field of a left click.
std::vector<uint8_t> walker_image() {
  std::string source = slurp(std::string(MOKEL_SOURCE_DIR) + "/examples/walk.mks");
  source.resize(source.find("program \"Walk\""));
  source +=
      "program \"Walker\"\n"
      "  while (logic_not (key_pressed key_esc))\n"
      "    if (logic_not (hero.sprite_moving))\n"
      "      if (key_pressed key_right)\n"
      "        hero.sprite_x = (sum (hero.sprite_x) 1)\n"
      "      else if (mouse_left_click)\n"
      "        hero.sprite_x = (int_part (mouse_x))\n"
      "    wait\n";
  AsmResult r = assemble_text(source, "walker.mks", MOKEL_SOURCE_DIR);
  EXPECT_TRUE(r.ok) << r.diagnostics;
  return r.image;
}

void send_key(QWidget* w, bool down) {
  QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, 114, 0, 0);
  QApplication::sendEvent(w, &e);
}

void send_mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(at), QPointF(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

int64_t core_ticks() { return timing().ticks; }

// The newest frame file a headless run wrote at or before `tick`.
fs::path frame_at(const fs::path& dir, int64_t tick) {
  fs::path best;
  int64_t best_tick = -1;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();  // frame-NNNNNN.png
    const int64_t t = std::stoll(name.substr(6, name.size() - 10));
    if (t <= tick && t > best_tick) {
      best_tick = t;
      best = e.path();
    }
  }
  return best;
}

TEST(RecordOnX, AWindowsRecordingReplaysHeadlessToTheFrameTheWindowShowed) {
  const std::vector<uint8_t> image = walker_image();
  ASSERT_FALSE(image.empty());
  const fs::path dir = fs::temp_directory_path() / ("mokel-record-xvfb-" + std::to_string(getpid()));
  fs::create_directories(dir / "frames");
  const fs::path script = dir / "input.txt";

  // The window, at zoom 2, with the user's key and click at ticks of the run.
  auto recorder = std::make_shared<desktop::InputRecorder>();
  std::string error;
  ASSERT_TRUE(recorder->open(script.string(), error)) << error;
  DesktopOptions options{.max_ticks = 80, .zoom = 2};
  options.recorder = recorder;
  options.ticks_run = core_ticks;
  auto owned = std::make_unique<DesktopPlatform>(options);
  DesktopPlatform* desktop = owned.get();
  install(std::move(owned));
  int stage = 0;
  int64_t grabbed_at = -1;
  QImage shown;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    desktop::MainWindow* win = desktop->main_window();
    if (!win || !win->isVisible()) return;
    const int64_t t = core_ticks();
    if (stage == 0 && t >= 3) {
      send_key(win, true);
      stage++;
    } else if (stage == 1 && t >= 5) {
      send_key(win, false);
      stage++;
    } else if (stage == 2 && t >= 20) {  // a click on the fifth field (x 4): 128 scene pixels on
      send_mouse(win, QEvent::MouseMove, {2 * 140, 2 * 40}, Qt::NoButton);
      send_mouse(win, QEvent::MouseButtonPress, {2 * 140, 2 * 40}, Qt::LeftButton);
      send_mouse(win, QEvent::MouseButtonRelease, {2 * 140, 2 * 40}, Qt::NoButton);
      stage++;
    } else if (stage == 3 && t >= 70) {  // the figure has long arrived
      QApplication::sync();
      grabbed_at = core_ticks();
      shown = win->windowHandle()->screen()->grabWindow(win->winId(), 0, 0, 2 * 192, 2 * 64).toImage();
      stage++;
    }
  });
  user.start(10);
  RunRequest desktop_run;
  desktop_run.image = image;
  run_program(desktop_run);
  user.stop();
  reset_runtime_state();
  install(nullptr);
  ASSERT_EQ(stage, 4) << "the run ended before the user was done";
  ASSERT_EQ(shown.size(), QSize(2 * 192, 2 * 64));

  const std::string recorded = slurp(script);
  EXPECT_NE(recorded.find(" key_down 39 ext\n"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find(" mouse_move 140 40\n"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find(" mouse_down left\n"), std::string::npos) << recorded;

  // The replay: the same frames, by the recorded ticks.
  HeadlessOptions replay;
  ASSERT_TRUE(load_input_script(script.string(), replay.input, error)) << error;
  replay.max_ticks = 80;
  replay.frames_dir = (dir / "frames").string();
  replay.ticks_run = core_ticks;
  install(std::make_unique<HeadlessPlatform>(std::move(replay)));
  RunRequest headless_run;
  headless_run.image = image;
  run_program(headless_run);
  reset_runtime_state();
  install(nullptr);

  const fs::path frame_file = frame_at(dir / "frames", grabbed_at);
  ASSERT_FALSE(frame_file.empty());
  const QImage frame(QString::fromStdString(frame_file.string()));
  ASSERT_EQ(frame.size(), QSize(192, 64));
  shown = shown.convertToFormat(QImage::Format_RGB32);
  int wrong = 0;
  for (int y = 0; y < 2 * 64; y++)
    for (int x = 0; x < 2 * 192; x++) wrong += (shown.pixel(x, y) & 0xFFFFFF) != (frame.pixel(x / 2, y / 2) & 0xFFFFFF);
  EXPECT_EQ(wrong, 0) << frame_file;

  // The figure did walk: in the first frame it stands in the first field, at the end elsewhere.
  const QImage first(QString::fromStdString((dir / "frames" / "frame-000000.png").string()));
  const QImage first_or_next = first.isNull() ? QImage(QString::fromStdString(frame_at(dir / "frames", 1).string())) : first;
  EXPECT_NE(first_or_next, frame);
  fs::remove_all(dir);
}

struct Outcome {
  int status = -1;
  std::string err;
};

Outcome run_mokel(const std::string& options, const fs::path& dir) {
  const fs::path program = fs::path(MOKEL_SOURCE_DIR) / "examples" / "walk.mks";
  const std::string cmd = "timeout 60 '" + std::string(std::getenv("MOKEL_BIN")) + "' run " + options + " '" +
                          program.string() + "' >/dev/null 2>'" + (dir / "err").string() + "' </dev/null";
  const int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir / "err")};
}

// --record records a window: with the headless backend it is a usage error, and a script
// that cannot be written stops the start.
TEST(RecordOnX, TheCommandLineRefusesWhatCannotBeRecorded) {
  const fs::path dir = fs::temp_directory_path() / ("mokel-record-cli-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string script = (dir / "s.txt").string();
  struct Case { std::string options; int status; const char* says; };
  const Case cases[] = {
      {"--headless --record " + script, 2, "--record"},
      {"--frames " + (dir / "f").string() + " --record " + script, 2, "--record"},
      {"--record " + (dir / "missing" / "s.txt").string(), 1, "missing/s.txt"},
      {"--record " + script + " --max-ticks 5", 0, ""},
  };
  for (const Case& c : cases) {
    const Outcome o = run_mokel(c.options, dir);
    EXPECT_EQ(o.status, c.status) << c.options << "\n" << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << c.options << "\n" << o.err;
  }
  EXPECT_EQ(slurp(script).rfind("# ", 0), 0u);  // the window's run wrote the script's head
  fs::remove_all(dir);
}

}  // namespace
}  // namespace mokel::platform
