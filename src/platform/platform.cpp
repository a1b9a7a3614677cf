#include "platform/platform.h"

#include "platform/headless/headless_platform.h"

namespace mokel::platform {
namespace {
std::unique_ptr<Platform>& slot() {
  static std::unique_ptr<Platform> p;
  return p;
}
}  // namespace

Platform& current() {
  // A process that never chose a backend (a tool, a test) gets the headless one.
  if (!slot()) slot() = std::make_unique<HeadlessPlatform>();
  return *slot();
}

void install(std::unique_ptr<Platform> platform) { slot() = std::move(platform); }

bool installed() { return slot() != nullptr; }

}  // namespace mokel::platform
