/*
 * Keeps an in-memory model of widgets in a map by id and plays both sides of it: the program's
 * setters and getters, and a user who clicks, types and moves selections. Script events enter
 * through feed_script, which hands widget actions to user_action, while user_input takes keys for
 * the focused widget. Both first check that the widget can be reached, then change it through the
 * shared helpers click, edit_char and move_selection, which end in notify. That appends to
 * whatever queue notify_ points at, so the order of the calls is the order in which the program
 * sees the messages.
 */
#include "platform/headless/headless_widgets.h"

#include <algorithm>

namespace mokel::platform {
namespace {

// Backspace and Return are compared with character codes, Space and the keys below with key-down
// codes. The two must not be mixed: 37 is Left as a key but '%' as a character.
constexpr int32_t kBackspace = 8, kReturn = 13, kSpace = 32;
constexpr int32_t kEnd = 35, kHome = 36, kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kDelete = 46;

bool is_window(WidgetKind k) { return k == WidgetKind::Window || k == WidgetKind::PlainWindow; }
// The range tests here and in has_rows and focus_code rely on the order of the WidgetKind
// enumerators, so a kind inserted in between changes their answers.
bool is_pressable(WidgetKind k) { return k >= WidgetKind::Button && k <= WidgetKind::RadioGroup; }
bool is_radio(WidgetKind k) { return k == WidgetKind::RadioButton || k == WidgetKind::RadioGroup; }
bool has_edit_field(WidgetKind k) {
  return k == WidgetKind::Edit || k == WidgetKind::Memo || k == WidgetKind::ComboBox || k == WidgetKind::ComboEdit;
}
bool has_rows(WidgetKind k) { return k >= WidgetKind::ListBox && k <= WidgetKind::ComboEdit; }
bool is_combo_with_edit(WidgetKind k) { return k == WidgetKind::ComboBox || k == WidgetKind::ComboEdit; }

// The notification a widget sends when it gets the focus from the user; -1: it takes none.
int32_t focus_code(WidgetKind k) {
  if (is_pressable(k)) return kNotifyButtonFocus;
  if (k == WidgetKind::Edit || k == WidgetKind::Memo) return kNotifyEditFocus;
  if (k == WidgetKind::ListBox) return kNotifyListFocus;
  if (k >= WidgetKind::ComboBox && k <= WidgetKind::ComboEdit) return kNotifyComboFocus;
  return -1;
}

// Case folding of code page 1250 letters, for finding a row by its beginning.
unsigned char fold(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  // The accented letters lie 32 apart like the ASCII ones, so 0xE1 becomes 0xC1. 0xF7 is the
  // division sign, not a letter, and stays as it is.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  switch (c) {
    // These lie 16 above their capitals (0x9A becomes 0x8A); the ones below follow no common
    // distance and are listed singly.
    case 0x9A: case 0x9C: case 0x9D: case 0x9E: case 0x9F: return static_cast<unsigned char>(c - 16);
    case 0xB3: return 0xA3;
    case 0xB9: return 0xA5;
    case 0xBA: return 0xAA;
    case 0xBF: return 0xAF;
    case 0xBE: return 0xBC;
    default: return c;
  }
}

// Compares byte by byte; an empty prefix matches every row.
bool starts_with_folded(std::string_view row, std::string_view prefix) {
  if (prefix.size() > row.size()) return false;
  for (size_t i = 0; i < prefix.size(); i++)
    if (fold(static_cast<unsigned char>(row[i])) != fold(static_cast<unsigned char>(prefix[i]))) return false;
  return true;
}

int32_t text_length(const std::string& s) { return static_cast<int32_t>(std::min<size_t>(s.size(), INT32_MAX)); }

}  // namespace

HeadlessWidget* HeadlessWidgets::find(int32_t id) {
  auto it = widgets_.find(id);
  return it == widgets_.end() ? nullptr : &it->second;
}

const HeadlessWidget* HeadlessWidgets::find_widget(int32_t id) const {
  auto it = widgets_.find(id);
  return it == widgets_.end() ? nullptr : &it->second;
}

// Ids start at 1 because 0 stands for the main window. Creating an id that exists replaces that
// widget with a fresh one: text, rows and states are lost, and it moves to the end of the creation
// order, which decides radio groups.
bool HeadlessWidgets::create_widget(const WidgetDesc& desc) {
  if (desc.id <= 0 || static_cast<int32_t>(desc.kind) >= kWidgetKindCount) return false;
  HeadlessWidget w;
  w.desc = desc;
  w.order = next_order_++;
  widgets_[desc.id] = std::move(w);
  return true;
}

