/*
 * Turns icon, button and default button numbers into a platform message box and returns the answer
 * as a number.
 */
#include "ui/message_box.h"

#include "ui/console.h"

namespace mokel {

platform::Buttons MessageBoxStyle::platform_buttons() const {
  using B = platform::Buttons;
  static constexpr B kByNumber[6] = {B::Ok, B::OkCancel, B::AbortRetryIgnore, B::YesNoCancel, B::YesNo,
                                     B::RetryCancel};
  // The fields can be set without message_box_style, so the range is checked again here; a number
  // outside the table reads entry 0.
  return kByNumber[buttons >= 0 && buttons <= 5 ? buttons : 0];
}

BoxIcon MessageBoxStyle::platform_icon() const {
  static constexpr BoxIcon kByNumber[5] = {BoxIcon::None, BoxIcon::Error, BoxIcon::Question, BoxIcon::Warning,
                                           BoxIcon::Information};
  return kByNumber[icon >= 0 && icon <= 4 ? icon : 0];
}

MessageBoxStyle message_box_style(int32_t icon, int32_t buttons, int32_t default_button) {
  MessageBoxStyle s;
  s.icon = icon >= 0 && icon <= 4 ? icon : 0;
  s.buttons = buttons >= 0 && buttons <= 5 ? buttons : 0;
  // Buttons 3 (Yes No Cancel) gives a count of 3, so a default button of 5 becomes 3 and one of 0
  // becomes 1.
  const int32_t count = s.buttons == 0 ? 1 : (s.buttons == 2 || s.buttons == 3) ? 3 : 2;
  s.default_button = default_button < 1 ? 1 : default_button > count ? count : default_button;
  return s;
}

int32_t show_message_box(const Text& caption, const Text& text, const MessageBoxStyle& style) {
  Text shown_caption = caption;
  const int cr = shown_caption.find_char('\r');
  if (cr >= 0) shown_caption = shown_caption.left(cr);
  console_hooks().update_display();
  const platform::Answer answer = platform::dialogs().message_box(shown_caption.view(), text.view(),
                                                                  style.platform_buttons(), style.platform_icon(),
                                                                  style.default_button);
  // The plain cast relies on the values of platform::Answer being the button numbers promised to
  // callers.
  return static_cast<int32_t>(answer);
}

}  // namespace mokel
