// The scene's geometry and buffers, the dirty blocks, the display mapping and presentation.
// The four composition passes are in scene_compose.cpp.
#include "scene/scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/runtime_error.h"
#include "memory/memory.h"
#include "platform/display.h"
#include "scene/scene_internal.h"
#include "text/number_text.h"
#include "ui/console.h"
#include "values/value_store.h"

namespace mokel {
namespace {

enum : int { kEmptyMapBuf = 10 };

SceneHooks g_hooks{nullptr};

void free_buffers(SceneState& s) {
  release(s.background);
  release(s.frame);
  release(s.scratch);
  release(s.dirty);
  s.background = s.frame = s.scratch = s.dirty = nullptr;
  s.capacity = 0;
}

// All four buffers together, only when the scene needs more pixels than they hold. A scene too
// large to allocate ends the run as out of memory (the memory manager's rule).
void ensure_buffers(SceneState& s, int64_t pixels) {
  if (pixels <= s.capacity) return;
  free_buffers(s);
  s.background = static_cast<uint8_t*>(allocate(pixels));
  s.frame = static_cast<uint8_t*>(allocate(pixels));
  s.scratch = static_cast<uint8_t*>(allocate(pixels));
  s.dirty = static_cast<uint8_t*>(allocate(pixels / (kSceneBlock * kSceneBlock)));
  std::memset(s.frame, 0, static_cast<size_t>(pixels));
  std::memset(s.scratch, 0, static_cast<size_t>(pixels));
  s.capacity = pixels;
}

// The scene's size on the screen for a display area, in 1/16 steps, never below 1/16.
double display_scale(int32_t cw, int32_t ch, int32_t w, int32_t h) {
  double scale = std::min((cw + 4.0) / w, (ch + 4.0) / h);
  scale = std::floor(scale * 16.0) / 16.0;
  return scale < 1.0 / 16.0 ? 1.0 / 16.0 : scale;
}

int32_t scaled(int32_t v, double scale) { return nearest_int(v * scale); }

int32_t round_down_16(int32_t v) { return v & ~15; }

// The band of the frame buffer to the platform: its top row first, each next row one row
// further down the scene (so one row lower in the bottom-up buffer: a negative pitch).
void present_band(SceneState& s, const PresentedBand& b) {
  platform::FrameBand band;
  band.pixels = s.frame_row(s.height - 1 - b.t1) + b.x1;
  band.pitch = -s.width;
  band.width = b.x2 - b.x1;
  band.height = b.t2 - b.t1;
  band.x = b.x1;
  band.y = b.t1;
  band.scene_w = s.width;
  band.scene_h = s.height;
  band.dest = {b.left, b.top, b.left + b.width, b.top + b.height};
  platform::Display& d = platform::display();
  d.present(band);
  d.end_frame();
}

// The caption and status texts the commands changed since the last frame, shown now.
void apply_pending_texts() {
  const ConsoleState& c = console_state();
  if (c.caption_pending || c.status_pending) apply_window_texts();
}

void frame_done() {
  if (g_hooks.frame_done) g_hooks.frame_done();
}

}  // namespace

void UpdateRect::extend(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  x1 = std::min(x1, left);
  t1 = std::min(t1, top);
  x2 = std::max(x2, right);
  t2 = std::max(t2, bottom);
}

SceneState& scene() {
  static SceneState s;
  return s;
}

void reset_scene() {
  SceneState& s = scene();
  free_buffers(s);
  s = SceneState{};
  g_hooks = SceneHooks{nullptr};
  install_scene_value_hooks(false);
  set_console_hooks(ConsoleHooks{nullptr, nullptr});
}

void set_scene_hooks(const SceneHooks& hooks) { g_hooks = hooks; }

void layout_scene() {
  SceneState& s = scene();
  if (map_buf().count() == 0) internal_error("Scene", kEmptyMapBuf);
  const Map& map = map_buf().get(0);
  const int64_t w = int64_t{kSceneBlock} * map.width(), h = int64_t{kSceneBlock} * map.height();
  ensure_buffers(s, w * h);  // ends the run before w or h could pass the int32 range
  const bool resized = w != s.width || h != s.height;
  s.blocks_w = map.width();
  s.blocks_h = map.height();
  s.width = static_cast<int32_t>(w);
  s.height = static_cast<int32_t>(h);
  if (resized) std::memset(s.background, kSceneBackgroundIndex, static_cast<size_t>(w * h));
  if (resized) s.update.reset(s.width, s.height);
  s.display.off_x = s.display.off_y = 0;
  mark_all();
}

void mark_all() {
  SceneState& s = scene();
  if (s.dirty) std::memset(s.dirty, 1, static_cast<size_t>(int64_t{s.blocks_w} * s.blocks_h));
}

void mark_block(int32_t bx, int32_t by) {
  SceneState& s = scene();
  if (bx < 0 || by < 0 || bx >= s.blocks_w || by >= s.blocks_h) return;
  s.dirty[bx + int64_t{by} * s.blocks_w] = 1;
}

void mark_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  SceneState& s = scene();
  // Arithmetic shifts divide rounding down, so a rectangle wholly left of or below the scene
  // marks nothing.
  const int32_t bx1 = std::max(x1 >> 5, 0), bx2 = std::min(x2 >> 5, s.blocks_w - 1);
  const int32_t by1 = std::max(y1 >> 5, 0), by2 = std::min(y2 >> 5, s.blocks_h - 1);
  for (int32_t by = by1; by <= by2; by++)
    for (int32_t bx = bx1; bx <= bx2; bx++) s.dirty[bx + int64_t{by} * s.blocks_w] = 1;
}

