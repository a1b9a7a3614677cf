// The message box and the input dialog of the desktop backend: modal Qt dialogs over the main
// window. While one is open Qt's own loop runs it; the tick timer goes on queueing (at most
// one timer message), so nothing is lost and nothing piles up.
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <span>

#include "platform/desktop/desktop_platform.h"
#include "text/codepage.h"

namespace mokel::platform {
namespace {

struct ButtonAnswer {
  QMessageBox::StandardButton button;
  Answer answer;
};

std::span<const ButtonAnswer> button_set(Buttons buttons) {
  using B = QMessageBox;
  static const ButtonAnswer ok[] = {{B::Ok, Answer::Ok}};
  static const ButtonAnswer ok_cancel[] = {{B::Ok, Answer::Ok}, {B::Cancel, Answer::Cancel}};
  static const ButtonAnswer yes_no[] = {{B::Yes, Answer::Yes}, {B::No, Answer::No}};
  static const ButtonAnswer yes_no_cancel[] = {{B::Yes, Answer::Yes}, {B::No, Answer::No}, {B::Cancel, Answer::Cancel}};
  static const ButtonAnswer retry_cancel[] = {{B::Retry, Answer::Retry}, {B::Cancel, Answer::Cancel}};
  static const ButtonAnswer abort_retry_ignore[] = {
      {B::Abort, Answer::Abort}, {B::Retry, Answer::Retry}, {B::Ignore, Answer::Ignore}};
  switch (buttons) {
    case Buttons::Ok: return ok;
    case Buttons::OkCancel: return ok_cancel;
    case Buttons::YesNo: return yes_no;
    case Buttons::YesNoCancel: return yes_no_cancel;
    case Buttons::RetryCancel: return retry_cancel;
    case Buttons::AbortRetryIgnore: return abort_retry_ignore;
  }
  return ok;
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
  const std::span<const ButtonAnswer> set = button_set(buttons);
  for (const ButtonAnswer& b : set) box.addButton(b.button);
  // The n-th button is the default (the first when n is out of range); Escape means Cancel
  // where there is one, and OK in a box with only OK.
  const size_t n = default_button >= 1 && static_cast<size_t>(default_button) <= set.size() ? default_button - 1 : 0;
  box.setDefaultButton(set[n].button);
  for (const ButtonAnswer& b : set)
    if (b.answer == Answer::Cancel || set.size() == 1) box.setEscapeButton(b.button);
  box.exec();
  const QMessageBox::StandardButton chosen = box.standardButton(box.clickedButton());
  for (const ButtonAnswer& b : set)
    if (b.button == chosen) return b.answer;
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
  if (dialog.exec() != QDialog::Accepted) return false;
  text = utf8_to_cp1250(dialog.textValue().toStdString());
  return true;
}

}  // namespace mokel::platform
