#include "core/runtime.h"

#include <cstdio>
#include <filesystem>

#include "base/runtime_error.h"
#include "base/shell.h"
#include "core/command_line.h"
#include "core/large_stack.h"
#include "core/startup_hooks.h"
#include "core/subsystems.h"
#include "exec/exec.h"
#include "image/image_format.h"
#include "memory/memory.h"
#include "platform/platform.h"
#include "text/codepage.h"

namespace mokel {
namespace {

void platform_error_box(std::string_view caption, std::string_view text, BoxIcon icon) {
  platform::dialogs().message_box(caption, text, platform::Buttons::Ok, icon);
}

bool image_valid(const std::vector<uint8_t>& image) {
  return image.size() >= static_cast<size_t>(kMinImageSize) && image[0] == 'M' && image[1] == 'O' &&
         image[2] == 'K' && image[3] == 1;
}

// The program's own file name and command line, as a Windows program would see them. A
// program attached to this executable (no program path) is this executable.
void set_program_identity(const RunRequest& request) {
  std::error_code ec;
  std::filesystem::path p = request.program_path.empty()
                                ? std::filesystem::path(platform::host().own_executable_path())
                                : std::filesystem::absolute(request.program_path, ec);
  std::string name = utf8_to_cp1250(windows_path(p.lexically_normal().string()));
  if (name.size() > 260) name.resize(260);
  shell().program_file_name = name;
  std::vector<std::string> args;
  for (const std::string& a : request.args) args.push_back(utf8_to_cp1250(a));
  shell().command_line = program_command_line(name, args);
}

void seed_random(const RunRequest& request) {
  if (request.seed) {
    shell().random_seed = *request.seed;
    return;
  }
  platform::LocalTime t = platform::host().local_time();
  shell().random_seed = time_seed(t.day, t.minute, t.second, t.milliseconds);
}

}  // namespace

void run_runtime(RunRequest request) {
  if (!platform::installed()) {
    std::fputs("mokel: no platform backend is installed\n", stderr);
    exit_runtime(kExitNoWindow);
  }
  set_error_box(platform_error_box);
  if (!memory_started() && !memory_start()) exit_runtime(kExitNoMemory);
  add_exit_hook(memory_stop);
  // The interpreter nests a native call per nested item and per user-function level, so a
  // deep program needs far more stack than the main thread has; the run stays on the main
  // thread (a toolkit's windows and event loop live there) on a stack of its own.
  uint32_t code = 0;
  run_on_large_stack([&] { code = run_program(request); });
  exit_runtime(code);
}

uint32_t run_program(RunRequest& request) {
  platform::Host& host = platform::host();
  ShellState& sh = shell();
  sh.os_version = host.version();
  sh.screen_w = host.screen_width();
  sh.screen_h = host.screen_height();
  if (!memory_started() && !memory_start()) return kExitNoMemory;
  sh.timer_period = kTickPeriodMs;
  seed_random(request);
  build_factorial_table(sh.factorial);
  set_program_identity(request);
  apply_file_options(request.files);

  if (!image_valid(request.image)) return kExitBadImage;
  const uint8_t* base = request.image.data();
  int32_t size = static_cast<int32_t>(std::min<size_t>(request.image.size(), INT32_MAX));
  startup_load(base, size);
  startup_compile();
  if (!startup_main_window()) return kExitNoWindow;

  start_subsystems();
  platform::display().start_timer(kTickTimerId, sh.timer_period);
  startup_run_main();
  shutdown_run();
  return run_state().return_code;
}

void reset_runtime_state() { reset_subsystems(); }

void shutdown_run() {
  platform::Display& os = platform::display();
  startup_after_run();
  if (os.main_window_exists()) os.destroy_main_window();
  os.stop_timer(kTickTimerId);
}

}  // namespace mokel
