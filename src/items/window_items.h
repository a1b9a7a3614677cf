// Window items: the owned windows and controls a program creates, and the main window, as
// entries of one table numbered from 0.
//
// A number function creates an item in the current window and makes it the current item;
// the item commands change the current item and the queries read it back. Each item keeps
// its state here (the toolkit's widget only shows it): its text is cached and read back from
// the widget only after the user changed it, and what the user does is recorded as the item's
// event flag (and its window's), which the program polls. The dialog keyboard rules (Tab,
// arrows, Enter, Esc) are the runtime's own, so they behave the same on every toolkit.
//
// Controls of one window form a ring through `next` and `prev`: the window, then its controls
// newest first along `next`, so following `prev` from the window visits them in creation
// order. Owned windows are modal: opening one disables the window it is opened over until it
// is destroyed.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/display.h"
#include "text/text.h"
#include "values/image_value.h"

namespace mokel {

// The kinds, numbered as the program creates them (platform::WidgetKind has the same numbers).
enum ItemKind : int32_t {
  kItemWindow = 0, kItemPlainWindow, kItemButton, kItemDefaultButton, kItemIconButton, kItemCheckBox,
  kItemCheckBox3, kItemRadioButton, kItemRadioGroup, kItemEdit, kItemMemo, kItemGroupBox, kItemListBox,
  kItemComboBox, kItemComboList, kItemComboEdit, kItemLabel, kItemIconLabel,
};
inline constexpr int32_t kItemKindCount = 18;

struct WindowItem {
  int32_t widget = 0;       // the toolkit's widget (its id is the item number); 0: none
  int32_t parent = -1;      // the window holding the item (or owning a window); -1: the main window
  int32_t kind = 0;
  int32_t next = 0, prev = 0;  // the ring of one window's items, see above
  Text text;                // cached caption, content or selected row
  Icon icon;
  int32_t x = 0, y = 0;     // pixels: controls in the parent's client area (y down), windows on the screen
  int32_t width = 0, height = 0;
  int32_t client_width = 0, client_height = 0;
  uint8_t tab_stop = 0;
  uint8_t visible = 0;
  uint8_t disabled = 0;     // edit fields: read-only
  uint8_t event = 0;        // the user acted on the item (or on an item inside this window)
  uint8_t text_valid = 0;   // `text` matches the widget
  uint8_t checked = 0;
  uint8_t third_state = 0;
  uint8_t font_system = 0;
  uint8_t font_fixed = 0;
};

// The table: entries with an in-use byte each and a free list through the free ones. It grows
// by 40 entries, which join the free list in index order; freed numbers are reused, the most
// recently freed first.
class WinBuf {
 public:
  static constexpr int32_t kGrowth = 40;
  int32_t allocate();           // a zeroed entry whose ring is itself
  void release(int32_t n);      // n must be in use
  bool valid(int32_t n) const { return n >= 0 && n < capacity() && in_use_[n] != 0; }
  // The entry, or null for an invalid number.
  WindowItem* find(int32_t n) { return valid(n) ? &items_[n] : nullptr; }
  // The entry for internal code, which must only reach entries in use: otherwise an internal
  // error (BufWin) and a blank entry that absorbs the access.
  WindowItem& at(int32_t n);
  int32_t capacity() const { return static_cast<int32_t>(items_.size()); }
  int32_t count() const { return count_; }
  void clear();

 private:
  std::vector<WindowItem> items_;
  std::vector<uint8_t> in_use_;
  std::vector<int32_t> free_next_;
  int32_t free_head_ = -1;
  int32_t count_ = 0;
  WindowItem scratch_;
};

struct ItemsState {
  WinBuf items;
  int32_t cur_window = 0;   // where new controls are created
  int32_t cur_item = -1;    // the current item; -1: none
  int32_t focus_item = 0;   // has (or last had) the keyboard focus
  bool notify_guard = false;  // the runtime is changing a widget: its notifications are not the user's
  bool started = false;     // item 0 exists
  void reset();
};
ItemsState& items_state();

// ---- Life ---------------------------------------------------------------------------------

// Item 0 for the main window (after it exists): kind 0, parent -1, its rectangle and client size.
void start_window_items();
// Destroys every widget the program made (the run is over).
void end_window_items();
void reset_window_items();

// ---- Entry points -------------------------------------------------------------------------

// A window of kind 0 or 1 over the current window; returns its number.
int32_t create_window(int32_t kind);
// A control of kind 2..17 in the current window, with the kind's default size; its number.
int32_t create_control(int32_t kind);
// Either, by kind; -1 for a kind that is neither.
int32_t create_item(int32_t kind);
void destroy_item(int32_t n);

void focus_next();
void focus_previous();
void arrow_next();
void arrow_previous();
void select_radio(int32_t n);
// A notification from the item's widget (the window procedure's ControlNotify).
void item_notify(int32_t n, int32_t code);
// Reads the text back from the widget unless `text_valid`.
void refresh_text(int32_t n);
// The keyboard rules; true when the key-down was handled (then nobody else sees it). Active
// while the main window shows items or an owned window is open.
bool item_key_down(const platform::Message& m);
// Whether the window items have the keyboard (see item_key_down).
bool items_have_keyboard();
// The window procedure's part for items: control notifications and an owned window's close box.
void item_message(const platform::Message& m);

// ---- Commands on the current item (each does nothing without one) -------------------------

void select_item(double n);                   // window_item
void delete_item(double n);                   // item_delete
void set_item_text(const Text& t);
void set_item_x(double fields);
void set_item_y(double fields);
void set_item_width(double fields);
void set_item_height(double fields);
// The logic properties: set to `on`, or with toggle invert.
enum class ItemFlag : uint8_t { Visible, Disabled, Checked, ThirdState, FontSystem, FontFixed };
void set_item_flag(ItemFlag flag, bool toggle, bool on);
void focus_item(double n);                    // item_focus
void item_list_add(const Text& row);
void item_list_clear();
void set_item_icon(const Icon& icon);

// ---- Queries -------------------------------------------------------------------------------

int32_t current_item();
double item_x_fields();
double item_y_fields();
double item_width_fields();
double item_height_fields();
int32_t focused_item();
bool item_flag(ItemFlag flag);
bool take_item_event();
void item_text(Text& out);
void item_icon(Icon& out);

}  // namespace mokel
