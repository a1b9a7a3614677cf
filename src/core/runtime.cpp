#include "core/runtime.h"

#include <pthread.h>

#include <filesystem>

#include "base/runtime_error.h"
#include "base/shell.h"
#include "core/command_line.h"
#include "core/message_loop.h"
#include "core/startup_hooks.h"
#include "exec/compiler.h"
#include "functions/date_time.h"
#include "loader/loader.h"
#include "ui/console.h"
#include "exec/exec.h"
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

// The interpreter nests a native call per nested item and per user-function level, so a deep
// program needs far more stack than a process's main thread has. The run gets a thread of its
// own with a large stack (reserved, touched only as deep as it goes); the main thread waits.
// There is still one thread running program code at any time.
constexpr size_t kRunStackBytes = size_t(1) << 30;

struct RunJob {
  RunRequest* request;
  uint32_t code;
};

void* run_job(void* arg) {
  auto* job = static_cast<RunJob*>(arg);
  job->code = run_program(*job->request);
  return nullptr;
}

uint32_t run_on_large_stack(RunRequest& request) {
  RunJob job{&request, 0};
  pthread_attr_t attr;
  pthread_t thread;
  bool ok = pthread_attr_init(&attr) == 0 && pthread_attr_setstacksize(&attr, kRunStackBytes) == 0 &&
            pthread_create(&thread, &attr, run_job, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!ok) return run_program(request);  // no thread to be had: run here, as deep as it goes
  pthread_join(thread, nullptr);
  return job.code;
}

}  // namespace

void run_runtime(RunRequest request) {
  platform::HeadlessOptions options;
  options.max_ticks = request.max_ticks;
  if (!platform::installed()) platform::install(std::make_unique<platform::HeadlessPlatform>(options));
  set_error_box(platform_error_box);
  if (!memory_started() && !memory_start()) exit_runtime(kExitNoMemory);
  add_exit_hook(memory_stop);
  exit_runtime(run_on_large_stack(request));
}

uint32_t run_program(RunRequest& request) {
  platform::Platform& os = platform::current();
  ShellState& sh = shell();
  sh.os_version = os.version();
  sh.screen_w = os.screen_width();
  sh.screen_h = os.screen_height();
  if (!memory_started() && !memory_start()) return kExitNoMemory;
  sh.timer_period = kTickPeriodMs;
  seed_random(request);
  build_factorial_table(sh.factorial);
  set_program_identity(request);
  startup_tables();

  if (!image_valid(request.image)) return kExitBadImage;
  const uint8_t* base = request.image.data();
  int32_t size = static_cast<int32_t>(std::min<size_t>(request.image.size(), INT32_MAX));
  startup_load(base, size);
  startup_compile();
  if (!startup_main_window()) return kExitNoWindow;

  startup_before_run();
  os.start_timer(kTickTimerId, sh.timer_period);
  startup_run_main();
  shutdown_run();
  return run_state().return_code;
}

void reset_runtime_state() {
  reset_loaded_state();
  exec_array.clear();
  reset_exec_registers();
  reset_compile_rows();
  compile_state() = CompileState{};
  run_state() = RunState{};
  timing().reset();
  console_state().reset();
  date_time_state().reset();
  shell().reset();
}

void shutdown_run() {
  platform::Platform& os = platform::current();
  startup_after_run();
  if (os.main_window_exists()) os.destroy_main_window();
  os.stop_timer(kTickTimerId);
}

}  // namespace mokel
