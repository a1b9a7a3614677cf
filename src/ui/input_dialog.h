// The input dialog of the input_dialog function: a caption, three lines of prompt, an edit
// field that starts with a given text, OK and Storno.
#pragma once

#include "text/text.h"

namespace mokel {

struct InputDialogRequest {
  Text caption, line1, line2, line3;
  Text initial;  // what the edit field starts with
};

// Brings the display up to date, then shows the dialog modally. The result is the edited
// text after OK (or Enter), the empty text after Storno (or Esc, or the close box) and when
// no dialog can be shown.
void show_input_dialog(const InputDialogRequest& request, Text& out);

}  // namespace mokel
