/*
 * Copies the request's texts into plain strings, brings the display up to date and lets the
 * platform's dialog work on the string that becomes the result.
 */
#include "ui/input_dialog.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/dialogs.h"
#include "ui/console.h"

namespace mokel {

void show_input_dialog(const InputDialogRequest& request, Text& out) {
  const platform::InputDialogTexts texts{std::string(request.caption.view()), std::string(request.line1.view()),
                                         std::string(request.line2.view()), std::string(request.line3.view())};
  std::string edited(request.initial.view());
  console_hooks().update_display();
  if (platform::dialogs().input_dialog(texts, edited)) {
    // The size is capped before the cast, so a huge length cannot turn negative.
    out.assign(edited.data(), static_cast<int>(std::min<size_t>(edited.size(), INT32_MAX)));
  } else {
    out.clear();
  }
}

}  // namespace mokel
