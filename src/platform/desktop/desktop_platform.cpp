/*
 * Keeps one message queue between Qt and the running program. The main window, the widgets and the
 * timer push messages at the back of queue_; peek_message and wait_message run Qt's event loop
 * only while it is empty, then take from the front. on_timer is the heartbeat: it feeds the music
 * and the CD before it queues a tick. Input from the main window goes through queue_user and
 * delivered, so the recorder sees it both on arrival and when the program takes it. Drawing calls
 * do nothing while there is no main window.
 */
#include "platform/desktop/desktop_platform.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/civil_time.h"
#include "platform/fluidsynth/fluidsynth_renderer.h"
#include "platform/desktop/window_icon.h"
#include "text/codepage.h"

namespace mokel::platform {
namespace {

// Qt's own warnings (fonts, runtime folders, input methods) mean nothing to the person running
// a program; they are shown only when MOKEL_QT_WARNINGS is set. Errors always are.
void toolkit_message(QtMsgType type, const QMessageLogContext&, const QString& text) {
  static const bool warnings = std::getenv("MOKEL_QT_WARNINGS") != nullptr;
  if (type == QtDebugMsg || type == QtInfoMsg || (type == QtWarningMsg && !warnings)) return;
  std::fprintf(stderr, "mokel: %s\n", text.toLocal8Bit().constData());
}

// Null means that an application already exists; own_app_ then stays empty and the destructor
// leaves that application alone.
std::unique_ptr<QApplication> make_application() {
  if (QCoreApplication::instance()) return nullptr;
  qInstallMessageHandler(toolkit_message);
  // QApplication refers to argc and argv for as long as it lives, so they are static and not plain
  // locals.
  static int argc = 1;
  static char name[] = "mokel";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QApplication>(argc, argv);
}

QRect screen_geometry(bool available) {
  QScreen* s = QGuiApplication::primaryScreen();
  if (!s) return QRect(0, 0, 1024, 768);
  return available ? s->availableGeometry() : s->geometry();
}

// Right and bottom are exclusive. A QRect at 10, 20 of 100 by 50 gives {10, 20, 110, 70}, where
// QRect::right() would say 109.
Rect to_rect(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }

}  // namespace

// Members are built in the order of the header, so the application exists before the timer and the
// widgets. The sequencer only stores its clock here: clock_ms reads started_, which is initialised
// last.
DesktopPlatform::DesktopPlatform(DesktopOptions options)
    : options_(options),
      own_app_(make_application()),
      sequencer_([] { return make_fluidsynth_renderer(); }, std::make_unique<desktop::SdlWaveOutput>(),
                 [this] { return clock_ms(); }),
      cd_(options_.cd_folder) {
  locks_ = std::make_unique<desktop::LockKeys>();
  // The second callback reads window_ at each call, since the window can be destroyed and made
  // again. Widget messages go straight into the queue, past queue_user, and are not noted as
  // window input.
  widgets_ = std::make_unique<desktop::QtWidgets>([this](const Message& m) { queue_.push_back(m); },
                                                  [this]() -> QWidget* { return window_.get(); });
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] { on_timer(); });
}

// The timer stops first so that no tick runs into half-destroyed parts; the widgets go before the
// window their callback hands out.
DesktopPlatform::~DesktopPlatform() {
  timer_.stop();
  widgets_.reset();
  window_.reset();
}

Parts DesktopPlatform::parts() {
  Parts p;
  p.display = this;
  p.widgets = widgets_.get();
  p.dialogs = this;
  p.wave_output = &wave_;
  p.sequencer = &sequencer_;
  p.files = this;
  p.host = this;
  p.console = &stdio_;
  p.cd_audio = &cd_.part();
  return p;
}

int32_t DesktopPlatform::screen_width() { return screen_geometry(false).width(); }
int32_t DesktopPlatform::screen_height() { return screen_geometry(false).height(); }
LocalTime DesktopPlatform::local_time() { return local_time_from_ms(real_local_time_ms()); }

int64_t DesktopPlatform::clock_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_).count();
}

// ---- event loop -----------------------------------------------------------------------------

bool DesktopPlatform::timer_queued() const {
  return std::any_of(queue_.begin(), queue_.end(), [](const Message& m) { return m.kind == MessageKind::Timer; });
}

// A timer message waits in the queue until it is taken; meanwhile the timer adds no other.
// After max_ticks the main window is asked to close instead, as the headless backend does.
void DesktopPlatform::on_timer() {
  next_tick_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timer_.interval());
  // The music is fed at the timer's pace; its end is heard before the tick.
  if (int32_t device = sequencer_.pump(); device != 0) queue_.push_back(Message{MessageKind::MusicEnd, 0, device});
  cd_.tick(clock_ms());  // a folder drive plays on in real time
  // A negative max_ticks sets no limit. With 3, three ticks are queued and the next timeout queues
  // Close, once; later timeouts still feed the music but add no tick.
  if (options_.max_ticks >= 0 && ticks_ >= options_.max_ticks) {
    if (!close_sent_) queue_.push_back(Message{MessageKind::Close, 0});
    close_sent_ = true;
    return;
  }
  // ticks_ counts queued ticks, not timeouts: a slow program loses ticks instead of piling them
  // up.
  if (timer_queued()) return;
  ticks_++;
  Message m{MessageKind::Timer, 0};
  m.code = timer_id_;
  queue_.push_back(m);
}

void DesktopPlatform::queue_user(const Message& m) {
  queue_.push_back(m);
  if (options_.recorder) options_.recorder->queued(m);
}

void DesktopPlatform::delivered(const Message& m) {
  if (!options_.recorder) return;
  desktop::ViewSize view;
  if (window_) {
    const desktop::ClientSize c = window_->client_size();
    view = {c.w, c.h, scene_w_, scene_h_};
  }
  options_.recorder->delivered(core_ticks(), m, view);
}

