// Window items: the controls and owned windows a program creates. Ids are positive; 0 is the
// main window. The item model lives in the core; a backend mirrors it in its toolkit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rect.h"

namespace mokel::platform {

// Widget classes a program can create.
enum class WidgetClass : uint8_t { Window, Dialog, Button, CheckBox, RadioButton, GroupBox, Edit,
                                   Memo, ListBox, ComboBox, ComboEdit, Label, Table };

struct WidgetDesc {
  WidgetClass cls = WidgetClass::Button;
  int32_t parent = 0;      // 0: the main window; another owned window's id
  Rect rect;               // in the parent's client pixels
  std::string text;        // code page 1250
  uint32_t style = 0;      // class-specific style bits
  bool visible = true;
};

class Widgets {
 public:
  virtual ~Widgets() = default;
  virtual int32_t create_widget(const WidgetDesc& desc) = 0;  // 0: not created
  virtual void destroy_widget(int32_t id) = 0;
  virtual void set_widget_text(int32_t id, std::string_view text) = 0;
  virtual std::string widget_text(int32_t id) = 0;
  virtual void set_widget_rect(int32_t id, const Rect& rect) = 0;
  virtual void show_widget(int32_t id, bool visible) = 0;
  virtual void enable_widget(int32_t id, bool enabled) = 0;
  virtual void focus_widget(int32_t id) = 0;
  virtual int32_t widget_state(int32_t id) = 0;             // check state, selected row ...
  virtual void set_widget_state(int32_t id, int32_t state) = 0;
  virtual void widget_list_add(int32_t id, std::string_view row) = 0;
  virtual void widget_list_clear(int32_t id) = 0;
};

Widgets& widgets();

}  // namespace mokel::platform