// Widgets inside a destroyed window stay in the map, but reachable no longer finds their parent,
// so the user cannot act on them. With the focus at 0, keys reach no widget.
void HeadlessWidgets::destroy_widget(int32_t id) {
  widgets_.erase(id);
  if (focused_ == id) focused_ = 0;
}

void HeadlessWidgets::set_widget_text(int32_t id, std::string_view text) {
  if (HeadlessWidget* w = find(id)) {
    w->text = text;
    // The caret stays where it was unless the new text is shorter.
    w->caret = std::min(w->caret, text_length(w->text));
  }
}

std::string HeadlessWidgets::widget_text(int32_t id) {
  HeadlessWidget* w = find(id);
  return w ? w->text : std::string();
}

void HeadlessWidgets::set_widget_rect(int32_t id, const Rect& rect) {
  if (HeadlessWidget* w = find(id)) w->desc.rect = rect;
}

Rect HeadlessWidgets::widget_rect(int32_t id) {
  HeadlessWidget* w = find(id);
  return w ? w->desc.rect : Rect{};
}

// Headless windows have no frame: the client area is the whole window.
void HeadlessWidgets::widget_client_size(int32_t id, int32_t& width, int32_t& height) {
  const Rect r = widget_rect(id);
  width = r.right - r.left;
  height = r.bottom - r.top;
}

void HeadlessWidgets::show_widget(int32_t id, bool visible) {
  if (HeadlessWidget* w = find(id)) w->visible = visible;
}

void HeadlessWidgets::enable_widget(int32_t id, bool enabled) {
  // Id 0 is never in the map, so the main window's state is kept apart; reachable reads it for
  // widgets whose parent is 0.
  if (id == 0) main_enabled_ = enabled;
  if (HeadlessWidget* w = find(id)) w->enabled = enabled;
}

void HeadlessWidgets::set_widget_read_only(int32_t id, bool read_only) {
  if (HeadlessWidget* w = find(id)) w->read_only = read_only;
}

void HeadlessWidgets::set_widget_font(int32_t id, WidgetFont font) {
  if (HeadlessWidget* w = find(id)) w->font = font;
}

void HeadlessWidgets::set_widget_icon(int32_t id, void* icon) {
  if (HeadlessWidget* w = find(id)) w->icon = icon;
}

int32_t HeadlessWidgets::widget_check(int32_t id) {
  HeadlessWidget* w = find(id);
  return w ? w->check : kUnchecked;
}

void HeadlessWidgets::set_widget_check(int32_t id, int32_t state) {
  if (HeadlessWidget* w = find(id)) w->check = state;
}

// Unlike the other calls of the program, this one does queue a notification, since it goes through
// click. It neither moves the focus nor asks whether the user could reach the widget.
void HeadlessWidgets::press_widget(int32_t id) {
  if (HeadlessWidget* w = find(id); w && is_pressable(w->desc.kind)) click(*w);
}

int32_t HeadlessWidgets::widget_caret(int32_t id) {
  HeadlessWidget* w = find(id);
  return w ? w->caret : 0;
}

void HeadlessWidgets::set_widget_caret(int32_t id, int32_t pos) {
  if (HeadlessWidget* w = find(id)) w->caret = std::clamp(pos, 0, text_length(w->text));
}

void HeadlessWidgets::widget_list_add(int32_t id, std::string_view row) {
  if (HeadlessWidget* w = find(id); w && has_rows(w->desc.kind)) w->rows.emplace_back(row);
}

void HeadlessWidgets::widget_list_clear(int32_t id) {
  if (HeadlessWidget* w = find(id)) {
    w->rows.clear();
    w->selection = -1;
  }
}

int32_t HeadlessWidgets::widget_selection(int32_t id) {
  HeadlessWidget* w = find(id);
  return w ? w->selection : -1;
}

std::string HeadlessWidgets::widget_row(int32_t id, int32_t row) {
  HeadlessWidget* w = find(id);
  if (w == nullptr || row < 0 || static_cast<size_t>(row) >= w->rows.size()) return {};
  return w->rows[static_cast<size_t>(row)];
}

// The first matching row wins: with rows "Alpha" and "Alto", the prefix "AL" selects row 0. No
// notification is queued, and without a match the old selection stays.
int32_t HeadlessWidgets::select_widget_row(int32_t id, std::string_view prefix) {
  HeadlessWidget* w = find(id);
  if (w == nullptr) return -1;
  for (size_t i = 0; i < w->rows.size(); i++) {
    if (!starts_with_folded(w->rows[i], prefix)) continue;
    w->selection = static_cast<int32_t>(i);
    if (is_combo_with_edit(w->desc.kind)) {
      w->text = w->rows[i];
      w->caret = text_length(w->text);
    }
    return w->selection;
  }
  return -1;
}

// ---- The user's side ------------------------------------------------------------------------

