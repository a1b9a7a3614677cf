// The message box and the input dialog of the desktop backend: modal Qt dialogs over the main
// window. While one is open Qt's own loop runs it; the tick timer goes on queueing (at most
// one timer message), so nothing is lost and nothing piles up.
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <span>

#include "platform/desktop/desktop_platform.h"
#include "platform/dialog_buttons.h"
#include "text/codepage.h"

namespace mokel::platform {
namespace {

QMessageBox::StandardButton qt_button(Answer answer) {
  switch (answer) {
    case Answer::Ok: return QMessageBox::Ok;
    case Answer::Cancel: return QMessageBox::Cancel;
    case Answer::Abort: return QMessageBox::Abort;
    case Answer::Retry: return QMessageBox::Retry;
    case Answer::Ignore: return QMessageBox::Ignore;
    case Answer::Yes: return QMessageBox::Yes;
    case Answer::No: return QMessageBox::No;
    case Answer::None: break;
  }
  return QMessageBox::NoButton;
}

QMessageBox::Icon box_icon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Error: return QMessageBox::Critical;
    case BoxIcon::Warning: return QMessageBox::Warning;
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Question: return QMessageBox::Question;
    case BoxIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

QString from_cp1250(std::string_view text) { return QString::fromStdString(cp1250_to_utf8(text)); }

}  // namespace

Answer DesktopPlatform::message_box(std::string_view caption, std::string_view text, Buttons buttons,
                                    BoxIcon icon, int32_t default_button) {
  QWidget* parent = window_ && window_->isVisible() ? window_.get() : nullptr;
  QMessageBox box(box_icon(icon), from_cp1250(caption), from_cp1250(text), QMessageBox::NoButton, parent);
  const std::span<const Answer> set = box_buttons(buttons);
  for (Answer a : set) box.addButton(qt_button(a));
  // The n-th button is the default (the first when n is out of range); Escape means Cancel
  // where there is one, and OK in a box with only OK.
  box.setDefaultButton(qt_button(nth_button(buttons, default_button)));
  for (Answer a : set)
    if (a == Answer::Cancel || set.size() == 1) box.setEscapeButton(qt_button(a));
  box.exec();
  const QMessageBox::StandardButton chosen = box.standardButton(box.clickedButton());
  for (size_t i = 0; i < set.size(); i++) {
    if (qt_button(set[i]) != chosen) continue;
    if (options_.recorder) options_.recorder->pressed_button(core_ticks(), static_cast<int32_t>(i + 1));
    return set[i];
  }
  return Answer::Cancel;  // closed without a button
}

// The three lines stand one below the other above the edit field, as the runtime's own
// dialog shows them; the buttons are OK and Storno.
bool DesktopPlatform::input_dialog(const InputDialogTexts& texts, std::string& text) {
  QWidget* parent = window_ && window_->isVisible() ? window_.get() : nullptr;
  QInputDialog dialog(parent);
  dialog.setWindowTitle(from_cp1250(texts.caption));
  dialog.setLabelText(from_cp1250(texts.line1 + "\n" + texts.line2 + "\n" + texts.line3));
  dialog.setOkButtonText(QStringLiteral("OK"));
  dialog.setCancelButtonText(QStringLiteral("Storno"));
  dialog.setTextValue(from_cp1250(text));
  if (dialog.exec() != QDialog::Accepted) {
    if (options_.recorder) options_.recorder->pressed_button(core_ticks(), 2);  // Storno
    return false;
  }
  text = utf8_to_cp1250(dialog.textValue().toStdString());
  if (options_.recorder) options_.recorder->typed_answer(core_ticks(), text);
  return true;
}

}  // namespace mokel::platform
