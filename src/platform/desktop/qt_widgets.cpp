#include "platform/desktop/qt_widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "text/codepage.h"

namespace mokel::platform::desktop {
namespace {

constexpr const char* kItemProperty = "mokelItem";
constexpr int kIconSide = 32;

bool is_window(WidgetKind k) { return k == WidgetKind::Window || k == WidgetKind::PlainWindow; }
bool is_pressable(WidgetKind k) { return k >= WidgetKind::Button && k <= WidgetKind::RadioGroup; }
bool is_radio(WidgetKind k) { return k == WidgetKind::RadioButton || k == WidgetKind::RadioGroup; }
bool has_rows(WidgetKind k) { return k >= WidgetKind::ListBox && k <= WidgetKind::ComboEdit; }
bool is_combo_with_edit(WidgetKind k) { return k == WidgetKind::ComboBox || k == WidgetKind::ComboEdit; }

// The notification a widget sends when the user gives it the focus; -1: it takes none.
int32_t focus_code(WidgetKind k) {
  if (is_pressable(k)) return kNotifyButtonFocus;
  if (k == WidgetKind::Edit || k == WidgetKind::Memo) return kNotifyEditFocus;
  if (k == WidgetKind::ListBox) return kNotifyListFocus;
  if (k >= WidgetKind::ComboBox && k <= WidgetKind::ComboEdit) return kNotifyComboFocus;
  return -1;
}

QString from_cp(std::string_view s) { return QString::fromStdU16String(cp1250_to_utf16(s)); }
std::string to_cp(const QString& s) { return utf16_to_cp1250(s.toStdU16String()); }

// A memo's line breaks are CR LF in the program's text and LF in the toolkit's.
QString memo_from_cp(std::string_view s) { return from_cp(s).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }
std::string memo_to_cp(const QString& s) { return to_cp(QString(s).replace(QChar('\n'), QStringLiteral("\r\n"))); }

bool starts_with_folded(std::string_view row, std::string_view prefix) {
  if (prefix.size() > row.size()) return false;
  for (size_t i = 0; i < prefix.size(); i++)
    if (cp1250_upper(row[i]) != cp1250_upper(prefix[i])) return false;
  return true;
}

int32_t length_of(const std::string& s) { return static_cast<int32_t>(std::min<size_t>(s.size(), INT32_MAX)); }

// An owned window: its close box asks the program, which decides.
class ItemWindow : public QWidget {
 public:
  ItemWindow(QWidget* owner, bool close_box, std::function<void()> on_close)
      : QWidget(owner, close_box ? Qt::Dialog
                                 : Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
        on_close_(std::move(on_close)) {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    on_close_();
  }

 private:
  std::function<void()> on_close_;
};

// Boxes and radio buttons take a click anywhere on them, not only on the mark and its text.
class ItemCheck : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// A radio button of the runtime's groups: a click selects it and never clears it.
class ItemRadio : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

 protected:
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
  void nextCheckState() override { setChecked(true); }
};

// Unchecked, checked, indeterminate, unchecked again on each click.
class ItemCheck3 : public ItemCheck {
 public:
  using ItemCheck::ItemCheck;

 protected:
  void nextCheckState() override {
    const Qt::CheckState s = checkState();
    setCheckState(s == Qt::Unchecked ? Qt::Checked : s == Qt::Checked ? Qt::PartiallyChecked : Qt::Unchecked);
  }
};

// A push-like button whose state only the program sets.
class ItemIconButton : public QPushButton {
 public:
  explicit ItemIconButton(QWidget* parent) : QPushButton(parent) {
    setCheckable(true);
    setIconSize(QSize(kIconSide, kIconSide));
  }

