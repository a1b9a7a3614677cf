#include "desktop_test_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace mokel::platform::desktop_test {
namespace {

// Qt's warnings about what the offscreen platform cannot do are not the tests' business.
void quiet(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type != QtDebugMsg && type != QtInfoMsg && type != QtWarningMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
}

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    char dir[] = "/tmp/mokel-xdg-XXXXXX";  // mkdtemp makes it 0700
    if (mkdtemp(dir) != nullptr) {
      runtime_dir_ = dir;
      setenv("XDG_RUNTIME_DIR", dir, 1);
    }
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // sound goes nowhere, at the device's pace
    static int argc = 1;
    static char name[] = "desktop-tests";
    static char* argv[] = {name, nullptr};
    qInstallMessageHandler(quiet);
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override {
    app_.reset();
    std::error_code ec;
    if (!runtime_dir_.empty()) std::filesystem::remove_all(runtime_dir_, ec);
  }

 private:
  std::unique_ptr<QApplication> app_;
  std::string runtime_dir_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
}  // namespace mokel::platform::desktop_test
