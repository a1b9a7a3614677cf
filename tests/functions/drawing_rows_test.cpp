// The drawing commands run as item trees over a laid-out scene: what they draw into the
// background buffer with their parameters' defaults and conversions, which blocks they mark
// dirty, and the drawing state they leave.
#include "functions/drawing_rows.h"

#include <algorithm>
#include <set>
#include <string>

#include "base/runtime_error.h"
#include "graphics/palette.h"
#include "graphics/text_raster.h"
#include "graphics_run_fixture.h"

namespace mokel::test {
namespace {

using DrawingRows = GraphicsRun;

// Coordinates are pixels, 32 to a field, and the result is a palette index.
uint8_t bg(int32_t x, int32_t y) { return scene().background_row(y)[x]; }
// Walks the whole buffer, so an exact count also proves that nothing was drawn elsewhere. The
// product is widened to 64 bits before multiplying.
int count_bg(uint8_t c) {
  const SceneState& s = scene();
  int n = 0;
  for (int64_t i = 0; i < int64_t{s.width} * s.height; i++) n += s.background[i] == c;
  return n;
}
// Red is the low byte of the colour number: 255 is red, 0x00FF00 green and 0xFF0000 blue.
Node colour(double c) { return param("colour_shade_colour", {n(c)}); }
// Pixels are listed row by row. The copy is unchecked, so px must not hold more than w * h values.
Picture picture_of(int32_t w, int32_t h, std::initializer_list<uint8_t> px) {
  Picture p;
  p.new_blank(w, h);
  std::copy(px.begin(), px.end(), p.writable_pixels());
  return p;
}

TEST_F(DrawingRows, DefaultsDrawWhiteAtTheOriginAndMarkTheirBlock) {
  start(3, 2);
  // Composing a frame clears the dirty marks, so those counted later come from the command alone.
  settle();
  ASSERT_EQ(dirty_blocks(), 0);
  run(item("draw_point"));
  EXPECT_EQ(bg(0, 0), kWhiteIndex);
  EXPECT_EQ(count_bg(kWhiteIndex), 1);
  EXPECT_EQ(dirty_blocks(), 1);
  EXPECT_TRUE(block_dirty(0, 0));
  EXPECT_EQ(draw_state().pen_colour, kWhiteIndex);
  EXPECT_EQ(draw_state().pen_width, 1);

  settle();
  run(item("fill_rectangle"));  // (0, 0) to (1, 1) fields: pixels 0 .. 31 both ways
  EXPECT_EQ(count_bg(kWhiteIndex), 32 * 32);
  EXPECT_EQ(bg(31, 31), kWhiteIndex);
  EXPECT_EQ(bg(32, 0), kBlackIndex);
  EXPECT_EQ(bg(0, 32), kBlackIndex);
  // The end at 1 field is exclusive: touching pixel 32 would dirty the neighbouring blocks too.
  EXPECT_EQ(dirty_blocks(), 1);
}

TEST_F(DrawingRows, ColoursWidthsAndPositionsAreConverted) {
  start(4, 4);
  // Red with width 3 from (0.5, 1) to (2.5, 1) fields: pixels 16 .. 80 in row 32.
  run(item("draw_line", {colour(255), param("draw_point_width", {n(3)}), param("draw_line_x1", {n(0.5)}),
                         param("draw_line_y1", {n(1)}), param("draw_line_x2", {n(2.5)}),
                         param("draw_line_y2", {n(1)})}));
  // Width 3 centred on row 32 covers rows 31 to 33, so row 33 is painted and row 30 is not.
  EXPECT_EQ(bg(16, 32), 1);
  EXPECT_EQ(bg(80, 33), 1);
  EXPECT_EQ(bg(48, 30), kBlackIndex);
  EXPECT_EQ(draw_state().pen_colour, 1);
  EXPECT_EQ(draw_state().pen_width, 3);
  // A command without a pen width keeps the last one; the colour is the nearest index.
  run(item("fill_rectangle", {colour(0xFF0000)}));
  EXPECT_EQ(draw_state().pen_colour, 133);
  EXPECT_EQ(draw_state().pen_width, 3);
  // The pen is part of the runtime state, so the reset replaces 133 and 3 with the starting
  // values.
  reset_runtime_state();
  EXPECT_EQ(draw_state().pen_colour, 55);
  EXPECT_EQ(draw_state().pen_width, 1);
}

TEST_F(DrawingRows, FloodFillPaintsTheAreaOnceAndAFilledAreaStays) {
  start(2, 2);
  run(item("fill_rectangle", {colour(0x0000FF)}));  // red block at (0, 0)
  settle();
  // (1.5, 1.5) fields is pixel (48, 48), in the black area around the red block.
  run(item("flood_fill", {param("flood_fill_x", {n(1.5)}), param("flood_fill_y", {n(1.5)})}));
  EXPECT_EQ(count_bg(kWhiteIndex), 4 * 32 * 32 - 32 * 32);
  EXPECT_EQ(bg(0, 0), 1);
  // The state keeps the index that the fill replaced, here the black under the start point.
  EXPECT_EQ(draw_state().fill_target, kBlackIndex);
  // All four blocks are marked, even the red one, where no pixel changed.
  EXPECT_EQ(dirty_blocks(), 4);
  settle();
  run(item("flood_fill", {param("flood_fill_x", {n(1.5)}), param("flood_fill_y", {n(1.5)})}));
  EXPECT_EQ(dirty_blocks(), 0) << "the area already has the pen colour";
}

TEST_F(DrawingRows, DrawBallShadesThePenColoursRamp) {
  start(3, 3);
  run(item("draw_ball", {colour(colour_of(7))}));  // radius 1 field at (1, 1): 64 pixels wide
  std::set<uint8_t> used;
  // Black pixels are skipped because the ramp's black end cannot be told from the empty
  // background.
  for (int32_t y = 0; y < 96; y++)
    for (int32_t x = 0; x < 96; x++)
      if (bg(x, y) != kBlackIndex) used.insert(bg(x, y));
  EXPECT_EQ(used, (std::set<uint8_t>{7, 8, 9, 10, 11, 12})) << "and black, the ramp's end, on the far side";
  // Pixel (16, 48), up and to the left of the centre (32, 32), has the ramp's first index.
  EXPECT_EQ(bg(32 - 16, 32 + 16), 7);
}

TEST_F(DrawingRows, DrawTextPaintsTheMaskAndMarksEverything) {
  start(3, 2);
  settle();
  run(item("draw_text", {param("draw_text_text", {text("A\r\nA")}), colour(0x00FF00),
                         param("draw_text_y", {n(0.5)})}));
  // All 3 x 2 blocks are marked, although the ink covers only a small part of them.
  EXPECT_EQ(dirty_blocks(), 6);
  // Two lines of the 13-pixel stock font: ink from row 16 up to 28, and 13 rows lower.
  int32_t low = 1000, high = -1;
  for (int32_t y = 0; y < 64; y++)
    for (int32_t x = 0; x < 96; x++)
      if (bg(x, y) == 79) low = std::min(low, y), high = std::max(high, y);
  // The second line lies below the first, in rows 3 to 15, as y grows upward. Without any ink both
  // bounds would still hold (1000 and -1), so the pixel count below is what proves that text was
  // drawn.
  EXPECT_GE(low, 16 - 13);
  EXPECT_LT(high, 16 + 13);
  EXPECT_EQ(bg(40, 10), kBlackIndex);
  EXPECT_GT(count_bg(79), 40);
  EXPECT_EQ(draw_state().pen_colour, 79);
}

// The error box callback captures nothing, so it leaves its results in these globals.
int g_boxes = 0;
std::string g_box_text;

TEST_F(DrawingRows, AMissingFontIsReportedOnceAndDrawsNothing) {
  start(2, 2);
  text::font_library().set_search_dirs({"/nonexistent/fonts"});
  set_error_box([](std::string_view, std::string_view t, BoxIcon) { g_boxes++, g_box_text = t; });
  g_boxes = 0;
  settle();
  for (int i = 0; i < 3; i++) run(item("draw_text", {param("draw_text_text", {text("A")})}));
  // The font library and the error box outlive this test, so both are put back for the tests that
  // follow.
  text::font_library().set_search_dirs(text::FontLibrary::default_search_dirs());
  set_error_box(nullptr);
  EXPECT_EQ(g_boxes, 1);
  EXPECT_NE(g_box_text.find("LiberationSans-Regular.ttf"), std::string::npos) << g_box_text;
  EXPECT_EQ(count_bg(kBlackIndex), 64 * 64);
  EXPECT_EQ(dirty_blocks(), 0);
}

TEST_F(DrawingRows, PicturesAreCopiedAndShadedOntoTheBackground) {
  start(2, 2);
  // A white ground makes a left-out pixel visible: a copied 0 would not read as white.
  run(item("fill_rectangle", {param("fill_rectangle_x2", {n(2)}), param("fill_rectangle_y2", {n(2)})}));
  picture_buf().append_value(picture_of(2, 2, {5, 0, 0, 7}));
  load_globals("background", 1);
  settle();
  run(item("background_disp", {param("background_back", {global("background", 0)}),
                               param("background_x", {n(1)}), param("background_y", {n(1)})}));
  EXPECT_EQ(bg(32, 32), 5);
  EXPECT_EQ(bg(33, 32), kWhiteIndex) << "a 0 pixel of a partly transparent picture is left out";
  EXPECT_EQ(bg(33, 33), 7);
  EXPECT_EQ(dirty_blocks(), 1);
  EXPECT_TRUE(block_dirty(1, 1));

  // The same picture at the same place now comes out one index further along, 5 as 6 and 7 as 8,
  // while its 0 pixels still leave the white ground alone.
  run(item("background_shade", {param("background_back", {global("background", 0)}),
                                param("background_x", {n(1)}), param("background_y", {n(1)})}));
  EXPECT_EQ(bg(32, 32), 6);
  EXPECT_EQ(bg(33, 32), kWhiteIndex);
  EXPECT_EQ(bg(33, 33), 8);
}

}  // namespace
}  // namespace mokel::test
