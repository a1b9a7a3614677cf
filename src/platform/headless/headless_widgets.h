// The headless widget model: what a real toolkit would show for the window items (texts,
// rectangles, states, list rows, the focus), kept in memory, and the user's side of it.
//
// The core's calls change the model and report nothing, as a toolkit does when the program
// itself changes a widget. The user's side comes from the input script: its widget actions
// (click, type, select, check) and the keys and characters that reach the focused widget
// change the model the way a user's hand would and queue the toolkit's ControlNotify
// messages. A widget the user cannot reach (hidden, disabled, or in a window that is hidden
// or disabled) ignores the user.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/headless/input_script.h"
#include "platform/widgets.h"

namespace mokel::platform {

struct HeadlessWidget {
  WidgetDesc desc;
  int64_t order = 0;  // creation order among all widgets
  std::string text;
  bool visible = false, enabled = true, read_only = false;
  int32_t check = kUnchecked;
  int32_t caret = 0;
  WidgetFont font = WidgetFont::AnsiVariable;
  void* icon = nullptr;
  std::vector<std::string> rows;
  int32_t selection = -1;
};

class HeadlessWidgets : public Widgets {
 public:
  bool create_widget(const WidgetDesc& desc) override;
  void destroy_widget(int32_t id) override;
  void set_widget_text(int32_t id, std::string_view text) override;
  std::string widget_text(int32_t id) override;
  void set_widget_rect(int32_t id, const Rect& rect) override;
  Rect widget_rect(int32_t id) override;
  void widget_client_size(int32_t id, int32_t& w, int32_t& h) override;
  void show_widget(int32_t id, bool visible) override;
  void enable_widget(int32_t id, bool enabled) override;
  void set_widget_read_only(int32_t id, bool read_only) override;
  void focus_widget(int32_t id) override { focused_ = id; }
  void set_widget_font(int32_t id, WidgetFont font) override;
  void set_widget_icon(int32_t id, void* icon) override;
  int32_t widget_check(int32_t id) override;
  void set_widget_check(int32_t id, int32_t state) override;
  void press_widget(int32_t id) override;
  int32_t widget_caret(int32_t id) override;
  void set_widget_caret(int32_t id, int32_t pos) override;
  void widget_list_add(int32_t id, std::string_view row) override;
  void widget_list_clear(int32_t id) override;
  int32_t widget_selection(int32_t id) override;
  std::string widget_row(int32_t id, int32_t row) override;
  int32_t select_widget_row(int32_t id, std::string_view prefix) override;

  // The user's side. Each queues the notifications the toolkit would send.
  void user_action(const WidgetAction& a);
  // A key or character message on its way to the program also reaches the focused widget:
  // characters edit an edit field, Space presses a button, Up and Down move a list's selection.
  void user_input(const Message& m);
  // Queues the script's due events in order; a widget action waits until the messages before
  // it (and what they caused) have been taken.
  void feed_script(InputScript& script, int64_t ticks_run, std::deque<Message>& queue);

  // Where the notifications go; the backend points it at its message queue.
  void set_notify_queue(std::deque<Message>* queue) { notify_ = queue; }

  // Test access.
  const HeadlessWidget* find_widget(int32_t id) const;
  int32_t focused_widget() const { return focused_; }
  bool main_window_enabled() const { return main_enabled_; }

 private:
  HeadlessWidget* find(int32_t id);
  bool reachable(const HeadlessWidget& w) const;
  void notify(int32_t id, int32_t code);
  void user_focus(HeadlessWidget& w);
  void click(HeadlessWidget& w);
  void uncheck_radio_group(const HeadlessWidget& w);
  void edit_char(HeadlessWidget& w, int32_t c);
  void edited(const HeadlessWidget& w);
  void move_selection(HeadlessWidget& w, int32_t row);

  std::map<int32_t, HeadlessWidget> widgets_;
  int64_t next_order_ = 0;
  int32_t focused_ = 0;
  bool main_enabled_ = true;
  std::deque<Message> own_queue_;
  std::deque<Message>* notify_ = &own_queue_;
};

}  // namespace mokel::platform
