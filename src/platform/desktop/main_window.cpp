#include "platform/desktop/main_window.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QWheelEvent>
#include <algorithm>
#include <cstring>
#include <string>

#include "graphics/palette.h"
#include "platform/desktop/key_map.h"
#include "text/codepage.h"

namespace mokel::platform::desktop {

// The display area: paints the backing image and nothing else. Mouse events pass through to
// the main window, whose client coordinates are the same (the area sits at its top left).
class SceneView : public QWidget {
 public:
  explicit SceneView(MainWindow* owner) : QWidget(owner), owner_(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.drawImage(e->rect(), owner_->backing_, e->rect());
  }

 private:
  MainWindow* owner_;
};

namespace {

constexpr int32_t kLeftShiftScan = 0x2A, kRightShiftScan = 0x36, kAltScan = 0x38;
constexpr int32_t kEnter = 13, kF12 = 123;
const QColor kLightGrey(192, 192, 192);  // the system's light grey brush

bool lock_key(int32_t vk) { return vk == 20 || vk == 144 || vk == 145 || vk == 45; }

// Keys for a platform that gives no native scan code: the few that have an obvious code.
KeyCode key_from_toolkit(int key) {
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return {key, 0, false};
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return {112 + (key - Qt::Key_F1), 0, false};
  switch (key) {
    case Qt::Key_Return: return {13, 0x1C, false};
    case Qt::Key_Enter: return {13, 0x1C, true};
    case Qt::Key_Escape: return {27, 0x01, false};
    case Qt::Key_Space: return {32, 0x39, false};
    case Qt::Key_Backspace: return {8, 0x0E, false};
    case Qt::Key_Tab: return {9, 0x0F, false};
    case Qt::Key_Left: return {37, 0x4B, true};
    case Qt::Key_Up: return {38, 0x48, true};
    case Qt::Key_Right: return {39, 0x4D, true};
    case Qt::Key_Down: return {40, 0x50, true};
    default: return {};
  }
}

uint32_t held_buttons(Qt::MouseButtons b) {
  return (b & Qt::LeftButton ? kFlagLeftHeld : 0) | (b & Qt::RightButton ? kFlagRightHeld : 0) |
         (b & Qt::MiddleButton ? kFlagMiddleHeld : 0);
}

int32_t button_code(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 3;
    default: return 0;
  }
}

}  // namespace

MainWindow::MainWindow(Sink sink, LockKeys& locks) : sink_(std::move(sink)), locks_(locks) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  view_ = new SceneView(this);
  bar_ = new QStatusBar(this);
  bar_text_ = new QLabel(bar_);
  bar_->addWidget(bar_text_, 1);
  bar_->setFocusPolicy(Qt::NoFocus);
  bar_->hide();
  const std::array<uint32_t, 256>& standard = colour_values();
  set_palette(standard.data(), static_cast<int32_t>(standard.size()));
  snap_timer_.setSingleShot(true);
  snap_timer_.setInterval(kSnapDelayMs);
  QObject::connect(&snap_timer_, &QTimer::timeout, [this] { snap(); });
}

MainWindow::~MainWindow() = default;

int32_t MainWindow::bar_height() const { return status_shown() ? bar_->sizeHint().height() : 0; }

bool MainWindow::status_shown() const { return !bar_->isHidden(); }

ClientSize MainWindow::client_size() const { return {width(), std::max(height() - bar_height(), 0)}; }

// Lays the display area and the status bar out at once, also while the window is hidden
// (Qt sends a hidden window its resize event only when it is shown).
static void place_children(QWidget* window, QWidget* view, QStatusBar* bar, int32_t bar_h) {
  view->setGeometry(0, 0, window->width(), std::max(window->height() - bar_h, 0));
  if (bar_h > 0) bar->setGeometry(0, window->height() - bar_h, window->width(), bar_h);
}

void MainWindow::set_client_size(ClientSize size) {
  expected_ = size;
  resize(std::max(size.w, 1), std::max(size.h, 1) + bar_height());
  place_children(this, view_, bar_, bar_height());
}

