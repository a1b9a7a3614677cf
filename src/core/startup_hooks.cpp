#include "core/startup_hooks.h"

#include <algorithm>

#include "base/shell.h"
#include "core/message_loop.h"
#include "core/subsystems.h"
#include "exec/compiler.h"
#include "exec/exec.h"
#include "loader/loader.h"
#include "platform/display.h"
#include "values/value_store.h"

namespace mokel {

// Every table the runtime reads (palette, colour lookup, darkening) is fixed at build time,
// and the value buffers start empty: loading is the first step that builds anything.
void startup_load(const uint8_t* base, int32_t size) { load_program(base, size); }

// Every subsystem adds its rows to the compile tables, then the whole program compiles once.
void startup_compile() {
  add_subsystem_rows();
  compile_all();
}

// The client area shows the scene map, one 32-pixel field per cell, at most the screen.
bool startup_main_window() {
  int32_t w = 15, h = 10;
  if (map_buf().count() > 0) {
    w = map_buf().get(0).width();
    h = map_buf().get(0).height();
  }
  const ShellState& sh = shell();
  int32_t client_w = static_cast<int32_t>(std::min<int64_t>(32LL * w, sh.screen_w));
  int32_t client_h = static_cast<int32_t>(std::min<int64_t>(32LL * h, sh.screen_h));
  return platform::display().create_main_window(client_w, client_h);
}

void startup_run_main() {
  install_exec_hooks();
  run_main();
}

void startup_after_run() { end_subsystems(); }

}  // namespace mokel