// Shown and enabled, and so is the window it is in; an owned window does not depend on the
// window it was opened over (that one is disabled while it is open).
bool HeadlessWidgets::reachable(const HeadlessWidget& w) const {
  if (!w.visible || !w.enabled) return false;
  if (is_window(w.desc.kind)) return true;
  if (w.desc.parent == 0) return main_enabled_;
  const HeadlessWidget* p = find_widget(w.desc.parent);
  // Goes up parent by parent until a window or the main window decides; one hidden or disabled
  // parent on the way is enough to refuse.
  return p != nullptr && reachable(*p);
}

void HeadlessWidgets::notify(int32_t id, int32_t code) {
  Message m{MessageKind::ControlNotify, id, code};
  notify_->push_back(m);
}

// Queues nothing when the widget already has the focus, so repeated clicks report the focus once.
void HeadlessWidgets::user_focus(HeadlessWidget& w) {
  const int32_t code = focus_code(w.desc.kind);
  if (code < 0 || focused_ == w.desc.id) return;
  focused_ = w.desc.id;
  notify(w.desc.id, code);
}

// The radio buttons of w's group other than w: the run of siblings in creation order that
// starts with a RadioGroup button and goes on with RadioButton buttons.
void HeadlessWidgets::uncheck_radio_group(const HeadlessWidget& w) {
  std::vector<HeadlessWidget*> siblings;
  for (auto& [id, s] : widgets_)
    if (s.desc.parent == w.desc.parent && !is_window(s.desc.kind)) siblings.push_back(&s);
  std::sort(siblings.begin(), siblings.end(), [](auto* a, auto* b) { return a->order < b->order; });
  // Has no end check: w must be in the map and must not be a window, or the loop runs past the
  // list. click calls this for radio kinds only.
  size_t at = 0;
  while (siblings[at] != &w) at++;
  size_t first = at;
  // Walks back while the current button is a plain RadioButton, so it stops on the RadioGroup
  // button that opens the group. For siblings RadioGroup, RadioButton, RadioButton, RadioGroup and
  // w at index 2, first becomes 0 and last stays 2. A sibling of another kind also ends the run.
  while (siblings[first]->desc.kind == WidgetKind::RadioButton && first > 0 && is_radio(siblings[first - 1]->desc.kind))
    first--;
  size_t last = at;
  while (last + 1 < siblings.size() && siblings[last + 1]->desc.kind == WidgetKind::RadioButton) last++;
  for (size_t i = first; i <= last; i++)
    if (siblings[i] != &w) siblings[i]->check = kUnchecked;
}

// The state is changed before the notification is queued, so a program that handles the message
// reads the new state.
void HeadlessWidgets::click(HeadlessWidget& w) {
  switch (w.desc.kind) {
    case WidgetKind::CheckBox: w.check = w.check == kChecked ? kUnchecked : kChecked; break;
    // Steps through the three states in a circle: 0, 1, 2, 0.
    case WidgetKind::CheckBox3: w.check = (w.check + 1) % 3; break;
    case WidgetKind::RadioButton:
    case WidgetKind::RadioGroup:
      w.check = kChecked;
      uncheck_radio_group(w);
      break;
    case WidgetKind::Button:
    case WidgetKind::DefaultButton:
    case WidgetKind::IconButton:
    case WidgetKind::Label:
    case WidgetKind::IconLabel:
      break;
    default:
      return;  // frames, fields and lists report no click
  }
  notify(w.desc.id, kNotifyClicked);
}

void HeadlessWidgets::edited(const HeadlessWidget& w) {
  notify(w.desc.id, is_combo_with_edit(w.desc.kind) ? kNotifyComboEdited : kNotifyEdited);
}

void HeadlessWidgets::move_selection(HeadlessWidget& w, int32_t row) {
  // A row out of range or already selected changes nothing and reports nothing; the arrow keys
  // count on this at both ends of a list.
  if (row < 0 || static_cast<size_t>(row) >= w.rows.size() || row == w.selection) return;
  w.selection = row;
  if (is_combo_with_edit(w.desc.kind)) {
    w.text = w.rows[static_cast<size_t>(row)];
    w.caret = text_length(w.text);
  }
  notify(w.desc.id, kNotifySelectionChanged);
}

// One typed character at the caret: Backspace removes the one before it; a memo takes Enter
// as a line break; other control characters are not text.
void HeadlessWidgets::edit_char(HeadlessWidget& w, int32_t c) {
  // Clamped again so that the erase and the inserts below stay inside the text.
  const size_t caret = static_cast<size_t>(std::clamp(w.caret, 0, text_length(w.text)));
  if (c == kBackspace) {
    if (caret == 0) return;
    w.text.erase(caret - 1, 1);
    w.caret = static_cast<int32_t>(caret - 1);
  } else if (c == kReturn && w.desc.kind == WidgetKind::Memo) {
    w.text.insert(caret, "\r\n");
    w.caret = static_cast<int32_t>(caret + 2);
  } else if (c >= 32) {
    w.text.insert(caret, 1, static_cast<char>(c));
    w.caret = static_cast<int32_t>(caret + 1);
  } else {
    return;
  }
  edited(w);
}

