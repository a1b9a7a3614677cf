// Whether this process can open a window: a display is named and Qt's platform opens on it.
//
// Opening a platform that cannot connect ends a Qt process, so the attempt is made in a child
// process, which reports by its exit status; the parent never touches the toolkit for it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/desktop/desktop.h"

namespace mokel::platform {
namespace {

constexpr auto kProbeLimit = std::chrono::seconds(10);  // a display that does not answer

bool named(const char* variable) {
  const char* v = std::getenv(variable);
  return v != nullptr && *v != '\0';
}

void leave_on_fatal(QtMsgType type, const QMessageLogContext&, const QString&) {
  if (type == QtFatalMsg) _exit(1);
}

[[noreturn]] void probe_in_child() {
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
  }
  qInstallMessageHandler(leave_on_fatal);
  int argc = 1;
  char name[] = "mokel";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  _exit(QGuiApplication::primaryScreen() != nullptr ? 0 : 1);
}

}  // namespace

bool desktop_display_available() {
  if (!named("DISPLAY") && !named("WAYLAND_DISPLAY")) return false;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) probe_in_child();
  const auto deadline = std::chrono::steady_clock::now() + kProbeLimit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace mokel::platform