void MainWindow::set_status_text(std::string_view cp1250) {
  const ClientSize area = client_size();
  if (cp1250.empty()) {
    if (!status_shown()) return;
    bar_->hide();
  } else {
    bar_text_->setText(QString::fromStdString(cp1250_to_utf8(cp1250)));
    if (status_shown()) return;
    bar_->show();
  }
  // The display area keeps its size: the window grows or shrinks by the bar.
  expected_ = area;
  resize(area.w, area.h + bar_height());
  place_children(this, view_, bar_, bar_height());
}

void MainWindow::set_palette(const uint32_t* colours, int32_t count) {
  colours_.resize(256);
  for (int32_t i = 0; i < 256; i++) {
    const uint32_t c = i < count ? colours[i] : 0;  // 0x00BBGGRR
    colours_[i] = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  }
  if (!frame_.isNull()) frame_.setColorTable(colours_);
}

void MainWindow::set_scene_size(int32_t w, int32_t h) {
  scene_w_ = w;
  scene_h_ = h;
}

// The backing image follows the display area; a new one starts light grey until the core
// paints it after the size message.
static void fit_backing(QImage& backing, QSize size) {
  if (backing.size() == size) return;
  backing = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  backing.fill(kLightGrey);
}

void MainWindow::present(const FrameBand& band) {
  if (band.scene_w < 1 || band.scene_h < 1 || band.pixels == nullptr) return;
  if (frame_.width() != band.scene_w || frame_.height() != band.scene_h) {
    frame_ = QImage(band.scene_w, band.scene_h, QImage::Format_Indexed8);
    frame_.setColorTable(colours_);
    frame_.fill(0);
    set_scene_size(band.scene_w, band.scene_h);
  }
  // Only the part of the band inside the scene is taken.
  const int32_t x = std::clamp(band.x, 0, band.scene_w), y = std::clamp(band.y, 0, band.scene_h);
  const int32_t w = std::clamp(band.width, 0, band.scene_w - x), h = std::clamp(band.height, 0, band.scene_h - y);
  for (int32_t r = 0; r < h; r++)
    std::memcpy(frame_.scanLine(y + r) + x, band.pixels + static_cast<ptrdiff_t>(r) * band.pitch, static_cast<size_t>(w));
  fit_backing(backing_, view_->size());
  const QRect dest(band.dest.left, band.dest.top, band.dest.right - band.dest.left, band.dest.bottom - band.dest.top);
  QPainter p(&backing_);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(dest, frame_, QRect(x, y, w, h));
  pending_ += dest;
}

void MainWindow::fill_grey(const Rect& rect) {
  fit_backing(backing_, view_->size());
  const QRect r(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  QPainter p(&backing_);
  p.fillRect(r, kLightGrey);
  pending_ += r;
}

void MainWindow::end_frame() {
  view_->update(pending_);
  pending_ = QRegion();
}

void MainWindow::toggle_full_screen() { setWindowState(windowState() ^ Qt::WindowFullScreen); }

QString MainWindow::save_screenshot() {
  if (frame_.isNull()) return {};
  const QString stem = QStringLiteral("mokel-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString name = stem + QStringLiteral(".png");
  for (int n = 2; QFile::exists(name); n++) name = stem + QStringLiteral("-%1.png").arg(n);
  return frame_.save(name, "PNG") ? name : QString();
}

bool MainWindow::event(QEvent* e) {
  // Tab and Shift+Tab are keys of the program, not moves of the focus among widgets.
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      keyPressEvent(k);
      return true;
    }
  }
  if (e->type() == QEvent::ShortcutOverride) {
    e->accept();  // every key reaches the program
    return true;
  }
  return QWidget::event(e);
}

void MainWindow::keyPressEvent(QKeyEvent* e) { key(e, true); }

void MainWindow::keyReleaseEvent(QKeyEvent* e) { key(e, false); }

void MainWindow::track_modifier(int32_t scan, bool extended, bool down) {
  if (scan == kLeftShiftScan) left_shift_ = down;
  if (scan == kRightShiftScan) right_shift_ = down;
  if (scan == kAltScan && !extended) alt_ = down;
}

