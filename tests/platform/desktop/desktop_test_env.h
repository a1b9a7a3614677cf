// The Qt application every desktop test shares, made once per test binary under a private
// runtime folder (0700, as Qt wants it) with sound on SDL's dummy audio driver, and helpers to
// let the event loop run.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <functional>

namespace mokel::platform::desktop_test {

// Runs Qt's event loop for `ms` milliseconds, or until `done` is true.
inline void run_events(int ms, const std::function<bool()>& done = {}) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms && !(done && done())) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace mokel::platform::desktop_test
