// The message box of the message_box function and command: the program's icon, buttons and
// default button numbers checked and turned into the platform's box, and the answer turned
// back into the number of the button pressed.
#pragma once

#include <cstdint>

#include "base/runtime_error.h"
#include "platform/dialogs.h"
#include "text/text.h"

namespace mokel {

struct MessageBoxStyle {
  int32_t icon = 0;            // 0 none, 1 stop, 2 question, 3 exclamation, 4 information
  int32_t buttons = 0;         // 0 OK, 1 OK Cancel, 2 Abort Retry Ignore, 3 Yes No Cancel,
                               // 4 Yes No, 5 Retry Cancel
  int32_t default_button = 1;  // 1 .. the number of buttons
  // The style word of the box: (default - 1) * 256 + icon * 16 + buttons.
  int32_t style_word() const { return (default_button - 1) * 256 + icon * 16 + buttons; }
  platform::Buttons platform_buttons() const;
  BoxIcon platform_icon() const;
};

// Icons outside 0..4 and buttons outside 0..5 become 0; the default button is at least 1 and
// at most the number of buttons.
MessageBoxStyle message_box_style(int32_t icon, int32_t buttons, int32_t default_button);

// Shows the box (the caption cut at its first CR) after bringing the display up to date;
// returns the button pressed: 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No.
int32_t show_message_box(const Text& caption, const Text& text, const MessageBoxStyle& style);

}  // namespace mokel
