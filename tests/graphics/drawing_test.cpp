// The drawing primitives' pixel rules, checked on small buffers.
#include "graphics/drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "graphics/palette.h"

namespace mokel::draw {
namespace {

constexpr uint8_t kInk = 9;

struct Canvas {
  int32_t w, h;
  std::vector<uint8_t> px;
  Canvas(int32_t w_, int32_t h_, uint8_t fill = 0) : w(w_), h(h_), px(size_t(w_) * h_, fill) {}
  PixelView view() { return {px.data(), w, h}; }
  uint8_t at(int32_t x, int32_t y) const { return px[size_t(y) * w + x]; }
  void set(int32_t x, int32_t y, uint8_t c) { px[size_t(y) * w + x] = c; }
  int count(uint8_t c) const {
    int n = 0;
    for (uint8_t p : px) n += p == c;
    return n;
  }
  // Rows top first, '#' for ink and '.' for anything else, from (x0, y0) spanning n x n.
  std::string art(int32_t x0, int32_t y0, int32_t n) const {
    std::string s;
    for (int32_t y = y0 + n - 1; y >= y0; y--) {
      for (int32_t x = x0; x < x0 + n; x++) s += at(x, y) == kInk ? '#' : '.';
      s += '\n';
    }
    return s;
  }
};

// ---- Brush dots ----------------------------------------------------------------------------

TEST(BrushDot, SmallWidthsFollowTheirPatterns) {
  struct Case {
    int32_t w;
    const char* art;  // 7 x 7 around the centre pixel (10, 10) at column 3, row 3 from the top
  };
  const Case cases[] = {
      {1, ".......\n.......\n.......\n...#...\n.......\n.......\n.......\n"},
      // Width 2 is centred on the corner up and to the right of the pixel.
      {2, ".......\n.......\n...##..\n...##..\n.......\n.......\n.......\n"},
      {3, ".......\n.......\n..###..\n..###..\n..###..\n.......\n.......\n"},
      {4, ".......\n...##..\n..####.\n..####.\n...##..\n.......\n.......\n"},
      {5, ".......\n..###..\n.#####.\n.#####.\n.#####.\n..###..\n.......\n"},
  };
  for (const Case& c : cases) {
    Canvas cv(24, 24);
    const Touched t = brush_dot(cv.view(), 10, 10, c.w, kInk);
    EXPECT_EQ(cv.art(7, 7, 7), c.art) << "width " << c.w;
    EXPECT_TRUE(t.any);
  }
}

TEST(BrushDot, WideEvenDotsAreCutToTheirWidth) {
  for (int32_t w : {10, 12, 40}) {
    Canvas cv(120, 120);
    brush_dot(cv.view(), 60, 60, w, kInk);
    int32_t lo = 1000, hi = -1, rows_lo = 1000, rows_hi = -1;
    for (int32_t y = 0; y < 120; y++)
      for (int32_t x = 0; x < 120; x++)
        if (cv.at(x, y) == kInk) lo = std::min(lo, x), hi = std::max(hi, x), rows_lo = std::min(rows_lo, y), rows_hi = std::max(rows_hi, y);
    EXPECT_EQ(lo, 60 - w / 2 + 1) << w;
    EXPECT_EQ(hi, 60 + w / 2) << w;
    EXPECT_EQ(rows_lo, 60 - w / 2 + 1) << w;
    EXPECT_EQ(rows_hi, 60 + w / 2) << w;
    EXPECT_EQ(cv.at(60 - w / 2 + 1, 60 - w / 2 + 1), 0) << "the corner is outside the circle";
  }
}

TEST(BrushDot, NothingForWidthZeroAndClippedAtTheEdges) {
  Canvas cv(16, 16);
  EXPECT_FALSE(brush_dot(cv.view(), 5, 5, 0, kInk).any);
  EXPECT_FALSE(brush_dot(cv.view(), 5, 5, -3, kInk).any);
  EXPECT_EQ(cv.count(kInk), 0);
  // A dot over the lower-left corner draws only its part inside and reports only that.
  const Touched t = brush_dot(cv.view(), 0, 0, 5, kInk);
  EXPECT_EQ(cv.count(kInk), 8);  // the quarter of a 5 x 5 dot without its corners
  EXPECT_EQ(t.x1, 0);
  EXPECT_EQ(t.y1, 0);
  EXPECT_EQ(t.x2, 2);
  EXPECT_EQ(t.y2, 2);
  // Far outside, and wider than the limit: nothing to draw and no time spent.
  EXPECT_FALSE(brush_dot(cv.view(), INT32_MIN, INT32_MAX, INT32_MAX, kInk).any);
  // Wider than the limit over the view: the whole view.
  brush_dot(cv.view(), 8, 8, INT32_MAX, kInk);
  EXPECT_EQ(cv.count(kInk), 256);
}

// ---- Rectangles and fills ------------------------------------------------------------------

TEST(FillRectangle, UpperEdgesAreExcluded) {
  Canvas cv(64, 64);
  const Touched t = fill_rectangle(cv.view(), 32, 32, 0, 0, kInk);  // corners in any order
  EXPECT_EQ(cv.count(kInk), 32 * 32);
  EXPECT_EQ(cv.at(31, 31), kInk);
  EXPECT_EQ(cv.at(32, 0), 0);
  EXPECT_EQ(cv.at(0, 32), 0);
  EXPECT_EQ(t.x2, 31);
  EXPECT_EQ(t.y2, 31);
}

TEST(FillRectangle, LimitedToTheViewAndEmptyWhenFlat) {
  Canvas cv(16, 16);
  EXPECT_FALSE(fill_rectangle(cv.view(), 4, 2, 4, 9, kInk).any);
  EXPECT_FALSE(fill_rectangle(cv.view(), 20, 20, 40, 40, kInk).any);
  EXPECT_EQ(cv.count(kInk), 0);
  fill_rectangle(cv.view(), INT32_MIN, -5, INT32_MAX, 3, kInk);
  EXPECT_EQ(cv.count(kInk), 16 * 3);
}

TEST(DrawRectangle, OutlineOfPenWidth) {
  Canvas cv(12, 12);
  draw_rectangle(cv.view(), 8, 2, 2, 7, 1, kInk);
  EXPECT_EQ(cv.art(0, 0, 12),
            "............\n"
            "............\n"
            "............\n"
            "............\n"
            "..#######...\n"
            "..#.....#...\n"
            "..#.....#...\n"
            "..#.....#...\n"
            "..#.....#...\n"
            "..#######...\n"
            "............\n"
            "............\n");
  Canvas thick(12, 12);
  // Width 2: the band takes the row (column) of the side and the one above (right of) it.
  draw_rectangle(thick.view(), 2, 2, 8, 7, 2, kInk);
  EXPECT_EQ(thick.at(2, 3), kInk);
  EXPECT_EQ(thick.at(5, 1), 0);
  EXPECT_EQ(thick.at(5, 3), kInk);
  EXPECT_EQ(thick.at(9, 5), kInk);
  EXPECT_EQ(thick.at(1, 5), 0);
}

TEST(FloodFill, FillsTheFourConnectedArea) {
  Canvas cv(8, 6, 1);
  // A wall of colour 2 with a notch at (4, 3) that leads nowhere: (5, 3) is wall too.
  for (int y = 0; y < 6; y++) cv.set(4, y, 2);
  cv.set(4, 3, 1);
  cv.set(5, 3, 2);
  DrawState s;
  const Touched t = flood_fill(cv.view(), s, 0, 0, kInk);
  EXPECT_EQ(s.fill_target, 1);
  int inked = 0;
  for (int y = 0; y < 6; y++)
    for (int x = 0; x < 8; x++) {
      const bool left = x < 4 || (x == 4 && y == 3);
      EXPECT_EQ(cv.at(x, y) == kInk, left) << x << "," << y;
      inked += cv.at(x, y) == kInk;
    }
  EXPECT_EQ(inked, 25);
  EXPECT_EQ(t.x1, 0);
  EXPECT_EQ(t.x2, 4);
  EXPECT_EQ(t.y2, 5);
}

TEST(FloodFill, AnAreaThatHasThePenColourIsLeftAlone) {
  Canvas cv(8, 8, kInk);
  cv.set(3, 3, 4);
  DrawState s;
  s.fill_target = 77;
  EXPECT_FALSE(flood_fill(cv.view(), s, 0, 0, kInk).any);
  EXPECT_EQ(s.fill_target, 77);
  EXPECT_EQ(cv.count(kInk), 63);
  EXPECT_FALSE(flood_fill(cv.view(), s, -1, 0, 5).any) << "outside the view";
  EXPECT_FALSE(flood_fill(cv.view(), s, 0, 8, 5).any);
}

TEST(FloodFill, ADeepSerpentineNeedsNoRecursion) {
  // A one-pixel corridor winding up and down through a wide area: the recursive method would
  // nest once per turn. 501 columns of corridor, each 1000 rows high.
  const int32_t w = 1001, h = 1002;
  Canvas cv(w, h, 1);
  for (int32_t x = 1; x < w; x += 2)
    for (int32_t y = 0; y < h; y++)
      if (!((x / 2) % 2 == 0 ? y == h - 1 : y == 0)) cv.set(x, y, 2);
  DrawState s;
  flood_fill(cv.view(), s, 0, 0, kInk);
  EXPECT_EQ(cv.count(1), 0);
  EXPECT_EQ(cv.at(w - 1, h / 2), kInk);
}

// ---- Lines ---------------------------------------------------------------------------------

TEST(DrawLine, ThinLinesAndTheirEnds) {
  Canvas cv(12, 12);
  draw_line(cv.view(), 10, 5, 2, 5, 1, kInk);
  for (int x = 0; x < 12; x++) EXPECT_EQ(cv.at(x, 5) == kInk, x >= 2 && x <= 10) << x;
  EXPECT_EQ(cv.count(kInk), 9);

  Canvas diag(12, 12);
  draw_line(diag.view(), 1, 1, 9, 9, 1, kInk);
  for (int i = 1; i <= 9; i++) EXPECT_EQ(diag.at(i, i), kInk) << i;
  EXPECT_EQ(diag.count(kInk), 9);

  Canvas steep(12, 12);
  draw_line(steep.view(), 2, 0, 4, 10, 1, kInk);
  for (int y = 0; y <= 10; y++) {
    int row = 0;
    for (int x = 0; x < 12; x++) row += steep.at(x, y) == kInk;
    EXPECT_EQ(row, 1) << "one pixel in row " << y;
  }
  EXPECT_EQ(steep.at(3, 5), kInk);  // half way, rounded half up
}

TEST(DrawLine, ThickLinesCoverTheirBand) {
  Canvas cv(16, 16);
  const Touched t = draw_line(cv.view(), 3, 7, 12, 7, 3, kInk);
  for (int x = 3; x <= 12; x++)
    for (int y = 6; y <= 8; y++) EXPECT_EQ(cv.at(x, y), kInk) << x << "," << y;
  EXPECT_EQ(cv.at(7, 5), 0);
  EXPECT_EQ(cv.at(7, 9), 0);
  EXPECT_EQ(cv.at(2, 7), kInk) << "the end dot";
  EXPECT_EQ(t.x1, 3 - 2);
  EXPECT_EQ(t.y2, 7 + 2);

  // A thick diagonal leaves no hole along its middle.
  Canvas d(40, 40);
  draw_line(d.view(), 5, 5, 34, 30, 4, kInk);
  for (int x = 6; x < 34; x++) {
    const int y = 5 + (x - 5) * 25 / 29;
    EXPECT_EQ(d.at(x, y), kInk) << x;
    EXPECT_EQ(d.at(x, y + 1), kInk) << x;
  }
}

TEST(DrawLine, ExtremeCoordinatesAndWidths) {
  Canvas cv(32, 32);
  // The whole int32 diagonal: only its part in the view is visited.
  draw_line(cv.view(), INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 1, kInk);
  for (int i = 0; i < 32; i++) EXPECT_EQ(cv.at(i, i), kInk) << i;
  EXPECT_EQ(cv.count(kInk), 32);
  // Wider than the limit: the view filled, in bounded time.
  Canvas wide(32, 32);
  draw_line(wide.view(), -5000, 16, 5000, 20, INT32_MAX, kInk);
  EXPECT_EQ(wide.count(kInk), 32 * 32);
  EXPECT_FALSE(draw_line(wide.view(), 0, 0, 9, 9, 0, 3).any);
}

// ---- Circles and triangles -----------------------------------------------------------------

TEST(DrawCircle, ThinRingIsSymmetricAtItsRadius) {
  Canvas cv(40, 40);
  draw_circle(cv.view(), 20, 20, 0.25, 1, kInk);  // D = 16: one ring of radius 7.7
  int n = 0;
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 40; x++) {
      if (cv.at(x, y) != kInk) continue;
      n++;
      const double r = std::hypot(x - 20, y - 20);
      EXPECT_GE(r, 7.2) << x << "," << y;
      EXPECT_LE(r, 8.3) << x << "," << y;
      EXPECT_EQ(cv.at(40 - x, y), kInk);
      EXPECT_EQ(cv.at(20 + (y - 20), 20 + (x - 20)), kInk);
    }
  EXPECT_GT(n, 40);
  EXPECT_EQ(cv.at(28, 20), kInk);
  EXPECT_EQ(cv.at(20, 12), kInk);
}

TEST(DrawCircle, ThickRingsFillTheBandAndOddInputsAreSafe) {
  Canvas cv(64, 64);
  draw_circle(cv.view(), 32, 32, 0.5, 6, kInk);  // D = 32, rings from 13.2 out to 18.8
  for (int x = 32 + 14; x <= 32 + 18; x++) EXPECT_EQ(cv.at(x, 32), kInk) << x;
  EXPECT_EQ(cv.at(32 + 11, 32), 0);
  EXPECT_EQ(cv.at(32 + 20, 32), 0);
  Canvas other(16, 16);
  draw_circle(other.view(), 8, 8, 0.5, 0, kInk);  // no thickness
  draw_circle(other.view(), 8, 8, std::nan(""), 3, kInk);
  draw_circle(other.view(), 8, 8, 1e300, 3, kInk);
  draw_circle(other.view(), INT32_MIN, 8, 1e9, INT32_MAX, kInk);
  EXPECT_EQ(other.count(kInk), 0);
  // A huge circle whose edge passes through the view still draws that part.
  draw_circle(other.view(), 8, -1000000, 1000000 / 32.0, 1, kInk);
  EXPECT_GT(other.count(kInk), 0);
}

TEST(FillTriangle, RowsBetweenTheEdges) {
  Canvas cv(12, 12);
  fill_triangle(cv.view(), {0, 8, 0}, {0, 0, 8}, kInk);
  for (int y = 0; y < 12; y++)
    for (int x = 0; x < 12; x++) EXPECT_EQ(cv.at(x, y) == kInk, y <= 8 && x <= 8 - y) << x << "," << y;

  Canvas flat(12, 12);
  fill_triangle(flat.view(), {5, -3, 9}, {4, 4, 4}, kInk);
  for (int x = 0; x < 12; x++) EXPECT_EQ(flat.at(x, 4) == kInk, x <= 9) << x;
  EXPECT_EQ(flat.count(kInk), 10);

  Canvas far(12, 12);
  fill_triangle(far.view(), {INT32_MIN, INT32_MAX, 0}, {INT32_MIN, INT32_MIN, INT32_MAX}, kInk);
  EXPECT_GT(far.count(kInk), 0);
}

// ---- Shading -------------------------------------------------------------------------------

TEST(DrawBall, RampsFollowTheColourGroups) {
  EXPECT_EQ(ball_ramp(7), (std::vector<uint8_t>{7, 8, 9, 10, 11, 12, 222}));
  EXPECT_EQ(ball_ramp(12), (std::vector<uint8_t>{12, 222}));
  EXPECT_EQ(ball_ramp(205), (std::vector<uint8_t>{205, 206, 207, 208, 209, 210, 222}));
  EXPECT_EQ(ball_ramp(219), (std::vector<uint8_t>{219, 220, 221, 222}));
  EXPECT_EQ(ball_ramp(222), (std::vector<uint8_t>{222}));
}

TEST(DrawBall, ShadesThroughTheRampFromTheLight) {
  Canvas cv(80, 80);
  const Touched t = draw_ball(cv.view(), 40, 40, 64, 7);
  std::set<uint8_t> used;
  for (uint8_t p : cv.px)
    if (p != 0) used.insert(p);
  EXPECT_EQ(used, (std::set<uint8_t>{7, 8, 9, 10, 11, 12, 222}));
  EXPECT_EQ(cv.at(40 - 16, 40 + 16), 7) << "the light centre";
  EXPECT_EQ(cv.at(40 + 31, 40 - 2), 222) << "the far side";
  // The disc is the cut form of the even width: columns 40 - 31 .. 40 + 32.
  EXPECT_NE(cv.at(40 - 31, 40), 0);
  EXPECT_EQ(cv.at(40 - 32, 40), 0);
  EXPECT_NE(cv.at(40 + 32, 40), 0);
  EXPECT_EQ(t.x1, 9);
  EXPECT_EQ(t.x2, 72);
  EXPECT_FALSE(draw_ball(cv.view(), 40, 40, 0, 7).any);
}

TEST(ShadeUnder, DarkensUnderTheMaskInsideTheView) {
  Canvas cv(8, 8, 1);
  cv.set(0, 0, 6);
  // Placed one column left of the view: its first column falls outside.
  const uint8_t mask[3 * 2] = {1, 3, 5,   // bottom row
                               7, 0, 7};
  const Touched t = shade_under(cv.view(), mask, 3, 2, -1, 0, darkening_table());
  EXPECT_EQ(cv.at(0, 0), 222) << "6 is the darkest shade of its group";
  EXPECT_EQ(cv.at(1, 0), 2);
  EXPECT_EQ(cv.at(0, 1), 1) << "under a 0 pixel of the mask";
  EXPECT_EQ(cv.at(1, 1), 2);
  EXPECT_EQ(cv.count(1), 61);
  EXPECT_EQ(t.x1, 0);
  EXPECT_EQ(t.x2, 1);
  EXPECT_EQ(t.y2, 1);
}

TEST(CopyBlock, OpaqueAndPartialCopies) {
  const uint8_t pic[4 * 2] = {1, 2, 0, 4,
                              5, 6, 7, 8};
  Canvas cv(6, 6, 9);
  copy_block(cv.view(), pic, 4, 2, -1, 3, 0, 0, 100, 100, true);
  EXPECT_EQ(cv.at(0, 3), 2);
  EXPECT_EQ(cv.at(1, 3), 9) << "the 0 pixel is left out";
  EXPECT_EQ(cv.at(2, 3), 4);
  EXPECT_EQ(cv.at(2, 4), 8);
  EXPECT_EQ(cv.at(3, 3), 9);
  Canvas op(6, 6, 9);
  copy_block(op.view(), pic, 4, 2, 4, 0, 1, 1, 3, 5, false);
  EXPECT_EQ(op.at(4, 0), 6);
  EXPECT_EQ(op.at(5, 0), 7);
  EXPECT_EQ(op.count(9), 34);
  EXPECT_FALSE(copy_block(op.view(), pic, 4, 2, 0, 0, 4, 0, 5, 5, false).any);
}

}  // namespace
}  // namespace mokel::draw