bool DesktopPlatform::peek_message(Message& out) {
  if (queue_.empty()) QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (queue_.empty()) return false;
  out = queue_.front();
  queue_.pop_front();
  delivered(out);
  return true;
}

void DesktopPlatform::wait_message(Message& out) {
  while (queue_.empty()) {
    if (!timer_.isActive() && !window_) {  // nothing could ever arrive
      out = Message{MessageKind::Quit, 0};
      return;
    }
    // An event need not produce a message, so the loop checks the queue again after each wake.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  out = queue_.front();
  queue_.pop_front();
  delivered(out);
}

// Busy programs ask this every 50 loop steps: the event loop runs only once the tick is due.
bool DesktopPlatform::timer_message_queued() {
  if (timer_queued()) return true;
  if (!timer_.isActive() || std::chrono::steady_clock::now() < next_tick_) return false;
  // This may queue input as well; the answer concerns the tick alone.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return timer_queued();
}

// There is one timer: a second start replaces its id and period. A period of 0 or less becomes 1
// ms, since a QTimer of 0 fires on each pass of the event loop.
bool DesktopPlatform::start_timer(int32_t id, int32_t period_ms) {
  timer_id_ = id;
  timer_.start(std::max(period_ms, 1));
  next_tick_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timer_.interval());
  return true;
}

void DesktopPlatform::stop_timer(int32_t id) {
  // An id other than the last one started is ignored. A tick already in the queue stays there.
  if (id == timer_id_) timer_.stop();
}

// ---- main window ----------------------------------------------------------------------------

bool DesktopPlatform::create_main_window(int32_t client_w, int32_t client_h) {
  window_ = std::make_unique<desktop::MainWindow>([this](const Message& m) { queue_user(m); }, *locks_);
  window_->set_scene_size(client_w, client_h);
  scene_w_ = client_w;
  scene_h_ = client_h;
  const QRect area = screen_geometry(true);
  const desktop::ClientSize size =
      desktop::first_client_size(client_w, client_h, options_.zoom, area.width(), area.height());
  window_->set_client_size(size);
  // The work area may begin past a panel, so its origin is added: a client 480 high in an area
  // 1040 high from y 40 goes to 40 + 280 = 320.
  window_->move(area.x() + (area.width() - size.w) / 2, area.y() + (area.height() - size.h) / 2);
  if (void* icon = make_icon(desktop::window_icon_ico())) {
    window_->setWindowIcon(*static_cast<QIcon*>(icon));
    destroy_icon(icon);
  }
  return true;
}

void DesktopPlatform::destroy_main_window() { window_.reset(); }

void DesktopPlatform::show_main_window(bool visible) {
  if (!window_) return;
  if (!visible) {
    window_->hide();
    return;
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
  window_->setFocus();
}

void DesktopPlatform::set_caption(std::string_view text) {
  if (window_) window_->setWindowTitle(QString::fromStdString(cp1250_to_utf8(text)));
}

void DesktopPlatform::set_status_text(std::string_view text) {
  if (window_) window_->set_status_text(text);
}

void DesktopPlatform::client_size(int32_t& w, int32_t& h) {
  const desktop::ClientSize s = window_ ? window_->client_size() : desktop::ClientSize{};
  w = s.w;
  h = s.h;
}

void DesktopPlatform::set_client_size(int32_t w, int32_t h) {
  if (window_) window_->set_client_size({w, h});
}

Rect DesktopPlatform::window_rect(int32_t window) {
  if (window != 0) return widgets_->widget_rect(window);
  return window_ ? to_rect(window_->frameGeometry()) : Rect{};
}

void DesktopPlatform::move_window(int32_t window, int32_t left, int32_t top) {
  if (window != 0) {
    // The size is kept: a widget at {10, 10, 110, 40} moved to 200, 50 becomes {200, 50, 300, 80}.
    const Rect r = widgets_->widget_rect(window);
    return widgets_->set_widget_rect(window, {left, top, left + r.right - r.left, top + r.bottom - r.top});
  }
  if (window_) window_->move(left, top);
}

Rect DesktopPlatform::work_area() { return to_rect(screen_geometry(true)); }

void DesktopPlatform::set_cursor(Cursor cursor) {
  if (window_) window_->setCursor(cursor == Cursor::Wait ? Qt::WaitCursor : Qt::ArrowCursor);
}

void DesktopPlatform::set_palette(const uint32_t* colours, int32_t count) {
  if (window_) window_->set_palette(colours, count);
}

void DesktopPlatform::present(const FrameBand& band) {
  if (window_) window_->present(band);
}

void DesktopPlatform::fill_grey(const Rect& rect) {
  if (window_) window_->fill_grey(rect);
}

void DesktopPlatform::end_frame() {
  if (window_) window_->end_frame();
}

// The caller owns the result and gives it back through destroy_icon, which knows the real type.
// Empty, oversized or undecodable data gives null.
void* DesktopPlatform::make_icon(std::span<const uint8_t> ico) {
  QPixmap pixmap;
  if (ico.empty() || ico.size() > 0x7FFFFFFF ||
      !pixmap.loadFromData(ico.data(), static_cast<uint>(ico.size()), "ICO"))
    return nullptr;
  return new QIcon(pixmap);
}

void DesktopPlatform::destroy_icon(void* icon) { delete static_cast<QIcon*>(icon); }

// ---- the command line tool's view -----------------------------------------------------------

std::unique_ptr<Backend> make_desktop_backend(const DesktopOptions& options) {
  return std::make_unique<DesktopPlatform>(options);
}

}  // namespace mokel::platform