 protected:
  void nextCheckState() override {}
};

// An edit field over a list that is always shown.
class SimpleCombo : public QWidget {
 public:
  explicit SimpleCombo(QWidget* parent) : QWidget(parent), edit(new QLineEdit(this)), list(new QListWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(edit);
    layout->addWidget(list, 1);
    setFocusProxy(edit);
    list->setFocusPolicy(Qt::ClickFocus);
  }
  QLineEdit* edit;
  QListWidget* list;
};

// The main window's controls: a transparent layer over its display area. Clicks on the
// ground between the controls go on to the main window.
class ItemPane : public QWidget {
 public:
  explicit ItemPane(QWidget* owner) : QWidget(owner) {
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
  }
};

QLineEdit* line_edit_of(QWidget* w) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e;
  if (auto* c = dynamic_cast<SimpleCombo*>(w)) return c->edit;
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->lineEdit();
  return nullptr;
}

QListWidget* list_of(QWidget* w) {
  if (auto* l = qobject_cast<QListWidget*>(w)) return l;
  if (auto* c = dynamic_cast<SimpleCombo*>(w)) return c->list;
  return nullptr;
}

int32_t selected_row(QListWidget* l) {
  const QList<QListWidgetItem*> sel = l->selectedItems();
  return sel.isEmpty() ? -1 : l->row(sel.first());
}

void select_row(QListWidget* l, int32_t row) {
  if (row < 0) {
    l->clearSelection();
    l->setCurrentRow(-1);
    return;
  }
  l->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

Qt::CheckState qt_state(int32_t s) {
  return s == kChecked ? Qt::Checked : s == kIndeterminate ? Qt::PartiallyChecked : Qt::Unchecked;
}

}  // namespace

// ---- Fonts ----------------------------------------------------------------------------------

// The stock fonts by their cell height in pixels: the variable and fixed ANSI fonts are the
// small 8-point faces the default sizes were laid out for, the system font is the larger bold
// face. The toolkit's general and fixed-pitch system fonts stand in for the faces.
QFont QtWidgets::font_for(WidgetFont font) {
  const bool fixed = font == WidgetFont::AnsiFixed || font == WidgetFont::SystemFixed;
  const bool system = font == WidgetFont::System || font == WidgetFont::SystemFixed;
  QFont f = QFontDatabase::systemFont(fixed ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
  if (fixed) f.setStyleHint(QFont::Monospace);
  f.setPixelSize(system ? 13 : fixed ? 12 : 11);
  f.setBold(system);
  return f;
}

// ---- Life -----------------------------------------------------------------------------------

QtWidgets::QtWidgets(Sink sink, std::function<QWidget*()> main_window)
    : sink_(std::move(sink)), main_window_(std::move(main_window)) {}

QtWidgets::~QtWidgets() {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) delete it->second.widget.data();
  delete pane_.data();
}

QtWidgets::Entry* QtWidgets::find(int32_t id) {
  auto it = entries_.find(id);
  return it == entries_.end() || it->second.widget.isNull() ? nullptr : &it->second;
}

QWidget* QtWidgets::widget(int32_t id) const {
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : it->second.widget.data();
}

// Controls of the main window go on its pane, made with the first of them; owned windows
// (over the main window or over another owned window) all belong to the main window, so that
// disabling the window they were opened over leaves them usable.
QWidget* QtWidgets::parent_for(const WidgetDesc& desc) {
  QWidget* main = main_window_ ? main_window_() : nullptr;
  if (is_window(desc.kind)) return main;
  if (desc.parent != 0) {
    Entry* p = find(desc.parent);
    return p ? p->widget.data() : nullptr;
  }
  if (main == nullptr) return nullptr;
  if (pane_.isNull() || pane_->parentWidget() != main) {
    pane_ = new ItemPane(main);
    main->installEventFilter(this);
    QStatusBar* bar = main->findChild<QStatusBar*>();
    pane_->setGeometry(0, 0, main->width(), main->height() - (bar && !bar->isHidden() ? bar->height() : 0));
    pane_->show();
  }
  return pane_;
}

QWidget* QtWidgets::make(const WidgetDesc& desc) {
  QWidget* parent = parent_for(desc);
  const int32_t id = desc.id;
  switch (desc.kind) {
    case WidgetKind::Window:
    case WidgetKind::PlainWindow: {
      const bool close_box = desc.kind == WidgetKind::Window;
      return new ItemWindow(parent, close_box, [this, id, close_box] {
        if (close_box) sink_(Message{MessageKind::Close, id});
      });
    }
    case WidgetKind::Button: return new QPushButton(parent);
    case WidgetKind::DefaultButton: {
      auto* b = new QPushButton(parent);
      b->setDefault(true);
      return b;
    }
    case WidgetKind::IconButton: return new ItemIconButton(parent);
    case WidgetKind::CheckBox: return new ItemCheck(parent);
    case WidgetKind::CheckBox3: {
      auto* b = new ItemCheck3(parent);
      b->setTristate(true);
      return b;
    }
    case WidgetKind::RadioButton:
    case WidgetKind::RadioGroup: {
      auto* b = new ItemRadio(parent);
      b->setAutoExclusive(false);  // the runtime's groups are runs in creation order
      return b;
    }
    case WidgetKind::Edit: return new QLineEdit(parent);
    case WidgetKind::Memo: {
      auto* m = new QPlainTextEdit(parent);
      m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      return m;
    }
    case WidgetKind::GroupBox: return new QGroupBox(parent);
    case WidgetKind::ListBox: {
      auto* l = new QListWidget(parent);
      l->setSelectionMode(QAbstractItemView::SingleSelection);
      l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      return l;
    }
    case WidgetKind::ComboBox: return new SimpleCombo(parent);
    case WidgetKind::ComboList:
    case WidgetKind::ComboEdit: {
      auto* c = new QComboBox(parent);
      if (desc.kind == WidgetKind::ComboEdit) {
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);  // Enter belongs to the dialog rules
        c->setCompleter(nullptr);                 // what is typed stays as typed
      }
      return c;
    }
    case WidgetKind::Label: {
      auto* l = new QLabel(parent);
      l->setTextFormat(Qt::PlainText);
      return l;
    }
    case WidgetKind::IconLabel: {
      auto* l = new QLabel(parent);
      l->setAlignment(Qt::AlignCenter);
      return l;
    }
  }
  return nullptr;
}

