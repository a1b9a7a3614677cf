// The headless message box and input dialog. Each is written to standard error, as a user
// would see it, and answered by the input script's next dialog answer (`button N`, `answer
// TEXT`: docs/headless.md, "Dialogs"), or else by its default: the default button, or OK
// with the text the edit field starts with.
#include <cstdio>
#include <span>

#include "platform/dialog_buttons.h"
#include "platform/headless/headless_platform.h"
#include "text/codepage.h"

namespace mokel::platform {
namespace {

void show_on_stderr(std::string_view caption, std::string_view text) {
  std::string out = "[" + cp1250_to_utf8(caption) + "] " + cp1250_to_utf8(text);
  if (out.empty() || out.back() != '\n') out += '\n';
  std::fflush(stdout);
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

// A button answer past the box's buttons presses its default.
Answer HeadlessPlatform::message_box(std::string_view caption, std::string_view text, Buttons buttons,
                                     BoxIcon, int32_t default_button) {
  show_on_stderr(caption, text);
  DialogAnswer a;
  int32_t n = default_button;
  if (options_.input.take_answer(ticks_run(), false, queue_, a) &&
      a.button <= static_cast<int32_t>(box_buttons(buttons).size()))
    n = a.button;
  return nth_button(buttons, n);
}

// `answer TEXT` types TEXT and presses OK; `button 2` presses Storno, and any other button OK
// on the text the field starts with.
bool HeadlessPlatform::input_dialog(const InputDialogTexts& texts, std::string& text) {
  std::string lines;
  for (const std::string* line : {&texts.line1, &texts.line2, &texts.line3}) {
    if (line->empty()) continue;
    if (!lines.empty()) lines += '\n';
    lines += *line;
  }
  show_on_stderr(texts.caption, lines);
  DialogAnswer a;
  if (!options_.input.take_answer(ticks_run(), true, queue_, a)) return true;
  if (a.kind == DialogAnswer::Kind::Text) {
    text = a.text;
    return true;
  }
  return a.button != 2;
}

}  // namespace mokel::platform
