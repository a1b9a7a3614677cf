#include "base/runtime_error.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace mokel {
namespace {

struct ErrorState {
  ErrorBoxFn box = nullptr;
  InternalErrorLog log;
  std::vector<ExitHook> exit_hooks;
  ExitHandler exit_handler = nullptr;
  bool exiting = false;
};

ErrorState& state() {
  static ErrorState s;
  return s;
}

// Fallback before a platform exists: the raw bytes to standard error. Only ASCII reaches
// here in practice; the platform's box converts code page 1250 properly.
void stderr_box(std::string_view caption, std::string_view text, BoxIcon) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data());
}

}  // namespace

void set_error_box(ErrorBoxFn fn) { state().box = fn; }

void show_error_box(std::string_view caption, std::string_view text, BoxIcon icon) {
  ErrorBoxFn fn = state().box ? state().box : stderr_box;
  fn(caption, text, icon);
}

std::string internal_error_text(std::string_view file, int line, std::string_view version) {
  // Code page 1250 bytes: í = 0xED, á = 0xE1, í, ř = 0xF8, ě = 0xEC.
  std::string text =
      "Intern\xED chyba interpreteru MOKEL. Nahlaste, pros\xEDm, dodavateli n\xE1sleduj\xED"
      "c\xED\n\xFA"
      "daje a popi\x9Ate situaci, za kter\xE9 tato chyba nastala. D\xECkujeme za pochopen\xED."
      "\n\n     soubor = X";
  size_t slash = file.find_last_of('\\');
  text += (slash == std::string_view::npos) ? file : file.substr(slash + 1);
  text += "           \xF8\xE1" "dek = ";
  text += std::to_string(line);
  text += "           verze = ";
  text += version;
  text += '\n';
  return text;
}

void internal_error(const char* file, int line, const char* version) {
  ErrorState& s = state();
  s.log.count++;
  s.log.last_file = file ? file : "";
  s.log.last_line = line;
  show_error_box("Intern\xED chyba", internal_error_text(s.log.last_file, line, version ? version : ""),
                 BoxIcon::Error);
}

InternalErrorLog& internal_error_log() { return state().log; }

void add_exit_hook(ExitHook hook) { state().exit_hooks.push_back(hook); }

void set_exit_handler(ExitHandler handler) { state().exit_handler = handler; }

void exit_runtime(uint32_t code) {
  ErrorState& s = state();
  if (s.exit_handler) {
    s.exit_handler(code);  // a test handler leaves by throwing or jumping
  }
  if (!s.exiting) {  // a hook that fails and exits again must not loop
    s.exiting = true;
    for (ExitHook hook : s.exit_hooks) hook();
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(static_cast<int>(code & 0xFF));
}

}  // namespace mokel