void QtWidgets::watch(QWidget* w, int32_t id) {
  w->setProperty(kItemProperty, id);
  w->installEventFilter(this);
}

// The user's side of each widget: the signals that only the user's actions (or a press the
// core asked for) raise, or signals held back while the core changes the widget.
void QtWidgets::wire(Entry& e) {
  QWidget* w = e.widget;
  const int32_t id = e.desc.id;
  const WidgetKind k = e.desc.kind;
  watch(w, id);
  for (QWidget* child : w->findChildren<QWidget*>()) watch(child, id);
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    QObject::connect(b, &QAbstractButton::clicked, this, [this, id, k] {
      if (is_radio(k)) radio_clicked(id);
      notify(id, kNotifyClicked);
    });
  }
  if (auto* m = qobject_cast<QPlainTextEdit*>(w))
    QObject::connect(m, &QPlainTextEdit::textChanged, this, [this, id] { notify(id, kNotifyEdited); });
  if (QLineEdit* le = line_edit_of(w)) {
    const int32_t code = is_combo_with_edit(k) ? kNotifyComboEdited : kNotifyEdited;
    QObject::connect(le, &QLineEdit::textEdited, this, [this, id, code] { notify(id, code); });
  }
  if (QListWidget* l = list_of(w)) {
    auto* combo = dynamic_cast<SimpleCombo*>(w);
    QObject::connect(l, &QListWidget::itemSelectionChanged, this, [this, id, l, combo] {
      if (quiet_ > 0) return;
      const int32_t row = selected_row(l);
      if (row < 0) return;
      if (combo) {
        ++quiet_;
        combo->edit->setText(l->item(row)->text());
        --quiet_;
      }
      notify(id, kNotifySelectionChanged);
    });
    QObject::connect(l, &QListWidget::itemDoubleClicked, this, [this, id] { notify(id, kNotifyDoubleClicked); });
  }
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    QObject::connect(c, &QComboBox::currentIndexChanged, this, [this, id](int row) {
      if (row >= 0) notify(id, kNotifySelectionChanged);
    });
  }
}

bool QtWidgets::create_widget(const WidgetDesc& desc) {
  if (desc.id <= 0 || static_cast<int32_t>(desc.kind) >= kWidgetKindCount) return false;
  destroy_widget(desc.id);
  QWidget* w = make(desc);
  if (w == nullptr) return false;
  ++quiet_;
  Entry& e = entries_[desc.id];
  e = Entry{desc, next_order_++, w, kUnchecked};
  if (!is_window(desc.kind)) w->setAttribute(Qt::WA_NoMousePropagation);
  w->hide();
  wire(e);
  place(e);
  --quiet_;
  return true;
}

void QtWidgets::destroy_widget(int32_t id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  ++quiet_;
  delete it->second.widget.data();
  --quiet_;
  entries_.erase(it);
  if (focused_ == id) focused_ = 0;
}

