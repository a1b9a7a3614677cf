// Internal error reports and the one way the process ends.
//
// A broken invariant anywhere in the runtime is reported with internal_error(), which shows
// the Czech report in a message box and returns: the caller goes on with a safe value. The
// box itself belongs to the platform, so the platform installs the function that shows it;
// until then the report goes to standard error. Tests read the log to see what was reported.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mokel {

// The version text every report carries.
inline constexpr const char* kVersionText = "Mar 18 1999";

// Message box icons the runtime asks for.
enum class BoxIcon { None, Error, Warning, Information, Question };

// Shows a message box with an OK button. Caption and text are code page 1250 bytes.
using ErrorBoxFn = void (*)(std::string_view caption, std::string_view text, BoxIcon icon);

// Installs the function that shows error boxes (nullptr restores the standard-error fallback).
void set_error_box(ErrorBoxFn fn);

// Shows an error box through the installed function.
void show_error_box(std::string_view caption, std::string_view text, BoxIcon icon);

// Builds the report text in code page 1250: `file` is the reporting module (only the part after
// its last backslash is shown), `line` the check's number within it.
std::string internal_error_text(std::string_view file, int line, std::string_view version);

// Reports a broken invariant and returns.
void internal_error(const char* file, int line, const char* version = kVersionText);

// What has been reported so far; tests reset it between cases.
struct InternalErrorLog {
  int count = 0;
  std::string last_file;
  int last_line = 0;
  void reset() { *this = InternalErrorLog{}; }
};
InternalErrorLog& internal_error_log();

// Ends the process with `code` after running the shutdown hooks in the order they were added
// (palette object, memory manager, foreground window). On POSIX the exit status is code's low
// 8 bits. Never returns.
[[noreturn]] void exit_runtime(uint32_t code);

using ExitHook = void (*)();
void add_exit_hook(ExitHook hook);

// Tests that must observe an exit without ending the test process install a handler that
// does not return normally (it may throw or longjmp); nullptr restores the real exit.
using ExitHandler = void (*)(uint32_t code);
void set_exit_handler(ExitHandler handler);

}  // namespace mokel
