// The buttons of a message box as answers, shared by the backends so that every backend
// offers the same buttons in the same order and picks the same default.
#pragma once

#include <cstdint>
#include <span>

#include "platform/dialogs.h"

namespace mokel::platform {

// The buttons of a box, in order.
inline std::span<const Answer> box_buttons(Buttons buttons) {
  static const Answer ok[] = {Answer::Ok};
  static const Answer ok_cancel[] = {Answer::Ok, Answer::Cancel};
  static const Answer yes_no[] = {Answer::Yes, Answer::No};
  static const Answer yes_no_cancel[] = {Answer::Yes, Answer::No, Answer::Cancel};
  static const Answer retry_cancel[] = {Answer::Retry, Answer::Cancel};
  static const Answer abort_retry_ignore[] = {Answer::Abort, Answer::Retry, Answer::Ignore};
  switch (buttons) {
    case Buttons::Ok: return ok;
    case Buttons::OkCancel: return ok_cancel;
    case Buttons::YesNo: return yes_no;
    case Buttons::YesNoCancel: return yes_no_cancel;
    case Buttons::RetryCancel: return retry_cancel;
    case Buttons::AbortRetryIgnore: return abort_retry_ignore;
  }
  return ok;
}

// The n-th (1-based) button of the set, the first when n is out of range.
inline Answer nth_button(Buttons buttons, int32_t n) {
  const std::span<const Answer> set = box_buttons(buttons);
  return (n >= 1 && n <= static_cast<int32_t>(set.size())) ? set[n - 1] : set[0];
}

}  // namespace mokel::platform