// ---- Texts ----------------------------------------------------------------------------------

void QtWidgets::set_widget_text(int32_t id, std::string_view text) {
  Entry* e = find(id);
  if (e == nullptr) return;
  QWidget* w = e->widget;
  ++quiet_;
  if (is_window(e->desc.kind)) w->setWindowTitle(from_cp(text));
  else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(from_cp(text));
  else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->setPlainText(memo_from_cp(text));
  else if (QLineEdit* le = line_edit_of(w)) le->setText(from_cp(text));
  else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(from_cp(text));
  else if (auto* l = qobject_cast<QLabel*>(w); l && e->desc.kind == WidgetKind::Label) l->setText(from_cp(text));
  --quiet_;
}

std::string QtWidgets::widget_text(int32_t id) {
  Entry* e = find(id);
  if (e == nullptr) return {};
  QWidget* w = e->widget;
  if (is_window(e->desc.kind)) return to_cp(w->windowTitle());
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return to_cp(b->text());
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return memo_to_cp(m->toPlainText());
  if (QLineEdit* le = line_edit_of(w)) return to_cp(le->text());
  if (auto* g = qobject_cast<QGroupBox*>(w)) return to_cp(g->title());
  if (auto* c = qobject_cast<QComboBox*>(w)) return to_cp(c->currentText());
  if (auto* l = qobject_cast<QLabel*>(w)) return to_cp(l->text());
  return {};
}

// ---- Places ---------------------------------------------------------------------------------

// A drop-down combo box's rectangle includes its list; the closed box keeps the toolkit's
// height at the top of it.
void QtWidgets::place(Entry& e) {
  QWidget* w = e.widget;
  const Rect& r = e.desc.rect;
  const int32_t width = std::max(r.right - r.left, 1), height = std::max(r.bottom - r.top, 1);
  if (is_window(e.desc.kind)) {
    // The frame is known once the window has been shown; before, Qt's guess may even be
    // smaller than the client area, which is taken as no frame.
    const QRect frame = w->frameGeometry(), inner = w->geometry();
    const int ml = std::max(inner.x() - frame.x(), 0), mt = std::max(inner.y() - frame.y(), 0);
    const int extra_w = std::max(frame.width() - inner.width(), 0), extra_h = std::max(frame.height() - inner.height(), 0);
    w->setGeometry(r.left + ml, r.top + mt, std::max(width - extra_w, 1), std::max(height - extra_h, 1));
    return;
  }
  if (qobject_cast<QComboBox*>(w)) {
    w->setGeometry(r.left, r.top, width, std::min(height, w->sizeHint().height()));
    return;
  }
  w->setGeometry(r.left, r.top, width, height);
}

void QtWidgets::set_widget_rect(int32_t id, const Rect& rect) {
  if (Entry* e = find(id)) {
    e->desc.rect = rect;
    place(*e);
  }
}

Rect QtWidgets::widget_rect(int32_t id) {
  Entry* e = find(id);
  if (e == nullptr) return {};
  if (!is_window(e->desc.kind)) return e->desc.rect;
  const QRect f = e->widget->frameGeometry().united(e->widget->geometry());
  return {f.x(), f.y(), f.x() + f.width(), f.y() + f.height()};
}

void QtWidgets::widget_client_size(int32_t id, int32_t& w, int32_t& h) {
  Entry* e = find(id);
  w = e ? e->widget->width() : 0;
  h = e ? e->widget->height() : 0;
}

// ---- States ---------------------------------------------------------------------------------

void QtWidgets::show_widget(int32_t id, bool visible) {
  Entry* e = find(id);
  if (e == nullptr) return;
  ++quiet_;
  e->widget->setVisible(visible);
  if (visible && is_window(e->desc.kind)) {
    e->widget->raise();
    e->widget->activateWindow();
  }
  --quiet_;
}

void QtWidgets::enable_widget(int32_t id, bool enabled) {
  if (id == 0) {
    parent_for(WidgetDesc{});  // the pane, so that it can stay disabled for controls to come
    if (!pane_.isNull()) pane_->setEnabled(enabled);
    return;
  }
  if (Entry* e = find(id)) e->widget->setEnabled(enabled);
}

