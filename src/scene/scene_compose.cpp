// Composing a frame: the four passes over the dirty blocks and the redraw queue, and the
// drawing of icons and sprites into the frame buffer.
//
// Bottom to top a frame shows: the background picture, sprites of negative level, the map
// icons (their pixel 0 shows what lies below), sprites of level 0 and above. Among queued
// sprites lower levels are drawn first; of equal levels the one queued later is drawn first,
// so the one queued earlier ends on top. A sprite is redrawn whole even when only one of its
// blocks was dirty.
#include <algorithm>
#include <cstring>

#include "scene/scene.h"
#include "scene/scene_internal.h"
#include "values/sprite_slot.h"
#include "values/value_store.h"

namespace mokel {
namespace {

constexpr int32_t B = kSceneBlock;

bool dirty_at(const SceneState& s, int32_t bx, int32_t by) {
  return s.dirty[bx + int64_t{by} * s.blocks_w] != 0;
}

// Calls f(bx, by) for every dirty block, from the top row down and in each row from the right
// column to the left.
template <class F>
void each_dirty_block(const SceneState& s, F f) {
  for (int32_t by = s.blocks_h - 1; by >= 0; by--)
    for (int32_t bx = s.blocks_w - 1; bx >= 0; bx--)
      if (dirty_at(s, bx, by)) f(bx, by);
}

// The icon of a cell with its class known (which unpacks it).
Icon classified_icon(int32_t bx, int32_t by) {
  Icon icon = map_buf().get(0).cell(bx, by).icon;
  icon.classify();
  return icon;
}

// Copies n pixels, or only those that are not 0 when `keyed`.
void copy_row(uint8_t* dst, const uint8_t* src, int32_t n, bool keyed) {
  if (!keyed) {
    std::memcpy(dst, src, static_cast<size_t>(n));
    return;
  }
  for (int32_t i = 0; i < n; i++)
    if (src[i] != 0) dst[i] = src[i];
}

// The rectangle a sprite covers for the dirty blocks: the size of its picture entry 0.
bool sprite_meets_block(const Sprite& sp, int32_t bx, int32_t by) {
  const Picture& p = sp.def.picture_at(0);
  const int64_t x = sp.x_pixel, y = sp.y_pixel;
  return x < int64_t{B} * (bx + 1) && x + p.width() > int64_t{B} * bx &&
         y < int64_t{B} * (by + 1) && y + p.height() > int64_t{B} * by;
}

// Background pass for one block: the background under icons that let it show, and every
// visible sprite that touches the block into the redraw queue.
void background_block(SceneState& s, int32_t bx, int32_t by) {
  if (classified_icon(bx, by).state() != PixelState::Opaque) {
    for (int32_t r = 0; r < B; r++) {
      const int32_t y = B * by + r;
      std::memcpy(s.frame_row(y) + B * bx, s.background_row(y) + B * bx, B);
    }
  }
  s.update.extend(B * bx, s.height - B * (by + 1), B * (bx + 1), s.height - B * by);
  const IntBuf& visible = sprite_lists().visible;
  for (int32_t i = visible.count() - 1; i >= 0; i--) {
    const int32_t a = visible.get(i);
    const Sprite* sp = sprite_buf().find(a);
    if (sp != nullptr && sprite_meets_block(*sp, bx, by)) sprites::queue_redraw(a);
  }
}

// Icon pass for one block: the flag cleared and the cell icon drawn by its class.
void icon_block(SceneState& s, int32_t bx, int32_t by) {
  s.dirty[bx + int64_t{by} * s.blocks_w] = 0;
  Icon icon = classified_icon(bx, by);
  const PixelState cls = icon.state();
  if (cls == PixelState::Transparent) return;
  const uint8_t* px = icon.pixels();
  for (int32_t r = 0; r < B; r++)
    copy_row(s.frame_row(B * by + r) + B * bx, px + r * B, B, cls != PixelState::Opaque);
}

// A pair of sprite area bounds limited to 0 .. limit and put in order.
void clamp_pair(int32_t& lo, int32_t& hi, int32_t limit) {
  lo = std::clamp(lo, 0, limit);
  hi = std::clamp(hi, 0, limit);
  if (lo > hi) std::swap(lo, hi);
}

void draw_sprite(SceneState& s, Sprite& sp) {
  if (!sp.visible) return;
  int32_t ax1 = s.area.ax1, ax2 = s.area.ax2, ay1 = s.area.ay1, ay2 = s.area.ay2;
  clamp_pair(ax1, ax2, s.width);
  clamp_pair(ay1, ay2, s.height);
  if (ax1 == ax2 || ay1 == ay2) return;
  // A sprite with no step to wait for shows a requested phase as soon as it is drawn.
  if (sp.countdown <= 0 && !sp.moving && !sp.resting && sp.next_phase >= 0 &&
      sp.next_phase < sp.def.phases()) {
    sp.phase = sp.next_phase;
    sp.next_phase = -1;
  }
  Picture pic = sp.def.picture(sp.phase, sp.direction);
  const int32_t w = pic.width(), h = pic.height();
  const int64_t x = sp.x_pixel, y = sp.y_pixel;
  const int64_t left = std::max<int64_t>(x, ax1), right = std::min<int64_t>(x + w, ax2);
  const int64_t bottom = std::max<int64_t>(y, ay1), top = std::min<int64_t>(y + h, ay2);
  if (left >= right || bottom >= top) return;
  const PixelState cls = pic.classify();
  if (cls != PixelState::Transparent) {
    const uint8_t* px = pic.pixels();
    for (int64_t row = bottom; row < top; row++) {
      const uint8_t* src = px + (row - y) * w + (left - x);
      copy_row(s.frame_row(static_cast<int32_t>(row)) + left, src, static_cast<int32_t>(right - left),
               cls != PixelState::Opaque);
    }
  }
  s.update.extend(static_cast<int32_t>(left), s.height - static_cast<int32_t>(top), static_cast<int32_t>(right),
                  s.height - static_cast<int32_t>(bottom));
}

// Draws the queued sprites below the icons (negative levels) or above them, lowest level
// first, each leaving the queue's flag clear.
void draw_queued(SceneState& s, bool below_icons) {
  const SpriteLists& lists = sprite_lists();
  for (int32_t i = lists.queue.count() - 1; i >= 0; i--) {
    if ((lists.queue_levels.get(i) < 0) != below_icons) continue;
    Sprite* sp = sprite_buf().find(lists.queue.get(i));
    if (sp == nullptr) continue;
    sp->queued = 0;
    draw_sprite(s, *sp);
  }
}

void empty_queue() {
  SpriteLists& lists = sprite_lists();
  lists.queue.remove_last(lists.queue.count());
  lists.queue_levels.remove_last(lists.queue_levels.count());
}

// The value layer reports a sprite's pixel rectangle, both corners included.
void mark_sprite_rect(int32_t left, int32_t bottom, int32_t right, int32_t top) {
  if (scene().dirty != nullptr) mark_rect(left, bottom, right, top);
}

}  // namespace

void compose_frame() {
  SceneState& s = scene();
  each_dirty_block(s, [&](int32_t bx, int32_t by) { background_block(s, bx, by); });
  draw_queued(s, true);
  each_dirty_block(s, [&](int32_t bx, int32_t by) { icon_block(s, bx, by); });
  draw_queued(s, false);
  empty_queue();
}

void install_scene_value_hooks(bool on) {
  set_sprite_scene_hooks(SpriteSceneHooks{on ? mark_sprite_rect : nullptr});
}

}  // namespace mokel
