// The drawing primitives: what the drawing commands do to the pixels of an 8-bit image.
//
// Every primitive works on a plain view of a bottom-up buffer of palette indexes (row 0 is the
// bottom, as in every image of the runtime), in integer pixel coordinates, x to the right and
// y upwards. Pixels outside the view are skipped, so any coordinates are safe; coordinates are
// full int32 values and the arithmetic on them is 64-bit (128-bit where two of them multiply).
// A primitive reports the rectangle it touched (the rectangle whose blocks the caller marks
// dirty), never marks anything itself: the scene is not part of this module.
//
// Width limits: a brush dot, and a line, rectangle or circle drawn with the pen, take widths
// above 20000 pixels as 20000 (a line's strip count and a circle's ring count grow with the
// width; beyond the limit every stroke covers any scene anyway).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace mokel::draw {

inline constexpr int32_t kMaxPenWidth = 20000;

// W x H bytes, rows bottom-up, `pixels` at row 0.
struct PixelView {
  uint8_t* pixels = nullptr;
  int32_t width = 0, height = 0;
  uint8_t* row(int32_t y) const { return pixels + int64_t{y} * width; }
  bool contains(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// The rectangle whose blocks a drawing touched: pixels x1 .. x2 and y1 .. y2, both ends
// included, kept inside -1 .. W and -1 .. H so that it always fits the block marking (a side
// wholly outside the view marks nothing there). `all` asks for every block.
struct Touched {
  bool any = false;
  bool all = false;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // Adds a rectangle in any order of its corners; clamped to the view's margin.
  void add(const PixelView& v, int64_t ax, int64_t ay, int64_t bx, int64_t by);
  void add(const Touched& t);
};

// The drawing state shared by the drawing commands.
struct DrawState {
  uint8_t pen_colour = 55;  // palette index of the last drawing command's colour
  int32_t pen_width = 1;    // the last pen width a command with one was given
  uint8_t fill_target = 0;  // the colour the running flood fill replaces
  // Reused by flood fills so that a fill allocates only when it needs more than the last.
  struct Span {
    int32_t left, right, y;
    int32_t cursor;  // the next column whose neighbour is looked at
    int8_t phase;    // 0: the row below, 1: the row above
  };
  std::vector<Span> fill_stack;
  void reset() { *this = DrawState{}; }
};

// ---- Brush dots ----------------------------------------------------------------------------

// The pixel pattern of a brush dot of width w (already limited to 1 .. kMaxPenWidth), as the
// columns dx_lo .. dx_hi (offsets from the dot's centre column a) that row b + dy holds.
enum class DotRule : uint8_t {
  Brush,     // odd w: 4(dx² + dy²) <= w²; even w up to 8: centred on the pixel corner;
             // even w of 10 or more: the odd rule cut to dx, dy >= 1 - w/2
  Bounding,  // a ball's disc: odd rule for odd w, the cut form for every even w
};
struct DotRows {
  int32_t dy_lo, dy_hi;  // the rows the dot spans
};
DotRows dot_rows(int32_t w, DotRule rule);
// False when row dy holds no pixel.
bool dot_span(int32_t w, DotRule rule, int32_t dy, int32_t& dx_lo, int32_t& dx_hi);

// A brush dot of pen width w at (a, b): nothing when w is 0 or less.
Touched brush_dot(const PixelView& v, int64_t a, int64_t b, int32_t w, uint8_t colour);

// ---- Strokes and shapes --------------------------------------------------------------------

// A line of pen width w from (x1, y1) to (x2, y2): parallel one-pixel strips across the line,
// then a brush dot at each end.
Touched draw_line(const PixelView& v, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w,
                  uint8_t colour);
// A rectangle outline of pen width w: bands along the four sides, a brush dot at each corner.
Touched draw_rectangle(const PixelView& v, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w,
                       uint8_t colour);
// The pixels x1 <= x < x2, y1 <= y < y2 of the ordered corners, limited to the view.
Touched fill_rectangle(const PixelView& v, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour);
// Paints the 4-connected area of the colour at (x, y). Nothing when (x, y) lies outside or
// already has the colour. Scanline fill with an explicit stack in the order of the recursive
// method: a span is painted, then filled below from its left end to its right, then above.
Touched flood_fill(const PixelView& v, DrawState& s, int32_t x, int32_t y, uint8_t colour);
// A circle outline of t pixels' thickness around (cx, cy), `radius` in fields.
Touched draw_circle(const PixelView& v, int32_t cx, int32_t cy, double radius, int32_t t, uint8_t colour);
// A filled triangle: the rows between the long edge and the two short ones.
Touched fill_triangle(const PixelView& v, const std::array<int32_t, 3>& xs, const std::array<int32_t, 3>& ys,
                      uint8_t colour);

// ---- Shading -------------------------------------------------------------------------------

// The colours a ball of colour c is shaded through: c up to the last index of its group of six
// (or up to 221 for the greys), then black (222).
std::vector<uint8_t> ball_ramp(uint8_t c);
// A disc of diameter d pixels (at most 20000) around (cx, cy), shaded along the ramp of `colour`
// by the distance from a light at the upper left, with a 2 x 2 ordered dither.
Touched draw_ball(const PixelView& v, int32_t cx, int32_t cy, int32_t d, uint8_t colour);

// Every background pixel under a non-zero pixel of `mask` (placed with its lower-left corner at
// (x, y)) becomes the entry of `darker` for it.
Touched shade_under(const PixelView& v, const uint8_t* mask, int32_t mw, int32_t mh, int32_t x, int32_t y,
                    const std::array<uint8_t, 256>& darker);

// Copies the block bx, by, bw, bh of a picture (pw x ph, bottom-up) with its lower-left corner
// to (x, y); `skip_zero` leaves the picture's 0 pixels out. The block is limited to the
// picture and the target to the view.
Touched copy_block(const PixelView& v, const uint8_t* picture, int32_t pw, int32_t ph, int32_t x, int32_t y,
                   int32_t bx, int32_t by, int32_t bw, int32_t bh, bool skip_zero);

// ---- Masks ---------------------------------------------------------------------------------

// A 1-bit image the size of a view: rows bottom-up of `stride` bytes, the leftmost pixel in the
// high bit of the first byte; a set bit is ink.
struct BitMask {
  uint8_t* bits = nullptr;
  int32_t width = 0, height = 0;
  int32_t stride = 0;  // ((width + 15) / 16) x 2 bytes
  bool bit(int32_t x, int32_t y) const { return (bits[int64_t{y} * stride + (x >> 3)] >> (7 - (x & 7))) & 1; }
};
inline int32_t mask_stride(int32_t width) { return (width + 15) / 16 * 2; }
// Sets every pixel of the view whose mask bit is ink to the colour.
void apply_mask(const PixelView& v, const BitMask& m, uint8_t colour);

}  // namespace mokel::draw