void QtWidgets::set_widget_read_only(int32_t id, bool read_only) {
  Entry* e = find(id);
  if (e == nullptr) return;
  if (auto* m = qobject_cast<QPlainTextEdit*>(e->widget)) m->setReadOnly(read_only);
  else if (auto* le = qobject_cast<QLineEdit*>(e->widget.data())) le->setReadOnly(read_only);
}

// The keyboard goes to the widget, in a window that is brought to the front if shown.
void QtWidgets::focus_widget(int32_t id) {
  focused_ = id;
  QWidget* w = nullptr;
  if (id == 0) w = main_window_ ? main_window_() : nullptr;
  else if (Entry* e = find(id)) w = e->widget;
  if (w == nullptr) return;
  if (w->window()->isVisible()) w->window()->activateWindow();
  w->setFocus(Qt::OtherFocusReason);
}

void QtWidgets::set_widget_font(int32_t id, WidgetFont font) {
  if (Entry* e = find(id)) e->widget->setFont(font_for(font));
}

void QtWidgets::set_widget_icon(int32_t id, void* icon) {
  Entry* e = find(id);
  if (e == nullptr) return;
  const QIcon qicon = icon ? *static_cast<QIcon*>(icon) : QIcon();
  if (is_window(e->desc.kind)) e->widget->setWindowIcon(qicon);
  else if (auto* b = qobject_cast<QPushButton*>(e->widget)) b->setIcon(qicon);
  else if (auto* l = qobject_cast<QLabel*>(e->widget))
    l->setPixmap(qicon.isNull() ? QPixmap() : qicon.pixmap(kIconSide, kIconSide));
}

int32_t QtWidgets::widget_check(int32_t id) {
  Entry* e = find(id);
  if (e == nullptr) return kUnchecked;
  if (e->desc.kind == WidgetKind::IconButton) return e->check;
  if (auto* c = qobject_cast<QCheckBox*>(e->widget))
    return c->checkState() == Qt::Checked ? kChecked : c->checkState() == Qt::PartiallyChecked ? kIndeterminate : kUnchecked;
  if (auto* b = qobject_cast<QAbstractButton*>(e->widget)) return b->isChecked() ? kChecked : kUnchecked;
  return kUnchecked;
}

void QtWidgets::set_widget_check(int32_t id, int32_t state) {
  Entry* e = find(id);
  if (e == nullptr) return;
  ++quiet_;
  if (auto* c = qobject_cast<QCheckBox*>(e->widget)) {
    c->setCheckState(qt_state(e->desc.kind == WidgetKind::CheckBox3 ? state : state == kChecked ? kChecked : kUnchecked));
  } else if (auto* b = qobject_cast<QAbstractButton*>(e->widget); b && b->isCheckable()) {
    if (e->desc.kind == WidgetKind::IconButton) e->check = state;
    b->setChecked(state == kChecked);  // an indeterminate icon button is shown raised
  }
  --quiet_;
}

// A click as the Space key gives it: the state changes as for a click and the widget reports it.
void QtWidgets::press_widget(int32_t id) {
  Entry* e = find(id);
  if (e == nullptr || !is_pressable(e->desc.kind)) return;
  if (auto* b = qobject_cast<QAbstractButton*>(e->widget)) b->click();
}

// The other buttons of the clicked one's group lose their check: the run of sibling radio
// buttons in creation order that starts with a RadioGroup button.
void QtWidgets::radio_clicked(int32_t id) {
  const Entry* self = find(id);
  if (self == nullptr) return;
  std::vector<Entry*> siblings;
  for (auto& [n, e] : entries_)
    if (!e.widget.isNull() && e.desc.parent == self->desc.parent && !is_window(e.desc.kind)) siblings.push_back(&e);
  std::sort(siblings.begin(), siblings.end(), [](auto* a, auto* b) { return a->order < b->order; });
  size_t at = 0;
  while (siblings[at]->desc.id != id) at++;
  size_t first = at;
  while (siblings[first]->desc.kind == WidgetKind::RadioButton && first > 0 && is_radio(siblings[first - 1]->desc.kind))
    first--;
  size_t last = at;
  while (last + 1 < siblings.size() && siblings[last + 1]->desc.kind == WidgetKind::RadioButton) last++;
  ++quiet_;
  for (size_t i = first; i <= last; i++)
    if (i != at) static_cast<QAbstractButton*>(siblings[i]->widget.data())->setChecked(false);
  --quiet_;
}

// ---- Edit fields ----------------------------------------------------------------------------

