#include "core/runtime.h"

#include <filesystem>

#include "base/runtime_error.h"
#include "base/shell.h"
#include "core/command_line.h"
#include "core/startup_hooks.h"
#include "image/image_format.h"
#include "memory/memory.h"
#include "platform/headless/headless_platform.h"
#include "platform/platform.h"
#include "text/codepage.h"

namespace mokel {
namespace {

void platform_error_box(std::string_view caption, std::string_view text, BoxIcon icon) {
  platform::current().message_box(caption, text, platform::Buttons::Ok, icon);
}

bool image_valid(const std::vector<uint8_t>& image) {
  return image.size() >= static_cast<size_t>(kMinImageSize) && image[0] == 'M' && image[1] == 'O' &&
         image[2] == 'K' && image[3] == 1;
}

// The program's own file name and command line, as a Windows program would see them.
void set_program_identity(const RunRequest& request) {
  std::error_code ec;
  std::filesystem::path p = request.program_path.empty()
                                ? std::filesystem::read_symlink("/proc/self/exe", ec)
                                : std::filesystem::absolute(request.program_path, ec);
  std::string name = utf8_to_cp1250(windows_path(p.lexically_normal().string()));
  if (name.size() > 260) name.resize(260);
  shell().program_file_name = name;
  std::vector<std::string> args;
  for (const std::string& a : request.args) args.push_back(utf8_to_cp1250(a));
  shell().command_line = windows_command_line(name, args);
}

void seed_random(const RunRequest& request) {
  if (request.seed) {
    shell().random_seed = *request.seed;
    return;
  }
  platform::LocalTime t = platform::current().local_time();
  shell().random_seed = time_seed(t.day, t.minute, t.second, t.milliseconds);
}

}  // namespace

void run_runtime(RunRequest request) {
  platform::HeadlessOptions options;
  options.max_ticks = request.max_ticks;
  if (!platform::installed()) platform::install(std::make_unique<platform::HeadlessPlatform>(options));
  platform::Platform& os = platform::current();
  set_error_box(platform_error_box);

  ShellState& sh = shell();
  sh.os_version = os.version();
  sh.screen_w = os.screen_width();
  sh.screen_h = os.screen_height();
  if (!memory_started() && !memory_start()) exit_runtime(kExitNoMemory);
  add_exit_hook(memory_stop);
  sh.timer_period = kTickPeriodMs;
  seed_random(request);
  build_factorial_table(sh.factorial);
  set_program_identity(request);
  startup_tables();

  if (!image_valid(request.image)) exit_runtime(kExitBadImage);
  const uint8_t* base = request.image.data();
  int32_t size = static_cast<int32_t>(std::min<size_t>(request.image.size(), INT32_MAX));
  startup_load(base, size);
  startup_compile();
  if (!startup_main_window()) exit_runtime(kExitNoWindow);

  startup_before_run();
  os.start_timer(kTickTimerId, sh.timer_period);
  startup_run_main();
  shutdown_run();
  exit_runtime(sh.return_code);
}

void shutdown_run() {
  platform::Platform& os = platform::current();
  startup_after_run();
  if (os.main_window_exists()) os.destroy_main_window();
  os.stop_timer(kTickTimerId);
}

}  // namespace mokel
