// Window items: the owned windows and controls a program creates, as a toolkit shows them.
//
// The item model (numbers, rings, the current item, focus rules, cached texts, events) lives
// in the core (src/items); a backend only shows what the core asks for and reports what the
// user does. A widget's id is the item number the program sees (1 and up; 0 is the main
// window, which is not a widget). User actions come back as messages: ControlNotify with
// window = the widget's id and code = one of the notifications below, and Close with window
// = the id of an owned window whose close box was used. Widgets are created hidden; texts
// are code page 1250.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rect.h"

namespace mokel::platform {

// What a widget is. The numbers are the item kinds the program creates.
enum class WidgetKind : uint8_t {
  Window = 0,        // owned window with a caption and a close box
  PlainWindow = 1,   // owned window with a caption, no close box
  Button = 2,        // push button
  DefaultButton = 3, // push button drawn as the window's default
  IconButton = 4,    // push-like button showing an icon; checked or indeterminate as the core sets it
  CheckBox = 5,      // toggles on each click
  CheckBox3 = 6,     // unchecked -> checked -> indeterminate -> unchecked on each click
  RadioButton = 7,   // continues the radio group of the buttons before it
  RadioGroup = 8,    // starts a radio group
  Edit = 9,          // one-line edit field
  Memo = 10,         // multi-line edit field with a vertical scroll bar
  GroupBox = 11,     // frame with a caption
  ListBox = 12,
  ComboBox = 13,     // edit field over a list that is always shown
  ComboList = 14,    // drop-down list without an edit field
  ComboEdit = 15,    // drop-down list with an edit field
  Label = 16,
  IconLabel = 17,    // an icon picture
};
inline constexpr int32_t kWidgetKindCount = 18;

// Notification codes of ControlNotify messages.
inline constexpr int32_t kNotifyClicked = 0;           // a button, box or label was clicked
inline constexpr int32_t kNotifySelectionChanged = 1;  // the user selected another row
inline constexpr int32_t kNotifyDoubleClicked = 2;     // a row was double-clicked
inline constexpr int32_t kNotifyComboFocus = 3;        // a combo box got the focus
inline constexpr int32_t kNotifyListFocus = 4;         // a list box got the focus
inline constexpr int32_t kNotifyComboEdited = 5;       // the user changed a combo box's edit field
inline constexpr int32_t kNotifyButtonFocus = 6;       // a button got the focus
inline constexpr int32_t kNotifyEditFocus = 0x100;     // an edit field got the focus
inline constexpr int32_t kNotifyEdited = 0x300;        // the user changed an edit field's text

// Check states.
inline constexpr int32_t kUnchecked = 0, kChecked = 1, kIndeterminate = 2;

// The four stock fonts a widget's text may use.
enum class WidgetFont : uint8_t { AnsiVariable, AnsiFixed, System, SystemFixed };

struct WidgetDesc {
  int32_t id = 0;                  // the item number, 1 and up
  WidgetKind kind = WidgetKind::Button;
  int32_t parent = 0;              // the window holding a control, or owning a window; 0: the main window
  Rect rect;                       // controls: the parent's client pixels; windows: screen pixels, outer
};

class Widgets {
 public:
  virtual ~Widgets() = default;
  // False when the toolkit made no widget; the item exists all the same.
  virtual bool create_widget(const WidgetDesc& desc) = 0;
  virtual void destroy_widget(int32_t id) = 0;

  // The widget's text: a window's caption, a button's or label's caption, an edit field's
  // content (for combo boxes with an edit field, the edit part).
  virtual void set_widget_text(int32_t id, std::string_view text) = 0;
  virtual std::string widget_text(int32_t id) = 0;
  // Moves and sizes; for windows the outer rectangle in screen pixels.
  virtual void set_widget_rect(int32_t id, const Rect& rect) = 0;
  // The rectangle as shown (a toolkit may adjust what was asked) and a window's client size.
  virtual Rect widget_rect(int32_t id) = 0;
  virtual void widget_client_size(int32_t id, int32_t& w, int32_t& h) = 0;
  virtual void show_widget(int32_t id, bool visible) = 0;
  virtual void enable_widget(int32_t id, bool enabled) = 0;
  virtual void set_widget_read_only(int32_t id, bool read_only) = 0;  // edit fields
  // Gives the keyboard focus to a widget, or with 0 to the main window. Sends no notification.
  virtual void focus_widget(int32_t id) = 0;
  virtual void set_widget_font(int32_t id, WidgetFont font) = 0;
  // A window's big and small icon, an icon button's or icon label's picture; null: none.
  virtual void set_widget_icon(int32_t id, void* icon) = 0;

  // Check and radio buttons, icon buttons: kUnchecked, kChecked or kIndeterminate.
  virtual int32_t widget_check(int32_t id) = 0;
  virtual void set_widget_check(int32_t id, int32_t state) = 0;
  // The Space key pressed and released on the widget: a button reports kNotifyClicked, a
  // check box or radio button changes its state first, as a click would.
  virtual void press_widget(int32_t id) = 0;

  // Edit fields: the caret (start of the selection) as a character index.
  virtual int32_t widget_caret(int32_t id) = 0;
  virtual void set_widget_caret(int32_t id, int32_t pos) = 0;

  // List and combo boxes: rows in the order added, one selected or none (-1).
  virtual void widget_list_add(int32_t id, std::string_view row) = 0;
  virtual void widget_list_clear(int32_t id) = 0;
  virtual int32_t widget_selection(int32_t id) = 0;
  virtual std::string widget_row(int32_t id, int32_t row) = 0;  // empty outside the rows
  // Selects the first row that begins with `prefix` (ignoring case), and for combo boxes with
  // an edit field copies it there. Returns the row, or -1 (selection unchanged) without one.
  virtual int32_t select_widget_row(int32_t id, std::string_view prefix) = 0;
};

Widgets& widgets();

}  // namespace mokel::platform