void MainWindow::key(QKeyEvent* e, bool down) {
  if (e->isAutoRepeat() && !down) return;  // a held key repeats its key-down only
  const uint32_t native = e->nativeScanCode();
  const bool shift = left_shift_ || right_shift_;
  KeyCode k = native != 0 ? key_for_x_keycode(native, false, shift) : key_from_toolkit(e->key());
  if (native != 0 && !k.extended && k.scan >= 0x47 && k.scan <= 0x53) k = key_for_x_keycode(native, locks_.state(144), shift);
  if (native != 0) k = with_layout_letter(k, e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z ? e->key() : 0);
  if (k.vk == 0) return;
  track_modifier(k.scan, k.extended, down);
  if (k.vk == kEnter && (down ? alt_ : swallowed_enter_)) {  // Alt+Enter belongs to the window
    if (down && !e->isAutoRepeat()) toggle_full_screen();
    swallowed_enter_ = down;
    return;
  }
  if (down && !e->isAutoRepeat()) {
    if (lock_key(k.vk)) locks_.key_pressed(k.vk);
    if (k.vk == kF12) {
      const QString shot = save_screenshot();
      if (!shot.isEmpty()) std::fprintf(stderr, "mokel: screenshot saved as %s\n", shot.toLocal8Bit().constData());
    }
  }
  Message m{down ? MessageKind::KeyDown : MessageKind::KeyUp, 0, k.vk};
  m.flags = (k.extended ? kFlagExtended : 0) | (e->isAutoRepeat() ? kFlagRepeat : 0);
  m.scan_code = k.scan;
  sink_(m);
  if (!down) return;
  for (char c : utf8_to_cp1250(e->text().toStdString())) {
    if (c == '\x7f') continue;  // Delete is a key, not a character
    sink_(Message{MessageKind::Char, 0, static_cast<uint8_t>(c)});
  }
}

void MainWindow::mouse(QMouseEvent* e, MessageKind kind) {
  const QPoint p = e->position().toPoint();
  Message m{kind, 0, kind == MessageKind::MouseMove ? 0 : button_code(e->button())};
  m.x = p.x();
  m.y = p.y();
  m.flags = held_buttons(e->buttons());
  sink_(m);
}

void MainWindow::mousePressEvent(QMouseEvent* e) { mouse(e, MessageKind::MouseDown); }
void MainWindow::mouseReleaseEvent(QMouseEvent* e) { mouse(e, MessageKind::MouseUp); }
void MainWindow::mouseDoubleClickEvent(QMouseEvent* e) { mouse(e, MessageKind::MouseDoubleClick); }
void MainWindow::mouseMoveEvent(QMouseEvent* e) { mouse(e, MessageKind::MouseMove); }

void MainWindow::wheelEvent(QWheelEvent* e) {
  Message m{MessageKind::MouseWheel, 0, e->angleDelta().y()};
  const QPoint p = e->position().toPoint();
  m.x = p.x();
  m.y = p.y();
  m.flags = held_buttons(e->buttons());
  sink_(m);
}

void MainWindow::focusInEvent(QFocusEvent*) { sink_(Message{MessageKind::Focus, 0, 1}); }

void MainWindow::focusOutEvent(QFocusEvent*) {
  left_shift_ = right_shift_ = alt_ = false;  // their releases go to another window
  sink_(Message{MessageKind::Focus, 0, 0});
}

// The program decides: the close message ends it, and shutdown closes the window.
void MainWindow::closeEvent(QCloseEvent* e) {
  e->ignore();
  sink_(Message{MessageKind::Close, 0});
}

void MainWindow::resizeEvent(QResizeEvent*) {
  place_children(this, view_, bar_, bar_height());
  view_resized(client_size());
}

void MainWindow::view_resized(ClientSize size) {
  if (size == posted_) return;  // the window changed around the display area (the status bar)
  posted_ = size;
  fit_backing(backing_, QSize(size.w, size.h));
  if (size == expected_) {
    expected_ = {-1, -1};
  } else if (!(windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)) && scene_w_ > 0) {
    snap_timer_.start();  // a drag by the user: settle on a 1/16 scale once it rests
  }
  Message m{MessageKind::Size, 0};
  m.x = size.w;
  m.y = size.h;
  sink_(m);
}

void MainWindow::snap() {
  if (windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)) return;
  const ClientSize now = client_size();
  const ClientSize wanted = snapped_client_size(now.w, now.h, scene_w_, scene_h_);
  if (wanted != now) set_client_size(wanted);
}

}  // namespace mokel::platform::desktop
