// The dialog keyboard rules of window items: Tab order, arrows among buttons and radio
// buttons, Enter and Esc. The runtime applies them itself, so every toolkit behaves alike.
#include "input/input_state.h"
#include "items/items_internal.h"
#include "platform/widgets.h"
#include "scene/scene.h"

namespace mokel {

using namespace items;

namespace {

constexpr int32_t kTab = 9, kEnter = 13, kShift = 16, kEscape = 27, kRightShift = 161;
constexpr int32_t kLeft = 37, kUp = 38, kRight = 39, kDown = 40;

// Rings are closed and hold their window, so every walk below ends; the cap guards a table
// that internal code has broken.
int32_t walk_cap() { return items_state().items.capacity() + 1; }

// Hidden items are skipped like disabled ones: the focus on an item the user cannot see
// would send the keys where nobody looks.
bool usable(int32_t n) {
  const WindowItem& w = item(n);
  return !w.disabled && w.visible;
}
bool takes_tab(int32_t n) { return item(n).tab_stop && usable(n); }

// Tab into a radio group lands on its last checked member that is usable, if any.
int32_t radio_target(int32_t n) {
  if (item(n).kind != kItemRadioGroup) return n;
  int32_t found = n;
  const int32_t last = radio_group_last(n);
  for (int32_t m = n, k = 0; k < walk_cap(); m = item(m).prev, k++) {
    if (item(m).checked && usable(m)) found = m;
    if (m == last) break;
  }
  return found;
}

int32_t focus_start() {
  const ItemsState& s = items_state();
  if (valid(s.focus_item)) return s.focus_item;
  return valid(s.cur_window) ? s.cur_window : 0;
}

// From `origin`, the first item along `link` that takes the Tab, or `fallback` when the walk
// comes back to `origin`.
int32_t next_tab_item(int32_t origin, int32_t WindowItem::*link, int32_t fallback) {
  int32_t n = origin;
  for (int32_t k = 0; k < walk_cap(); k++) {
    n = item(n).*link;
    if (n == origin) break;
    if (takes_tab(n)) return n;
  }
  return fallback;
}

int32_t button_run_first(int32_t f) {
  int32_t g = f;
  for (int32_t k = 0; k < walk_cap() && is_button(item(item(g).next).kind); k++) g = item(g).next;
  return g;
}

int32_t button_run_last(int32_t f) {
  int32_t g = f;
  for (int32_t k = 0; k < walk_cap() && is_button(item(item(g).prev).kind); k++) g = item(g).prev;
  return g;
}

// One arrow step from the focused button or radio button, skipping what is not usable.
void arrow_step(bool forward) {
  const int32_t f = items_state().focus_item;
  if (!valid(f)) return;
  const int32_t kind = item(f).kind;
  if (!is_button(kind) && !is_radio(kind)) return;
  int32_t n = f;
  for (int32_t k = 0; k < walk_cap(); k++) {
    int32_t p;
    if (is_button(kind)) {
      p = forward ? item(n).prev : item(n).next;
      if (!is_button(item(p).kind)) p = forward ? button_run_first(f) : button_run_last(f);
    } else if (forward) {
      p = item(n).prev;
      if (item(p).kind != kItemRadioButton) p = radio_group_first(f);
    } else {
      p = item(n).kind == kItemRadioGroup ? radio_group_last(f) : item(n).next;
      if (!is_radio(item(p).kind)) p = radio_group_last(f);
    }
    n = p;
    if (usable(n) || n == f) break;
  }
  give_focus(n);
  if (is_radio(kind)) select_radio(n);
}

bool shift_held() {
  const InputState& in = input_state();
  return in.key_down[kShift] != 0 || in.key_down[kRightShift] != 0;
}

// The first usable default button of the current window, in creation order; -1 without one.
int32_t default_button() {
  const int32_t win = valid(items_state().cur_window) ? items_state().cur_window : 0;
  int32_t n = win;
  for (int32_t k = 0; k < walk_cap(); k++) {
    n = item(n).prev;
    if (n == win) break;
    if (item(n).kind == kItemDefaultButton && usable(n)) return n;
  }
  return -1;
}

bool enter_key() {
  const int32_t f = items_state().focus_item;
  if (valid(f) && is_button(item(f).kind)) {
    platform::widgets().press_widget(f);
    return true;
  }
  if (valid(f) && item(f).kind == kItemMemo) return false;  // a new line in the memo
  const int32_t d = default_button();
  if (d < 0) return false;
  give_focus(d);
  platform::widgets().press_widget(d);
  return true;
}

bool escape_key() {
  const int32_t win = valid(items_state().cur_window) ? items_state().cur_window : 0;
  if (item(win).kind != kItemWindow) return false;
  platform::Message close{platform::MessageKind::Close, win};
  platform::display().post_message(close);
  return true;
}

bool arrow_key(bool forward) {
  const int32_t f = items_state().focus_item;
  if (!valid(f) || !(is_button(item(f).kind) || is_radio(item(f).kind))) return false;
  arrow_step(forward);
  return true;
}

}  // namespace

int32_t radio_group_first(int32_t n) {
  int32_t g = n;
  for (int32_t k = 0; k < walk_cap(); k++) {
    if (item(g).kind != kItemRadioButton || !is_radio(item(item(g).next).kind)) break;
    g = item(g).next;
  }
  return g;
}

int32_t radio_group_last(int32_t n) {
  int32_t g = n;
  for (int32_t k = 0; k < walk_cap() && item(item(g).prev).kind == kItemRadioButton; k++) g = item(g).prev;
  return g;
}

void focus_next() {
  const int32_t start = focus_start();
  give_focus(radio_target(next_tab_item(start, &WindowItem::prev, start)));
}

void focus_previous() {
  const int32_t start = focus_start();
  // Out of a radio group first: its members are one stop of the Tab order.
  const int32_t origin = item(start).kind == kItemRadioButton ? radio_group_first(start) : start;
  give_focus(radio_target(next_tab_item(origin, &WindowItem::next, start)));
}

void arrow_next() { arrow_step(true); }
void arrow_previous() { arrow_step(false); }

void select_radio(int32_t n) {
  ItemsState& s = items_state();
  if (!valid(n) || !is_radio(item(n).kind)) return;
  const bool guard = s.notify_guard;
  s.notify_guard = true;
  platform::Widgets& ws = platform::widgets();
  WindowItem& w = item(n);
  w.checked = 1;
  w.third_state = 0;
  ws.set_widget_check(n, platform::kChecked);
  const int32_t last = radio_group_last(n);
  for (int32_t m = radio_group_first(n), k = 0; k < walk_cap(); m = item(m).prev, k++) {
    if (m != n) {
      item(m).checked = 0;
      item(m).third_state = 0;
      ws.set_widget_check(m, platform::kUnchecked);
    }
    if (m == last) break;
  }
  s.notify_guard = guard;
}

bool items_have_keyboard() {
  const ItemsState& s = items_state();
  return s.started && (scene().item_mode || s.cur_window != 0);
}

bool item_key_down(const platform::Message& m) {
  if (m.kind != platform::MessageKind::KeyDown || !items_have_keyboard()) return false;
  switch (m.code) {
    case kTab:
      if (shift_held()) focus_previous();
      else focus_next();
      return true;
    case kEnter: return enter_key();
    case kEscape: return escape_key();
    case kLeft:
    case kUp: return arrow_key(false);
    case kRight:
    case kDown: return arrow_key(true);
    default: return false;
  }
}

}  // namespace mokel
