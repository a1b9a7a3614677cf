// Dialogs: the message box and the input dialog. Texts are code page 1250 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/runtime_error.h"

namespace mokel::platform {

enum class Buttons : uint8_t { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
// None: no box could be shown.
enum class Answer : uint8_t { None = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// What the input dialog shows: its caption and three centred lines above the edit field.
struct InputDialogTexts {
  std::string caption, line1, line2, line3;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // default_button is 1-based among the buttons of `buttons`. The headless backend writes the
  // box to standard error and answers as its input script says, else with the default.
  virtual Answer message_box(std::string_view caption, std::string_view text, Buttons buttons,
                             BoxIcon icon, int32_t default_button = 1) = 0;
  // Asks for a line of text with OK and "Storno", the edit field starting with `text`. True
  // with the edited text after OK; false (text untouched) after Storno, Esc or the close box.
  virtual bool input_dialog(const InputDialogTexts& texts, std::string& text) = 0;
};

Dialogs& dialogs();

}  // namespace mokel::platform