PresentedBand widened_band(const UpdateRect& u, int32_t w, int32_t h, const DisplayMapping& m) {
  PresentedBand b;
  b.x1 = round_down_16(std::max(u.x1, 0));
  b.t1 = round_down_16(std::max(u.t1, 0));
  b.x2 = std::min(round_down_16(std::min(u.x2, w) + 16), w);
  b.t2 = std::min(round_down_16(std::min(u.t2, h) + 16), h);
  const int32_t sx1 = scaled(b.x1, m.scale), st1 = scaled(b.t1, m.scale);
  b.left = sx1 + m.off_x;
  b.top = st1 + m.off_y;
  b.width = scaled(b.x2, m.scale) - sx1;
  b.height = scaled(b.t2, m.scale) - st1;
  return b;
}

void compose_and_present() {
  SceneState& s = scene();
  ConsoleState& c = console_state();
  if (c.console_mode || s.frame == nullptr) return frame_done();
  if (!c.main_shown) {
    // The paint request that follows the showing presents the scene.
    c.main_shown = true;
    relayout_display();
    platform::display().show_main_window(true);
    return;
  }
  if (!s.item_mode) compose_frame();
  apply_pending_texts();
  if (!s.item_mode && !s.update.empty()) {
    present_band(s, widened_band(s.update, s.width, s.height, s.display));
    s.update.reset(s.width, s.height);
  }
  frame_done();
}

void relayout_display() {
  SceneState& s = scene();
  if (s.width == 0) return;  // no scene laid out yet
  DisplayMapping& m = s.display;
  platform::display().client_size(m.cw, m.ch);
  m.scale = display_scale(m.cw, m.ch, s.width, s.height);
  m.dw = scaled(s.width, m.scale);
  m.dh = scaled(s.height, m.scale);
  m.off_x = (m.cw - m.dw) / 2;
  m.off_y = (m.ch - m.dh) / 2;
  repaint();
}

int32_t grey_margins(const DisplayMapping& m, bool item_mode, platform::Rect out[4]) {
  if (item_mode) {
    out[0] = {0, 0, m.cw, m.ch};
    return 1;
  }
  // The bands below and right of the scene start on its last row and column; the scene is
  // presented over them right after.
  const platform::Rect bands[4] = {
      {0, 0, m.cw, m.off_y},                  // above
      {0, m.off_y + m.dh - 1, m.cw, m.ch},    // below
      {0, 0, m.off_x, m.ch},                  // left
      {m.off_x + m.dw - 1, 0, m.cw, m.ch},    // right
  };
  int32_t n = 0;
  for (const platform::Rect& r : bands)
    if (r.left < r.right && r.top < r.bottom) out[n++] = r;
  return n;
}

void repaint() {
  SceneState& s = scene();
  if (!console_state().main_shown || s.frame == nullptr) return;
  platform::Rect margins[4];
  const int32_t n = grey_margins(s.display, s.item_mode, margins);
  for (int32_t i = 0; i < n; i++) platform::display().fill_grey(margins[i]);
  s.update = UpdateRect{0, s.width, 0, s.height};
  compose_and_present();
}

void scene_map_replaced() {
  SceneState& s = scene();
  if (Map* map = map_buf().find(0)) map->make_unique();
  const int32_t old_w = s.width, old_h = s.height;
  layout_scene();
  if (s.width != old_w || s.height != old_h) resize_main_window();
  s.update = UpdateRect{0, s.width, 0, s.height};
  mark_all();
  relayout_display();
}

// The main window keeps its scale and its centre: the display area becomes the new scene
// size times the scale.
void resize_main_window() {
  const SceneState& s = scene();
  platform::Display& d = platform::display();
  if (!d.main_window_exists()) return;
  const platform::Rect old = d.window_rect(0);
  d.set_client_size(scaled(s.width, s.display.scale), scaled(s.height, s.display.scale));
  const platform::Rect now = d.window_rect(0);
  const int32_t cx = (old.left + old.right) / 2, cy = (old.top + old.bottom) / 2;
  d.move_window(0, cx - (now.right - now.left) / 2, cy - (now.bottom - now.top) / 2);
}

}  // namespace mokel