// Caret positions count the program's characters, where a memo's line break is two.
int32_t QtWidgets::widget_caret(int32_t id) {
  Entry* e = find(id);
  if (e == nullptr) return 0;
  if (auto* m = qobject_cast<QPlainTextEdit*>(e->widget)) {
    const int pos = m->textCursor().position();
    return pos + static_cast<int32_t>(m->toPlainText().left(pos).count(QChar('\n')));
  }
  QLineEdit* le = line_edit_of(e->widget);
  return le ? le->cursorPosition() : 0;
}

void QtWidgets::set_widget_caret(int32_t id, int32_t pos) {
  Entry* e = find(id);
  if (e == nullptr) return;
  ++quiet_;
  if (auto* m = qobject_cast<QPlainTextEdit*>(e->widget)) {
    const std::string text = memo_to_cp(m->toPlainText());
    const int32_t at = std::clamp(pos, 0, length_of(text));
    int32_t breaks = 0;
    for (int32_t i = 0; i + 1 < at; i++)
      if (text[static_cast<size_t>(i)] == '\r' && text[static_cast<size_t>(i) + 1] == '\n') breaks++;
    QTextCursor c = m->textCursor();
    c.setPosition(at - breaks);
    m->setTextCursor(c);
  } else if (QLineEdit* le = line_edit_of(e->widget)) {
    le->setCursorPosition(std::clamp(pos, 0, static_cast<int32_t>(le->text().size())));
  }
  --quiet_;
}

// ---- Rows -----------------------------------------------------------------------------------

void QtWidgets::widget_list_add(int32_t id, std::string_view row) {
  Entry* e = find(id);
  if (e == nullptr || !has_rows(e->desc.kind)) return;
  ++quiet_;
  if (QListWidget* l = list_of(e->widget)) {
    l->addItem(from_cp(row));
  } else if (auto* c = qobject_cast<QComboBox*>(e->widget)) {
    // The toolkit selects the first row added; rows are only added here, not selected.
    const int before = c->currentIndex();
    const QString edit = c->isEditable() ? c->currentText() : QString();
    c->addItem(from_cp(row));
    if (before < 0) {
      c->setCurrentIndex(-1);
      if (c->isEditable()) c->setEditText(edit);
    }
  }
  --quiet_;
}

void QtWidgets::widget_list_clear(int32_t id) {
  Entry* e = find(id);
  if (e == nullptr) return;
  ++quiet_;
  if (QListWidget* l = list_of(e->widget)) {
    l->clear();
  } else if (auto* c = qobject_cast<QComboBox*>(e->widget)) {
    const QString edit = c->isEditable() ? c->currentText() : QString();
    c->clear();
    if (c->isEditable()) c->setEditText(edit);
  }
  --quiet_;
}

int32_t QtWidgets::widget_selection(int32_t id) {
  Entry* e = find(id);
  if (e == nullptr) return -1;
  if (QListWidget* l = list_of(e->widget)) return selected_row(l);
  if (auto* c = qobject_cast<QComboBox*>(e->widget)) return c->currentIndex();
  return -1;
}

std::string QtWidgets::widget_row(int32_t id, int32_t row) {
  Entry* e = find(id);
  if (e == nullptr || row < 0) return {};
  if (QListWidget* l = list_of(e->widget)) return row < l->count() ? to_cp(l->item(row)->text()) : std::string();
  if (auto* c = qobject_cast<QComboBox*>(e->widget)) return row < c->count() ? to_cp(c->itemText(row)) : std::string();
  return {};
}

int32_t QtWidgets::select_widget_row(int32_t id, std::string_view prefix) {
  Entry* e = find(id);
  if (e == nullptr || !has_rows(e->desc.kind)) return -1;
  QListWidget* l = list_of(e->widget);
  auto* c = qobject_cast<QComboBox*>(e->widget);
  const int count = l ? l->count() : c ? c->count() : 0;
  for (int i = 0; i < count; i++) {
    if (!starts_with_folded(widget_row(id, i), prefix)) continue;
    ++quiet_;
    if (l) select_row(l, i);
    else c->setCurrentIndex(i);
    if (auto* simple = dynamic_cast<SimpleCombo*>(e->widget.data())) simple->edit->setText(l->item(i)->text());
    if (QLineEdit* le = line_edit_of(e->widget)) le->setCursorPosition(static_cast<int>(le->text().size()));
    --quiet_;
    return i;
  }
  return -1;
}

