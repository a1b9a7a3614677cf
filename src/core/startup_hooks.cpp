#include "core/startup_hooks.h"

#include "base/shell.h"
#include "platform/platform.h"

namespace mokel {

void startup_tables() {}

void startup_load(const uint8_t*, int32_t) {}

void startup_compile() {}

bool startup_main_window() {
  platform::Platform& os = platform::current();
  return os.create_main_window(std::min(32 * 15, shell().screen_w), std::min(32 * 10, shell().screen_h));
}

void startup_before_run() {}

void startup_run_main() {}

void startup_after_run() {}

}  // namespace mokel
