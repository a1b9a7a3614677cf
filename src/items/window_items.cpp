/*
 * Keeps the window items in one numbered table and carries each change over to the platform's
 * widgets. Item 0 stands for the main window; other windows open over the current one, and a
 * window and its controls form a closed ring through next and prev. Property setters and queries
 * work on the item in cur_item, while item_message brings the user's actions back as events, focus
 * changes and stale texts. While a text or flag is being set, notify_guard keeps the widgets' own
 * notices from counting as user actions. start_window_items must run before anything can be
 * created.
 */
#include "items/window_items.h"

#include "base/runtime_error.h"
#include "base/shell.h"
#include "items/items_internal.h"
#include "platform/widgets.h"
#include "scene/scene.h"
#include "text/number_text.h"
#include "ui/console.h"

namespace mokel {

// ---- The table -----------------------------------------------------------------------------

int32_t WinBuf::allocate() {
  // An empty free list grows the table by kGrowth slots, chained in rising order with -1 at the
  // end. From an empty table the first numbers handed out are 0, 1, 2. Growth resizes the table,
  // so take references to items after this call, not before it.
  if (free_head_ < 0) {
    const int32_t old = capacity();
    items_.resize(static_cast<size_t>(old + kGrowth));
    in_use_.resize(items_.size(), 0);
    free_next_.resize(items_.size(), -1);
    for (int32_t i = old; i < old + kGrowth; i++) free_next_[i] = i + 1 < old + kGrowth ? i + 1 : -1;
    free_head_ = old;
  }
  const int32_t n = free_head_;
  free_head_ = free_next_[n];
  items_[n] = WindowItem{};
  // A new item is a ring of one, so a walk from it ends at once and a new window can start its own
  // ring.
  items_[n].next = items_[n].prev = n;
  in_use_[n] = 1;
  count_++;
  return n;
}

// The freed slot becomes the head of the free list, so its number is the next one handed out:
// after release(5), allocate returns 5. A number kept past the release may then name a different
// item.
void WinBuf::release(int32_t n) {
  if (!valid(n)) return internal_error("BufWin", 1);
  items_[n] = WindowItem{};  // drops the text and the icon
  in_use_[n] = 0;
  free_next_[n] = free_head_;
  free_head_ = n;
  count_--;
}

WindowItem& WinBuf::at(int32_t n) {
  if (valid(n)) return items_[n];
  internal_error("BufWin", 2);
  // For a bad number the caller gets a blank item linked to itself: writes to it reach no real
  // item and ring walks end. It is one shared object, wiped at each bad access.
  scratch_ = WindowItem{};
  scratch_.next = scratch_.prev = n;
  return scratch_;
}

void WinBuf::clear() { *this = WinBuf{}; }

void ItemsState::reset() { *this = ItemsState{}; }

ItemsState& items_state() {
  static ItemsState s;
  return s;
}

namespace items {

// Default sizes in pixels and whether the kind takes part in Tab navigation.
struct KindInfo {
  int32_t width, height;
  bool tab_stop;
};
// Indexed by item kind, so the order must follow the kind numbers. The windows come first with no
// size, as create_window takes theirs from the parent. Kind 7, the plain radio button, is no tab
// stop while kind 8, which starts a group, is: a group is one stop for the Tab key.
constexpr KindInfo kKinds[kItemKindCount] = {
    {0, 0, false},     {0, 0, false},    {80, 24, true},    {80, 24, true},    {40, 40, true},
    {128, 16, true},   {128, 16, true},  {128, 16, false},  {128, 16, true},   {128, 21, true},
    {160, 73, true},   {192, 96, false}, {128, 192, true},  {128, 192, true},  {128, 192, true},
    {128, 192, true},  {128, 16, false}, {32, 32, false},
};

WindowItem& item(int32_t n) { return items_state().items.at(n); }
bool valid(int32_t n) { return items_state().items.valid(n); }
bool is_window(int32_t kind) { return kind == kItemWindow || kind == kItemPlainWindow; }
bool is_button(int32_t kind) { return kind >= kItemButton && kind <= kItemIconButton; }
bool is_radio(int32_t kind) { return kind == kItemRadioButton || kind == kItemRadioGroup; }
bool is_edit(int32_t kind) { return kind == kItemEdit || kind == kItemMemo; }
bool is_list(int32_t kind) { return kind >= kItemListBox && kind <= kItemComboEdit; }

// Null when there is no current item, which callers must test before use.
WindowItem* current() { return items_state().items.find(items_state().cur_item); }

// Item 0 follows the main window, which the user may move and size at any time.
void sync_main_window() {
  if (!valid(0)) return;
  WindowItem& w = item(0);
  const platform::Rect r = platform::display().window_rect(0);
  w.x = r.left;
  w.y = r.top;
  w.width = r.right - r.left;
  w.height = r.bottom - r.top;
  platform::display().client_size(w.client_width, w.client_height);
}

// A window's rectangle and client size as the toolkit made them.
void read_back_window(int32_t n) {
  WindowItem& w = item(n);
  if (n == 0) return sync_main_window();
  if (w.widget == 0) return;
  const platform::Rect r = platform::widgets().widget_rect(n);
  w.x = r.left;
  w.y = r.top;
  w.width = r.right - r.left;
  w.height = r.bottom - r.top;
  platform::widgets().widget_client_size(n, w.client_width, w.client_height);
}

// The number is recorded before the toolkit is asked, so focus_item is right even when the guard
// drops the toolkit's focus notice.
void give_focus(int32_t n) {
  items_state().focus_item = n;
  platform::widgets().focus_widget(n);
}

void set_item_mode(bool on) {
  if (scene().item_mode == on) return;
  scene().item_mode = on;
  repaint();  // the grey ground, or the scene again
}

platform::WidgetFont font_of(const WindowItem& w) {
  if (w.font_system) return w.font_fixed ? platform::WidgetFont::SystemFixed : platform::WidgetFont::System;
  return w.font_fixed ? platform::WidgetFont::AnsiFixed : platform::WidgetFont::AnsiVariable;
}

void apply_font(int32_t n) {
  const WindowItem& w = item(n);
  if (n == 0 || w.kind == kItemIconLabel) return;
  platform::widgets().set_widget_font(n, font_of(w));
}

// The parent's client height that y counts up from: a window's is the screen's.
int32_t parent_height(const WindowItem& w) {
  if (is_window(w.kind)) return shell().screen_h;
  if (!valid(w.parent)) return 0;
  if (w.parent == 0) sync_main_window();
  return item(w.parent).client_height;
}

}  // namespace items

using namespace items;

// ---- Life ----------------------------------------------------------------------------------

void start_window_items() {
  ItemsState& s = items_state();
  s.reset();
  // Must be the first allocation after the reset: the rest of the module takes number 0 for the
  // main window.
  const int32_t n = s.items.allocate();  // 0: the table is empty
  WindowItem& w = item(n);
  w.kind = kItemWindow;
  w.parent = -1;
  w.visible = 1;
  w.text_valid = 1;
  s.started = true;
  sync_main_window();
}

void end_window_items() {
  ItemsState& s = items_state();
  // Item 0 is left out, since its window belongs to the display. Only widgets are destroyed here;
  // the slots stay in the table until reset_window_items. Clearing widget makes a second call
  // harmless to items already done.
  for (int32_t n = s.items.capacity() - 1; n > 0; n--) {
    WindowItem* w = s.items.find(n);
    if (w != nullptr && w->widget != 0) {
      platform::widgets().destroy_widget(n);
      w->widget = 0;
    }
  }
}

void reset_window_items() { items_state().reset(); }

// ---- Creation and destruction --------------------------------------------------------------

int32_t create_window(int32_t kind) {
  // The new window becomes both the current item and the current window, and it blocks its parent
  // until destroy_window enables it again. It is not linked into the parent's ring; the two are
  // tied by the parent field alone.
  ItemsState& s = items_state();
  const int32_t parent = valid(s.cur_window) ? s.cur_window : 0;
  if (parent == 0) sync_main_window();
  const int32_t n = s.items.allocate();
  s.cur_item = n;
  WindowItem& w = item(n);
  const WindowItem& p = item(parent);
  w.parent = parent;
  w.kind = kind;
  w.text_valid = 1;
  w.x = p.x;
  w.y = p.y;
  w.width = p.width;
  w.height = p.height;
  // The window sits 16 pixels inside its parent on each side: a parent at x 100 and 640 wide gives
  // x 116 and width 608. A parent side under 64 pixels is copied unchanged.
  if (w.width >= 64) {
    w.x += 16;
    w.width -= 32;
  }
  if (w.height >= 64) {
    w.y += 16;
    w.height -= 32;
  }
  item(parent).disabled = 1;
  platform::WidgetDesc desc{n, static_cast<platform::WidgetKind>(kind), parent,
                            {w.x, w.y, w.x + w.width, w.y + w.height}};
  // If the toolkit fails, widget stays 0 and the item exists without a widget; its number is
  // returned all the same.
  if (platform::widgets().create_widget(desc)) w.widget = n;
  s.cur_window = n;
  // The toolkit may give the window another size than asked for, and the client size is needed to
  // place controls in it.
  read_back_window(n);
  give_focus(n);
  platform::widgets().enable_widget(parent, false);
  return n;
}

int32_t create_control(int32_t kind) {
  ItemsState& s = items_state();
  if (!valid(s.cur_window)) s.cur_window = 0;
  const int32_t win = s.cur_window;
  const int32_t n = s.items.allocate();
  s.cur_item = n;
  if (win == 0) {
    sync_main_window();
    set_item_mode(true);
  }
  WindowItem& w = item(n);
  WindowItem& owner = item(win);
  // The control goes in right after its window along next, so following prev from the window
  // visits the controls in creation order. With controls 1, 2 and 3 in window 0, prev leads 0, 1,
  // 2, 3 and back to 0. The old neighbour must be relinked before owner.next is overwritten.
  w.next = owner.next;
  w.prev = win;
  item(owner.next).prev = n;
  owner.next = n;
  w.parent = win;
  w.kind = kind;
  w.width = kKinds[kind].width;
  w.height = kKinds[kind].height;
  // Centred in the client area: a control 80 pixels wide in a client width of 640 starts at 280.
  w.x = (owner.client_width - w.width) / 2;
  w.y = (owner.client_height - w.height) / 2;
  w.tab_stop = kKinds[kind].tab_stop ? 1 : 0;
  w.text_valid = 1;
  platform::WidgetDesc desc{n, static_cast<platform::WidgetKind>(kind), win,
                            {w.x, w.y, w.x + w.width, w.y + w.height}};
  if (platform::widgets().create_widget(desc)) w.widget = n;
  apply_font(n);
  // While the window itself still has the focus, the first control that can take the Tab gets it;
  // later controls leave the focus where it is.
  if (s.focus_item == win) focus_next();
  return n;
}

// Gives -1 before start_window_items and for a kind that is neither a window nor in the control
// range, so kKinds is never indexed out of bounds.
int32_t create_item(int32_t kind) {
  if (!items_state().started) return -1;
  if (is_window(kind)) return create_window(kind);
  if (kind >= kItemButton && kind < kItemKindCount) return create_control(kind);
  return -1;
}

namespace {

// Closes the ring around n and leaves n as a ring of one. When n was the only control, its window
// is linked to itself again.
void unlink(int32_t n) {
  WindowItem& w = item(n);
  item(w.prev).next = w.next;
  item(w.next).prev = w.prev;
  w.next = w.prev = n;
}

void destroy_control(int32_t n) {
  ItemsState& s = items_state();
  WindowItem& w = item(n);
  const int32_t win = w.parent;
  if (w.widget != 0) platform::widgets().destroy_widget(n);
  w.widget = 0;
  if (s.focus_item == n) {
    // The item leaves the walk, so the focus cannot land on it again; with nothing else to
    // take it, its window has it.
    w.disabled = 1;
    // focus_next walks from n, so n must still be in the ring here; unlink comes after.
    focus_next();
    if (s.focus_item == n) give_focus(valid(win) ? win : 0);
  }
  unlink(n);
  // The main window's ring is empty once its last control has gone, and the scene takes the ground
  // back.
  if (win == 0 && item(0).next == 0) set_item_mode(false);
  s.items.release(n);
}

void destroy_window(int32_t n) {
  ItemsState& s = items_state();
  // Everything inside goes first, nested windows included through destroy_item, because controls
  // need their window's slot to unlink from. The scan covers the whole table, as child windows are
  // not in the ring.
  for (int32_t c = s.items.capacity() - 1; c > 0; c--)
    if (c != n && valid(c) && item(c).parent == n) destroy_item(c);
  WindowItem& w = item(n);
  // Read before release, which wipes the slot.
  const int32_t parent = valid(w.parent) ? w.parent : 0;
  if (w.widget != 0) platform::widgets().destroy_widget(n);
  s.items.release(n);
  s.cur_window = parent;
  item(parent).disabled = 0;
  platform::widgets().enable_widget(parent, true);
  give_focus(parent);
}

}  // namespace

// The main window cannot be destroyed. Destroying the current item leaves none current, so the
// property commands that follow do nothing until another is selected or created.
void destroy_item(int32_t n) {
  ItemsState& s = items_state();
  if (n == 0 || !valid(n)) return;
  if (n == s.cur_item) s.cur_item = -1;
  if (is_window(item(n).kind)) destroy_window(n);
  else destroy_control(n);
}

// ---- Notifications -------------------------------------------------------------------------

// The check states of a button as its widget shows them.
void read_check(int32_t n) {
  WindowItem& w = item(n);
  const int32_t state = platform::widgets().widget_check(n);
  w.checked = state == platform::kChecked ? 1 : 0;
  w.third_state = state == platform::kIndeterminate ? 1 : 0;
}

// Focus notices only move focus_item and raise no event. Edits, selections and clicks mark an
// event on the item and on its parent window, so a program can watch the window alone. Codes not
// listed change nothing.
void item_notify(int32_t n, int32_t code) {
  ItemsState& s = items_state();
  if (s.notify_guard || n == 0 || !valid(n)) return;
  WindowItem& w = item(n);
  switch (code) {
    case platform::kNotifyComboFocus:
    case platform::kNotifyListFocus:
    case platform::kNotifyButtonFocus:
    case platform::kNotifyEditFocus:
      s.focus_item = n;
      return;
    case platform::kNotifySelectionChanged:
    case platform::kNotifyComboEdited:
    case platform::kNotifyEdited:
      // The text is only marked stale; refresh_text fetches it when somebody asks, so typing costs
      // no copy per key.
      w.text_valid = 0;
      break;
    case platform::kNotifyClicked:
      break;
    default:
      return;
  }
  w.event = 1;
  if (valid(w.parent)) item(w.parent).event = 1;
  if (w.kind >= kItemIconButton && w.kind <= kItemRadioGroup) read_check(n);
  // A click on a radio button unchecks the others of its group without a word from them.
  if (is_radio(w.kind)) {
    // Walks the group in creation order. For a group made as 5, 6, 7 with a click on 7, it starts
    // at 5 and reads 5 and 6, as 7 was read above.
    for (int32_t m = radio_group_first(n);; m = item(m).prev) {
      if (m != n) read_check(m);
      if (m == radio_group_last(n)) break;
    }
  }
}

void item_message(const platform::Message& m) {
  if (m.kind == platform::MessageKind::ControlNotify) return item_notify(m.window, m.code);
  // A close request for window 0 is not handled here. The Esc key arrives by this way too, as
  // escape_key posts a Close message.
  if (m.kind == platform::MessageKind::Close && m.window != 0 && valid(m.window) && is_window(item(m.window).kind))
    destroy_item(m.window);
}

// ---- Texts ---------------------------------------------------------------------------------

void refresh_text(int32_t n) {
  WindowItem& w = item(n);
  if (w.text_valid) return;
  platform::Widgets& ws = platform::widgets();
  if (w.kind == kItemListBox || w.kind == kItemComboList) {
    // The text of a list is its selected row, and a negative row number means no selection, which
    // gives an empty text.
    const int32_t row = ws.widget_selection(n);
    w.text.assign(row >= 0 ? ws.widget_row(n, row) : std::string());
  } else {
    w.text.assign(ws.widget_text(n));
  }
  w.text_valid = 1;
}

namespace {

// Edit fields keep their caret where it was, or at the end of a shorter text.
void set_edit_text(int32_t n, const Text& t) {
  platform::Widgets& ws = platform::widgets();
  // Taken before the text is replaced, then limited to the new length: a caret at 7 goes to 3 when
  // the new text is "abc".
  int32_t caret = ws.widget_caret(n);
  if (caret > t.length()) caret = t.length();
  ws.set_widget_text(n, t.view());
  ws.set_widget_caret(n, caret);
}

// Lists show a text by selecting its row, and combos with an edit field get both the text and the
// selection. An icon label shows nothing of it; the text is just kept in the item.
void show_text(int32_t n, const Text& t) {
  platform::Widgets& ws = platform::widgets();
  switch (item(n).kind) {
    case kItemEdit:
    case kItemMemo:
      set_edit_text(n, t);
      break;
    case kItemListBox:
    case kItemComboList:
      ws.select_widget_row(n, t.view());
      break;
    case kItemComboBox:
    case kItemComboEdit:
      set_edit_text(n, t);
      ws.select_widget_row(n, t.view());
      break;
    case kItemIconLabel:
      break;
    default:
      ws.set_widget_text(n, t.view());
      break;
  }
}

}  // namespace

void set_item_text(const Text& t) {
  ItemsState& s = items_state();
  WindowItem* w = current();
  if (w == nullptr) return;
  const int32_t n = s.cur_item;
  if (n == 0) {
    // The main window's text is its caption, applied by the display update.
    if (console_state().caption.view() == t.view()) return;
    set_caption_text(t);
    compose_and_present();
    return;
  }
  // The guard keeps the change below from marking the text stale and raising an event as if the
  // user had typed.
  s.notify_guard = true;
  // The comparison must be with what the widget holds now, since the user may have edited it. An
  // equal text leaves the widget alone.
  refresh_text(n);
  if (w->text.view() != t.view()) {
    w->text = t;
    show_text(n, t);
    w->text_valid = 1;
  }
  s.notify_guard = false;
}

void item_text(Text& out) {
  WindowItem* w = current();
  if (w == nullptr) return out.clear();
  const int32_t n = items_state().cur_item;
  if (n == 0) {
    out = console_state().caption;
    return;
  }
  refresh_text(n);
  out = w->text;
}

// ---- Position and size ---------------------------------------------------------------------

namespace {

void move_item(int32_t n) {
  WindowItem& w = item(n);
  if (n == 0) {
    // The main window: its place, and its client area grown or shrunk with the outer size.
    platform::Display& d = platform::display();
    const platform::Rect r = d.window_rect(0);
    int32_t cw = 0, ch = 0;
    d.client_size(cw, ch);
    // The frame is the outer size less the client size, and it is taken off the wanted outer size:
    // 656 outside and 640 inside make 16, so a width of 800 asks for a client width of 784.
    d.set_client_size(w.width - ((r.right - r.left) - cw), w.height - ((r.bottom - r.top) - ch));
    d.move_window(0, w.x, w.y);
    sync_main_window();
    relayout_display();
    return;
  }
  platform::widgets().set_widget_rect(n, {w.x, w.y, w.x + w.width, w.y + w.height});
  if (is_window(w.kind)) read_back_window(n);
}

// Changes one field, chosen by the member pointer, and moves the item only if the value differs.
// The main window is read first, so that the fields not being set hold its real place and size.
void set_geometry(int32_t WindowItem::*field, int32_t value) {
  WindowItem* w = current();
  if (w == nullptr) return;
  if (items_state().cur_item == 0) sync_main_window();
  if (w->*field == value) return;
  w->*field = value;
  move_item(items_state().cur_item);
}

int32_t pixels(double fields) { return scaled_int(fields, kPixelsPerField); }

}  // namespace

void set_item_x(double fields) { set_geometry(&WindowItem::x, pixels(fields)); }

// Programs count y upward from the parent's bottom to the item's bottom, while the table holds the
// top edge from above. In a parent 480 pixels high, an item 24 high at 100 pixels gets its top at
// 480 - 24 - 100 = 356.
void set_item_y(double fields) {
  WindowItem* w = current();
  if (w == nullptr) return;
  if (items_state().cur_item == 0) sync_main_window();
  set_geometry(&WindowItem::y, parent_height(*w) - w->height - pixels(fields));
}

void set_item_width(double fields) { set_geometry(&WindowItem::width, pixels(fields)); }

void set_item_height(double fields) {
  WindowItem* w = current();
  if (w == nullptr) return;
  if (items_state().cur_item == 0) sync_main_window();
  const int32_t h = pixels(fields);
  if (h == w->height) return;
  // With top 356 and height 24, a new height of 40 gives top 340, and the bottom is 380 both
  // times. Both fields are set before the one move, so no half-changed rectangle is shown.
  w->y += w->height - h;  // the bottom edge stays
  w->height = h;
  move_item(items_state().cur_item);
}

double item_x_fields() {
  WindowItem* w = current();
  if (w == nullptr) return 0;
  if (items_state().cur_item == 0) sync_main_window();
  return w->x / kPixelsPerField;
}

// The reverse of set_item_y: height 480, item height 24 and top 356 give back 100 pixels, then
// turned into fields.
double item_y_fields() {
  WindowItem* w = current();
  if (w == nullptr) return 0;
  if (items_state().cur_item == 0) sync_main_window();
  return (parent_height(*w) - w->height - w->y) / kPixelsPerField;
}

// Without a current item this gives the client width of the main window, the room there is for
// controls; with item 0 current it gives the outer width instead.
double item_width_fields() {
  WindowItem* w = current();
  if (items_state().cur_item == 0 || w == nullptr) sync_main_window();
  if (w == nullptr) return valid(0) ? item(0).client_width / kPixelsPerField : 0;
  return w->width / kPixelsPerField;
}

double item_height_fields() {
  WindowItem* w = current();
  if (items_state().cur_item == 0 || w == nullptr) sync_main_window();
  if (w == nullptr) return valid(0) ? item(0).client_height / kPixelsPerField : 0;
  return w->height / kPixelsPerField;
}

// ---- The logic properties ------------------------------------------------------------------

namespace {

// Lets set_item_flag and item_flag reach any flag by one path. A new flag needs a case here and
// one in set_item_flag.
uint8_t WindowItem::*flag_field(ItemFlag flag) {
  switch (flag) {
    case ItemFlag::Visible: return &WindowItem::visible;
    case ItemFlag::Disabled: return &WindowItem::disabled;
    case ItemFlag::Checked: return &WindowItem::checked;
    case ItemFlag::ThirdState: return &WindowItem::third_state;
    case ItemFlag::FontSystem: return &WindowItem::font_system;
    case ItemFlag::FontFixed: return &WindowItem::font_fixed;
  }
  return &WindowItem::visible;
}

void toggle_visible(int32_t n) {
  ItemsState& s = items_state();
  WindowItem& w = item(n);
  w.visible = !w.visible;
  if (n == 0) return platform::display().show_main_window(w.visible != 0);
  platform::widgets().show_widget(n, w.visible != 0);
  // A control shown in a window where nothing has the focus yet takes it, as it would have
  // at its creation had it been visible then.
  if (w.visible && !is_window(w.kind) && s.focus_item == w.parent) focus_next();
  // A hidden control keeps no focus: keys would go where the user cannot see.
  if (!w.visible && s.focus_item == n) {
    // With no other item to go to, focus_next gives the focus back to n, and then the window takes
    // it.
    focus_next();
    if (s.focus_item == n) give_focus(valid(w.parent) ? w.parent : 0);
  }
}

void toggle_disabled(int32_t n) {
  ItemsState& s = items_state();
  WindowItem& w = item(n);
  if (is_window(w.kind)) return;  // windows are disabled only while a window is open over them
  w.disabled = !w.disabled;
  // Edit fields become read-only rather than disabled, and a focused one keeps the focus.
  if (is_edit(w.kind)) return platform::widgets().set_widget_read_only(n, w.disabled != 0);
  platform::widgets().enable_widget(n, w.disabled == 0);
  if (w.disabled && s.focus_item == n) {
    focus_next();
    if (s.focus_item == n) give_focus(valid(w.parent) ? w.parent : 0);
  }
}

// The third state wins over checked.
int32_t check_state(const WindowItem& w) {
  if (w.third_state) return platform::kIndeterminate;
  return w.checked ? platform::kChecked : platform::kUnchecked;
}

void toggle_checked(int32_t n) {
  WindowItem& w = item(n);
  // Checking a radio button must uncheck the rest of its group, which select_radio does.
  // Unchecking one touches only that button, so a group may end with none checked.
  if (is_radio(w.kind) && !w.checked) return select_radio(n);
  if (is_radio(w.kind) || w.kind == kItemIconButton || w.kind == kItemCheckBox || w.kind == kItemCheckBox3) {
    w.checked = !w.checked;
    w.third_state = 0;
    platform::widgets().set_widget_check(n, check_state(w));
  } else if (w.kind == kItemIconLabel) {
    w.checked = !w.checked;
    w.third_state = 0;
  }
}

// On buttons the third state replaces the check, so leaving it gives an unchecked button. An icon
// label keeps its checked flag and has no widget state to set.
void toggle_third_state(int32_t n) {
  WindowItem& w = item(n);
  if (w.kind == kItemIconButton || w.kind == kItemCheckBox3) {
    w.third_state = !w.third_state;
    w.checked = 0;
    platform::widgets().set_widget_check(n, check_state(w));
  } else if (w.kind == kItemIconLabel) {
    w.third_state = !w.third_state;
  }
}

}  // namespace

void set_item_flag(ItemFlag flag, bool toggle, bool on) {
  ItemsState& s = items_state();
  WindowItem* w = current();
  if (w == nullptr) return;
  const int32_t n = s.cur_item;
  // Setting becomes a toggle that is skipped when the flag already has the wanted value, so the
  // helpers below need only know how to flip it.
  if (!toggle && (w->*flag_field(flag) != 0) == on) return;
  s.notify_guard = true;
  switch (flag) {
    case ItemFlag::Visible: toggle_visible(n); break;
    case ItemFlag::Disabled: toggle_disabled(n); break;
    case ItemFlag::Checked: toggle_checked(n); break;
    case ItemFlag::ThirdState: toggle_third_state(n); break;
    case ItemFlag::FontSystem:
    case ItemFlag::FontFixed:
      w->*flag_field(flag) = !(w->*flag_field(flag));
      apply_font(n);
      break;
  }
  // select_radio may run under this guard; it puts back the value it found, so the guard holds
  // until here.
  s.notify_guard = false;
}

bool item_flag(ItemFlag flag) {
  WindowItem* w = current();
  return w != nullptr && w->*flag_field(flag) != 0;
}

// Reading clears the event of this item only. A click marks the control and its window, and each
// has to be asked separately.
bool take_item_event() {
  WindowItem* w = current();
  if (w == nullptr) return false;
  const bool e = w->event != 0;
  w->event = 0;
  return e;
}

// ---- Selection, focus, lists, icons --------------------------------------------------------

void select_item(double n) {
  const int32_t i = nearest_int(n);
  items_state().cur_item = valid(i) ? i : -1;
}

void delete_item(double n) { destroy_item(nearest_int(n)); }

int32_t current_item() { return items_state().cur_item; }
int32_t focused_item() { return items_state().focus_item; }

// Does nothing without a current item, even though n names the target. Windows are refused: they
// get the focus by being opened or when nothing in them can hold it.
void focus_item(double n) {
  if (current() == nullptr) return;
  const int32_t i = nearest_int(n);
  if (!valid(i) || is_window(item(i).kind)) return;
  give_focus(i);
}

void item_list_add(const Text& row) {
  WindowItem* w = current();
  if (w == nullptr || !is_list(w->kind)) return;
  platform::widgets().widget_list_add(items_state().cur_item, row.view());
}

void item_list_clear() {
  WindowItem* w = current();
  if (w == nullptr || !is_list(w->kind)) return;
  platform::widgets().widget_list_clear(items_state().cur_item);
  // The selected row is gone: the text of a list is read back the next time.
  if (w->kind == kItemListBox || w->kind == kItemComboList) w->text_valid = 0;
}

// The icon is stored for items of each kind, but only windows other than the main one, icon
// buttons and icon labels show it. Setting the same record again is skipped.
void set_item_icon(const Icon& icon) {
  WindowItem* w = current();
  if (w == nullptr || w->icon.same_record(icon)) return;
  const int32_t n = items_state().cur_item;
  w->icon = icon;
  if (n != 0 && (is_window(w->kind) || w->kind == kItemIconButton || w->kind == kItemIconLabel))
    platform::widgets().set_widget_icon(n, platform_icon(w->icon));
}

void item_icon(Icon& out) {
  WindowItem* w = current();
  if (w == nullptr) return out.make_empty();
  out = w->icon;
}

}  // namespace mokel