// ---- The user's side ------------------------------------------------------------------------

void QtWidgets::notify(int32_t id, int32_t code) {
  if (quiet_ > 0) return;
  sink_(Message{MessageKind::ControlNotify, id, code});
}

void QtWidgets::user_focus(int32_t id) {
  const Entry* e = find(id);
  if (e == nullptr || focused_ == id) return;
  const int32_t code = focus_code(e->desc.kind);
  if (code < 0) return;
  focused_ = id;
  notify(id, code);
}

// A key on a widget: the main window turns it into the program's messages first. True when
// the key stops there: the keys of the dialog rules, and Up and Down in a list, which move
// its selection one row as the headless model does (a list without a selection starts at
// its first row).
bool QtWidgets::key_event(int32_t id, QEvent* e) {
  Entry* entry = find(id);
  if (entry == nullptr) return false;
  const WidgetKind k = entry->desc.kind;
  auto* key = static_cast<QKeyEvent*>(e);
  if (QWidget* main = main_window_ ? main_window_() : nullptr) {
    std::unique_ptr<QEvent> copy(key->clone());
    QCoreApplication::sendEvent(main, copy.get());
  }
  if (find(id) == nullptr) return true;  // the program's answer removed the widget
  if (is_window(k)) return true;
  switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return k != WidgetKind::Memo;
    case Qt::Key_Left:
    case Qt::Key_Right:
      return is_pressable(k);
    case Qt::Key_Up:
    case Qt::Key_Down:
      break;
    default:
      return false;
  }
  if (is_pressable(k)) return true;
  if (!has_rows(k)) return false;
  if (e->type() != QEvent::KeyPress) return true;
  const bool down = key->key() == Qt::Key_Down;
  const int32_t count = static_cast<int32_t>(list_of(entry->widget) ? list_of(entry->widget)->count()
                                                                     : qobject_cast<QComboBox*>(entry->widget)->count());
  if (count == 0) return true;
  const int32_t sel = widget_selection(id);
  const int32_t from = sel < 0 ? (down ? -1 : 1) : sel;
  const int32_t row = std::clamp(from + (down ? 1 : -1), 0, count - 1);
  if (row == sel) return true;
  ++quiet_;
  if (QListWidget* l = list_of(entry->widget)) {
    select_row(l, row);
    if (auto* simple = dynamic_cast<SimpleCombo*>(entry->widget.data())) simple->edit->setText(l->item(row)->text());
  } else {
    qobject_cast<QComboBox*>(entry->widget)->setCurrentIndex(row);
  }
  --quiet_;
  notify(id, kNotifySelectionChanged);
  return true;
}

bool QtWidgets::eventFilter(QObject* watched, QEvent* e) {
  if (QWidget* main = main_window_ ? main_window_() : nullptr; watched == main) {
    if (e->type() == QEvent::Resize && !pane_.isNull() && pane_->parentWidget() == main) {
      QStatusBar* bar = main->findChild<QStatusBar*>();
      pane_->setGeometry(0, 0, main->width(), main->height() - (bar && !bar->isHidden() ? bar->sizeHint().height() : 0));
    }
    return false;
  }
  const QVariant item = watched->property(kItemProperty);
  if (!item.isValid()) return false;
  const int32_t id = item.toInt();
  switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      if (key_event(id, e)) return true;
      // The widget's own handling, and no further: a key it ignores would otherwise go on to
      // its parents and reach the main window a second time.
      static_cast<QObject*>(watched)->event(e);
      e->accept();
      return true;
    case QEvent::FocusIn:
      // Only the user's click moves the focus unasked; Tab and the rest are the runtime's.
      if (static_cast<QFocusEvent*>(e)->reason() == Qt::MouseFocusReason) user_focus(id);
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
      const Entry* entry = find(id);
      if (entry == nullptr || (entry->desc.kind != WidgetKind::Label && entry->desc.kind != WidgetKind::IconLabel))
        return false;
      auto* m = static_cast<QMouseEvent*>(e);
      if (e->type() == QEvent::MouseButtonRelease && m->button() == Qt::LeftButton &&
          entry->widget->rect().contains(m->position().toPoint()))
        notify(id, kNotifyClicked);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace mokel::platform::desktop
