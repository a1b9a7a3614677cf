// The desktop backend on a real X server: an Xvfb of the test's own (started on a free display
// it chooses itself, stopped at the end), the xcb platform, and the window's content as the X
// server holds it compared with the frame of the same program run headless.
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "core/runtime.h"
#include "graphics/palette.h"
#include "platform/desktop/desktop_platform.h"
#include "platform/headless/headless_platform.h"
#include "platform/platform.h"
#include "scene/scene.h"
#include "xvfb_environment.h"

namespace mokel::platform {
namespace {

namespace fs = std::filesystem;

// The meadow of the walk example (six fields of sky over six of grass and the figure standing
// in the bottom-left field), with a program that only waits.
std::string meadow_program(const std::string& body) {
  std::ifstream in(std::string(MOKEL_SOURCE_DIR) + "/examples/walk.mks");
  std::stringstream text;
  text << in.rdbuf();
  std::string source = text.str();
  source.resize(source.find("program \"Walk\""));
  return source + "program \"Meadow\"\n" + body;
}

std::vector<uint8_t> assembled(const std::string& source) {
  AsmResult r = assemble_text(source, "meadow.mks", MOKEL_SOURCE_DIR);
  EXPECT_TRUE(r.ok) << r.diagnostics;
  return r.image;
}

QRgb palette_rgb(uint8_t index) {
  const uint32_t c = colour_values()[index];
  return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The window's content as the X server has it, at zoom 2, against the headless frame scaled.
TEST(DesktopOnX, TheWindowShowsTheHeadlessFrameScaled) {
  const std::vector<uint8_t> image = assembled(meadow_program("  wait 10\n"));
  ASSERT_FALSE(image.empty());

  HeadlessOptions bounded;
  bounded.max_ticks = 10;
  install(std::make_unique<HeadlessPlatform>(bounded));
  RunRequest headless_run;
  headless_run.image = image;
  run_program(headless_run);
  const int32_t w = scene().width, h = scene().height;
  ASSERT_EQ(w, 192);
  ASSERT_EQ(h, 64);
  const std::vector<uint8_t> frame(scene().frame, scene().frame + w * h);  // rows bottom-up
  reset_runtime_state();

  auto owned = std::make_unique<DesktopPlatform>(DesktopOptions{.max_ticks = 60, .zoom = 2});
  DesktopPlatform* desktop = owned.get();
  install(std::move(owned));
  QImage shown;
  QTimer grab;
  QObject::connect(&grab, &QTimer::timeout, [&] {
    desktop::MainWindow* win = desktop->main_window();
    if (!shown.isNull() || !win || !win->isVisible() || desktop->ticks() < 10) return;
    QApplication::sync();
    shown = win->windowHandle()->screen()->grabWindow(win->winId(), 0, 0, 2 * w, 2 * h).toImage();
  });
  grab.start(50);
  RunRequest desktop_run;
  desktop_run.image = image;
  run_program(desktop_run);
  grab.stop();
  reset_runtime_state();
  install(nullptr);

  ASSERT_EQ(shown.size(), QSize(2 * w, 2 * h)) << "no grab while the program ran";
  shown = shown.convertToFormat(QImage::Format_RGB32);
  int wrong = 0;
  for (int y = 0; y < 2 * h; y++)
    for (int x = 0; x < 2 * w; x++)
      wrong += (shown.pixel(x, y) & 0xFFFFFF) != (palette_rgb(frame[(h - 1 - y / 2) * w + x / 2]) & 0xFFFFFF);
  EXPECT_EQ(wrong, 0);
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Outcome run_mokel(const std::string& options, const fs::path& program, const fs::path& dir) {
  const std::string cmd = "timeout 60 '" + std::string(std::getenv("MOKEL_BIN")) + "' run " + options + " '" +
                          program.string() + "' >'" + (dir / "out").string() + "' 2>'" + (dir / "err").string() +
                          "' </dev/null";
  const int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir / "out"), slurp(dir / "err")};
}

// What a program prints does not depend on where it runs.
TEST(DesktopOnX, AProgramPrintsTheSameInAWindowAndHeadless) {
  const fs::path dir = fs::temp_directory_path() / ("mokel-xvfb-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path program = dir / "meadow.mks";
  std::ofstream(program) << meadow_program(
      "  wait 0.3\n"
      "  console_on\n"
      "  console_write (text_join \"Louka \" (number_text (sum 2 3)) new_line)\n"
      "  console_write \"Žluťoučký kůň\"\n"
      "  return_code 3\n");
  const Outcome windowed = run_mokel("--max-ticks 100", program, dir);
  const Outcome headless = run_mokel("--headless --max-ticks 100", program, dir);
  EXPECT_EQ(windowed.status, 3) << windowed.err;
  EXPECT_EQ(windowed.out, "Louka 5\r\nŽluťoučký kůň");  // new_line is CR LF
  EXPECT_EQ(windowed.out, headless.out);
  EXPECT_EQ(windowed.status, headless.status);
  EXPECT_EQ(windowed.err, "");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace mokel::platform
