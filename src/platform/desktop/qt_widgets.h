// The window items on Qt widgets: owned windows as dialogs over the main window, controls as
// Qt's buttons, boxes, edit fields, lists, frames and labels.
//
// The core's calls change a widget and report nothing (as the headless model does): every
// change made here runs with the widgets' own signals held back. What the user does comes
// back as the messages the headless model queues: focus, click, selection, edit and double
// click notifications, and Close for an owned window's close box.
//
// Keys typed into a control first go to the main window, which turns them into the
// program's key and character messages, as for keys typed into the main window itself. The
// keys the runtime's dialog rules own (Tab, Enter, Esc, and the arrows on buttons) stop
// there; every other key then reaches the control as well.
//
// Controls of the main window live on a pane over its display area, so that disabling the
// main window while an owned window is open disables them and not the owned windows.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/widgets.h"

namespace mokel::platform::desktop {

class QtWidgets : public QObject, public Widgets {
 public:
  using Sink = std::function<void(const Message&)>;
  // `main_window` gives the main window when it exists (null before and after).
  QtWidgets(Sink sink, std::function<QWidget*()> main_window);
  ~QtWidgets() override;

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
  void focus_widget(int32_t id) override;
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

  // The toolkit's font for each stock font.
  static QFont font_for(WidgetFont font);

  // Test access: the widget of an item (null without one), the pane of the main window's
  // controls, and the item the keyboard is with (0: the main window).
  QWidget* widget(int32_t id) const;
  QWidget* pane() const { return pane_; }
  int32_t focused_widget() const { return focused_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  struct Entry {
    WidgetDesc desc;
    int64_t order = 0;
    QPointer<QWidget> widget;
    int32_t check = 0;  // icon buttons: the state the core set
  };
  Entry* find(int32_t id);
  QWidget* parent_for(const WidgetDesc& desc);
  QWidget* make(const WidgetDesc& desc);
  void wire(Entry& e);
  void watch(QWidget* w, int32_t id);
  void notify(int32_t id, int32_t code);
  void user_focus(int32_t id);
  void radio_clicked(int32_t id);
  bool key_event(int32_t id, QEvent* e);
  void place(Entry& e);

  Sink sink_;
  std::function<QWidget*()> main_window_;
  QPointer<QWidget> pane_;
  std::map<int32_t, Entry> entries_;
  int64_t next_order_ = 0;
  int32_t focused_ = 0;
  int quiet_ = 0;  // the core is changing a widget: its signals are not the user's
};

}  // namespace mokel::platform::desktop
