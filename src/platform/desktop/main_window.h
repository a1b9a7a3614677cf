// The main window: the scene's display area above an optional status bar.
//
// Frames arrive as bands of 8-bit palette indexes. Each band is kept unscaled in an Indexed8
// image whose colour table is the palette (the scene as the program composed it, which the
// screenshot saves) and drawn scaled, without smoothing, into the display area's backing
// image at the place the core computed; the frame is shown at end_frame(). Painting only
// copies the backing image, so an uncovered window needs nothing from the program.
//
// The window's events become the runtime's messages: keys as virtual-key codes from the
// key's position (key_map.h) with left and right modifiers told apart here, characters in
// code page 1250, the mouse in client pixels, focus, size and close.
#pragma once

#include <QImage>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string_view>

#include "platform/desktop/lock_keys.h"
#include "platform/desktop/window_sizing.h"
#include "platform/display.h"

class QLabel;
class QStatusBar;

namespace mokel::platform::desktop {

class SceneView;

class MainWindow : public QWidget {
 public:
  using Sink = std::function<void(const Message&)>;
  MainWindow(Sink sink, LockKeys& locks);
  ~MainWindow() override;

  // The display area: the client area above the status bar.
  ClientSize client_size() const;
  void set_client_size(ClientSize size);  // the window grows or shrinks around it
  void set_status_text(std::string_view cp1250);
  bool status_shown() const;
  void set_palette(const uint32_t* colours, int32_t count);
  void set_scene_size(int32_t w, int32_t h);  // what a drag keeps the proportions of

  void present(const FrameBand& band);
  void fill_grey(const Rect& rect);
  void end_frame();

  // The scene as last presented, unscaled.
  const QImage& scene_image() const { return frame_; }
  // Alt+Enter: full screen and back; the scene keeps its 1/16 scale steps.
  void toggle_full_screen();
  // F12: the scene saved as a PNG file in the current folder; the name, or empty on failure.
  QString save_screenshot();
  // How long a drag must rest before the window snaps to a 1/16 scale.
  static constexpr int kSnapDelayMs = 200;

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  friend class SceneView;
  void key(QKeyEvent* e, bool down);
  void track_modifier(int32_t scan, bool extended, bool down);
  void mouse(QMouseEvent* e, MessageKind kind);
  void view_resized(ClientSize size);
  void snap();
  int32_t bar_height() const;

  Sink sink_;
  LockKeys& locks_;
  SceneView* view_ = nullptr;
  QStatusBar* bar_ = nullptr;
  QLabel* bar_text_ = nullptr;
  QImage frame_;    // the scene, unscaled, Indexed8 through the palette
  QImage backing_;  // the display area as shown
  QRegion pending_; // drawn into backing_ since the last end_frame
  QList<QRgb> colours_;
  int32_t scene_w_ = 0, scene_h_ = 0;
  ClientSize expected_{-1, -1};  // a size this program asked for: no snapping to it
  ClientSize posted_{-1, -1};    // the display area the last size message gave
  QTimer snap_timer_;
  bool left_shift_ = false, right_shift_ = false, alt_ = false;
  bool swallowed_enter_ = false;  // the Enter of Alt+Enter: its release is not passed on either
};

}  // namespace mokel::platform::desktop
