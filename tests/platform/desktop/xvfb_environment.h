// A private X server for the tests that need a real window system: Xvfb on the first free
// display (it writes the number once it listens), a private XDG_RUNTIME_DIR, and one
// QApplication on the xcb platform for the whole test binary. Include it from one source file.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

// Qt's xcb platform opens a D-Bus connection whose buffers libdbus keeps until the process
// ends; the leak checker of sanitizer builds reads this list.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace mokel::platform {

class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    char dir[] = "/tmp/mokel-xdg-XXXXXX";
    if (mkdtemp(dir)) {
      runtime_dir_ = dir;
      setenv("XDG_RUNTIME_DIR", dir, 1);
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // -displayfd: Xvfb takes the first free display and writes its number once it listens.
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawnp(&server_, "Xvfb", nullptr, nullptr, argv.data(), environ), 0) << "Xvfb is not installed";
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    setenv("DISPLAY", (":" + number).c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    static int argc = 1;
    static char name[] = "mokel-xvfb-tests";
    static char* app_argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, app_argv);
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  }
  void TearDown() override {
    app_.reset();
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    std::error_code ec;
    if (!runtime_dir_.empty()) std::filesystem::remove_all(runtime_dir_, ec);
  }

 private:
  pid_t server_ = 0;
  std::unique_ptr<QApplication> app_;
  std::string runtime_dir_;
};

inline const auto* const kXvfbEnvironment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

}  // namespace mokel::platform