void HeadlessWidgets::user_action(const WidgetAction& a) {
  HeadlessWidget* w = find(a.item);
  if (w == nullptr || !reachable(*w)) return;
  const WidgetKind k = w->desc.kind;
  switch (a.kind) {
    case WidgetAction::Kind::Click:
      // The focus comes first, so its notification stands before the click's.
      user_focus(*w);
      click(*w);
      break;
    case WidgetAction::Kind::Type:
      // Everything in the field selected, then typed over.
      if (!has_edit_field(k)) return;
      // A read-only field still takes the focus; only its text is protected.
      user_focus(*w);
      if (w->read_only) return;
      w->text = a.text;
      w->caret = text_length(w->text);
      edited(*w);
      break;
    case WidgetAction::Kind::Select:
      if (!has_rows(k)) return;
      user_focus(*w);
      move_selection(*w, a.value);
      break;
    case WidgetAction::Kind::Check: {
      // The action names the state wanted, not a toggle: a box already in it is left alone and
      // does not even get the focus.
      const int32_t wanted = a.value ? kChecked : kUnchecked;
      if (!(k >= WidgetKind::CheckBox && k <= WidgetKind::RadioGroup) || w->check == wanted) return;
      if (is_radio(k) && wanted == kUnchecked) return;  // only another button of the group does that
      user_focus(*w);
      // A click would only step to the next of the three states, which need not be the wanted one,
      // so the state is set directly and reported as a click.
      if (k == WidgetKind::CheckBox3) {
        w->check = wanted;
        notify(w->desc.id, kNotifyClicked);
      } else {
        click(*w);
      }
      break;
    }
    case WidgetAction::Kind::None:
      break;
  }
}

void HeadlessWidgets::user_input(const Message& m) {
  HeadlessWidget* w = find(focused_);
  if (w == nullptr || !reachable(*w)) return;
  const WidgetKind k = w->desc.kind;
  // Characters end here whatever the widget; a space typed into a field arrives this way, while
  // the Space key below presses buttons.
  if (m.kind == MessageKind::Char) {
    if (has_edit_field(k) && !w->read_only) edit_char(*w, m.code);
    return;
  }
  if (m.kind != MessageKind::KeyDown) return;
  const int32_t len = text_length(w->text);
  if (m.code == kSpace && is_pressable(k)) return click(*w);
  if (has_rows(k) && (m.code == kUp || m.code == kDown)) {
    if (w->rows.empty()) return;
    // With nothing selected either key lands on the first row: Down counts from -1 and Up from 1,
    // and both give 0.
    const int32_t from = w->selection < 0 ? (m.code == kDown ? -1 : 1) : w->selection;
    return move_selection(*w, std::clamp(from + (m.code == kDown ? 1 : -1), 0, static_cast<int32_t>(w->rows.size()) - 1));
  }
  if (!has_edit_field(k)) return;
  switch (m.code) {
    // Caret moves queue no notification and work in read-only fields too.
    case kLeft: w->caret = std::max(w->caret - 1, 0); break;
    case kRight: w->caret = std::min(w->caret + 1, len); break;
    case kHome: w->caret = 0; break;
    case kEnd: w->caret = len; break;
    case kDelete:
      if (w->read_only || w->caret >= len) return;
      w->text.erase(static_cast<size_t>(w->caret), 1);
      edited(*w);
      break;
    default: break;
  }
}

void HeadlessWidgets::feed_script(InputScript& script, int64_t ticks_run, std::deque<Message>& queue) {
  if (!script.has_due(ticks_run)) return;  // the common case, on every tick
  std::deque<Message>* const saved = notify_;
  // Notifications go to the caller's queue during the feed, so that the loop below can see what an
  // action caused. The former target is put back at the end.
  notify_ = &queue;
  script.take_due(ticks_run, queue);
  WidgetAction a;
  // An action runs only on an empty queue. Once one has queued a notification the loop stops, and
  // the next action waits for a later call; an action that was ignored leaves the queue empty, so
  // the next may follow at once.
  while (queue.empty() && script.take_action(ticks_run, a)) {
    user_action(a);
    // Due events are asked for again after each action, so they line up behind its notifications.
    script.take_due(ticks_run, queue);
  }
  notify_ = saved;
}

}  // namespace mokel::platform
