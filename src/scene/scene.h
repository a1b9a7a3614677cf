// The scene: what the main window shows. The scene map's icons lie over a background picture
// that programs draw into, with the visible sprites above (or, for negative levels, below) the
// icons. It is composed in software into an 8-bit frame buffer of palette indexes and handed
// to the platform only for presentation.
//
// Composition is incremental. The scene is cut into 32 x 32 blocks, one per map cell; whatever
// changes marks blocks dirty, and a frame redraws only the dirty blocks and the sprites that
// touch them, then presents only the rectangle that changed, widened to 16-pixel steps so that
// scaled edges fall on whole screen pixels (the scale is a multiple of 1/16).
//
// All buffers are W x H bytes, rows bottom-up (row 0 is the bottom of the scene, as in every
// image of the runtime). The update rectangle counts rows from the top, as the screen does.
//
// Checks, reported as "Scene": 10 a layout with an empty MapBuf (the empty map's 1 x 1 cells
// are laid out instead).
#pragma once

#include <cstdint>

#include "platform/rect.h"

namespace mokel {

inline constexpr int32_t kSceneBlock = 32;             // block side in pixels, one map cell
inline constexpr uint8_t kSceneBackgroundIndex = 222;  // the colour a new background starts as
inline constexpr int32_t kSceneAreaUnlimited = 32000000;

// The part of the frame buffer changed since the last presentation: columns x1 .. x2 - 1 and
// rows t1 .. t2 - 1 counted from the top. Empty when x1 >= x2 or t1 >= t2.
struct UpdateRect {
  int32_t x1 = 0, x2 = 0, t1 = 0, t2 = 0;
  bool empty() const { return x1 >= x2 || t1 >= t2; }
  // Empty, in the form that any extension replaces.
  void reset(int32_t w, int32_t h) { x1 = w, t1 = h, x2 = 0, t2 = 0; }
  void extend(int32_t left, int32_t top, int32_t right, int32_t bottom);
};

// Sprites are drawn only inside this rectangle of scene pixels (x from the left, y from the
// bottom); the sprite area command sets it.
struct SpriteArea {
  int32_t ax1 = 0, ay1 = 0, ax2 = kSceneAreaUnlimited, ay2 = kSceneAreaUnlimited;
};

// Where the scene sits in the main window's display area (cw x ch): scaled by `scale` (a
// multiple of 1/16, at least 1/16) to dw x dh with its top-left corner at (off_x, off_y).
struct DisplayMapping {
  int32_t cw = 0, ch = 0;
  double scale = 1.0;
  int32_t dw = 0, dh = 0;
  int32_t off_x = 0, off_y = 0;
};

struct SceneState {
  int32_t blocks_w = 0, blocks_h = 0;  // the scene map's size in cells
  int32_t width = 0, height = 0;       // W = 32 blocks_w and H = 32 blocks_h
  int64_t capacity = 0;                // pixels each buffer holds (they grow, never shrink)
  uint8_t* background = nullptr;       // what the program draws on
  uint8_t* frame = nullptr;            // the composed scene
  uint8_t* scratch = nullptr;          // working space of the text drawing command
  uint8_t* dirty = nullptr;            // one flag per block, bx + by * blocks_w
  UpdateRect update;
  SpriteArea area;
  DisplayMapping display;
  bool item_mode = false;  // the main window shows window items instead of the scene

  uint8_t* background_row(int32_t y) { return background + int64_t{y} * width; }
  uint8_t* frame_row(int32_t y) { return frame + int64_t{y} * width; }
};

SceneState& scene();
// Frees the buffers and puts the scene back to its state before the first layout.
void reset_scene();

// What the scene asks of the rest of the runtime; a null member does nothing.
struct SceneHooks {
  void (*frame_done)();  // a frame was composed: the tick's frame countdown starts again at 4
};
void set_scene_hooks(const SceneHooks& hooks);

// After the scene map (MapBuf entry 0) is set: the geometry from its size, the buffers grown
// when they are too small, the background refilled with 222 when W or H changed, the display
// offsets back to 0 and every block dirty.
void layout_scene();
void mark_all();
void mark_block(int32_t bx, int32_t by);  // ignored outside the grid
// The blocks from x1 div 32 to x2 div 32 and y1 div 32 to y2 div 32, both ends included,
// clipped to the grid; pixels from the left and the bottom.
void mark_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// One frame: the dirty blocks and the sprites that touch them composed in four passes
// (background, sprites below the icons, icons, sprites above them), the window texts brought
// up to date, and the update rectangle presented. In console mode only the frame countdown
// starts again; a main window not yet shown is shown instead (its paint presents the scene).
void compose_and_present();
// On a size change of the main window: the scale and offsets for its display area, then a
// repaint.
void relayout_display();
// On a paint request: the parts of the display area around the scene filled with light grey
// (all of it in item mode), then the whole scene presented again.
void repaint();
// After an assignment to the scene map: the new map made private, the scene laid out again,
// the main window resized around its centre when the scene's size changed, and everything
// drawn again.
void scene_map_replaced();

// The update rectangle widened to 16-pixel steps and its place on the screen, as presented.
struct PresentedBand {
  int32_t x1 = 0, x2 = 0, t1 = 0, t2 = 0;       // scene columns and rows from the top
  int32_t left = 0, top = 0, width = 0, height = 0;  // in the display area
};
PresentedBand widened_band(const UpdateRect& u, int32_t w, int32_t h, const DisplayMapping& m);

// The rectangles of the display area a repaint fills with grey (at most 4, the empty ones
// left out); returns how many.
int32_t grey_margins(const DisplayMapping& m, bool item_mode, platform::Rect out[4]);

}  // namespace mokel
