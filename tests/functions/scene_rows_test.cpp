// Map cells and pasting, icons and pictures cut from the background, the sprite queries, moving
// every sprite and the sprite area, run as item trees over a laid-out scene.
#include "functions/scene_rows.h"

#include <cstring>

#include "graphics/palette.h"

#include "graphics_run_fixture.h"

namespace mokel::test {
namespace {

using SceneRows = GraphicsRun;

// The background: pixel (x, y) holds 1 + (x + 3y) mod 200, so every cut shows where it came
// from.
uint8_t shade(int32_t x, int32_t y) { return static_cast<uint8_t>(1 + (x + 3 * y) % 200); }
// Call start() first, because the loop bounds come from the scene. Shades run from 1 to 200, so a
// 0 in a cut marks a place the background did not reach.
void paint_background() {
  SceneState& s = scene();
  for (int32_t y = 0; y < s.height; y++)
    for (int32_t x = 0; x < s.width; x++) s.background_row(y)[x] = shade(x, y);
}

// Positions count cells of 32 pixels: (1, 0.5) is pixel (32, 16).
Node block(const char* element, double x, double y) {
  return item(element, {param("background_block_x", {n(x)}), param("background_block_y", {n(y)})});
}

TEST_F(SceneRows, BackgroundIconCutsABlockAndCentresWhatTheEdgesLeave) {
  start(3, 2);
  paint_background();
  Icon full = eval_icon(block("background_icon", 1, 0.5));  // pixels (32, 16) ..
  for (int32_t y = 0; y < 32; y++)
    for (int32_t x = 0; x < 32; x++) ASSERT_EQ(full.pixel(x, y), shade(32 + x, 16 + y)) << x << "," << y;

  // Of the 32 columns from -8 on, 24 lie in the scene. Centring leaves (32 - 24) / 2 = 4 empty
  // columns on either side, so icon column 4 shows scene column 0 and column 27 shows scene column
  // 23.
  Icon left = eval_icon(block("background_icon", -0.25, 0));  // x = -8 pixels
  for (int32_t y = 0; y < 32; y++) {
    for (int32_t x = 0; x < 32; x++) {
      const uint8_t want = x < 4 || x >= 28 ? 0 : shade(x - 4, y);
      ASSERT_EQ(left.pixel(x, y), want) << x << "," << y;
    }
  }
  // The top-right corner: 16 x 8 pixels left, centred at (8, 12).
  Icon corner = eval_icon(block("background_icon", 2.5, 1.75));
  EXPECT_EQ(corner.pixel(7, 12), 0);
  EXPECT_EQ(corner.pixel(8, 12), shade(80, 56));
  EXPECT_EQ(corner.pixel(23, 19), shade(95, 63));
  EXPECT_EQ(corner.pixel(24, 19), 0);
  EXPECT_EQ(corner.pixel(8, 20), 0);

  // A block wholly outside gives an empty icon, not one full of zeros. x = 3 starts at pixel 96,
  // just past the last column, x = -1 ends just before column 0, and 1e300 must not wrap back into
  // the scene when it becomes a pixel position.
  EXPECT_TRUE(eval_icon(block("background_icon", 3, 0)).is_empty());
  EXPECT_TRUE(eval_icon(block("background_icon", -1, 0)).is_empty());
  EXPECT_TRUE(eval_icon(block("background_icon", 0, 1e300)).is_empty());
}

TEST_F(SceneRows, BackgroundPictureCopiesTheRectangleInsideTheScene) {
  start(3, 2);
  paint_background();
  Picture all = eval_value<Picture>(ExprType::Picture, item("background_picture"));
  ASSERT_EQ(all.width(), 96);
  ASSERT_EQ(all.height(), 64);
  EXPECT_EQ(all.pixel(95, 63), shade(95, 63));

  // Unlike the icon, a clipped picture shrinks to what is left and nothing is centred, so its
  // column 0 is scene column 0. Rows 48 to 111 are asked for, of which 48 to 63 exist.
  Picture part = eval_value<Picture>(
      ExprType::Picture, item("background_picture", {param("background_block_x", {n(-0.5)}),
                                                     param("background_block_y", {n(1.5)}),
                                                     param("background_block_w", {n(1)}),
                                                     param("background_block_h", {n(2)})}));
  ASSERT_EQ(part.width(), 16);  // 32 wide, starting 16 pixels left of the scene
  ASSERT_EQ(part.height(), 16);  // cut at the top
  for (int32_t y = 0; y < 16; y++)
    for (int32_t x = 0; x < 16; x++) ASSERT_EQ(part.pixel(x, y), shade(x, 48 + y));
  // An explicit width of 0 gives an empty picture; it does not fall back to the full scene as a
  // left-out width does.
  EXPECT_TRUE(eval_value<Picture>(ExprType::Picture, item("background_picture", {param("background_block_w", {n(0)})}))
                  .is_empty());
}

TEST_F(SceneRows, PointColourReadsOneBackgroundPixel) {
  start(3, 2);
  paint_background();
  auto at = [](double x, double y) {
    return item("point_colour", {param("point_colour_x", {n(x)}), param("point_colour_y", {n(y)})});
  };
  EXPECT_EQ(eval_number(at(1, 0.5)), colour_of(shade(32, 16)));
  EXPECT_EQ(eval_number(item("point_colour")), colour_of(shade(0, 0)));
  EXPECT_EQ(eval_number(at(2.99, 1.5)), 0);  // 95.68 pixels round to 96: outside
  // 2.98 * 32 = 95.36 and 1.98 * 32 = 63.36 round to (95, 63), the last pixel inside.
  EXPECT_EQ(eval_number(at(2.98, 1.98)), colour_of(shade(95, 63)));
  EXPECT_EQ(eval_number(at(3, 0)), 0);
  // -0.02 * 32 = -0.64 rounds to -1, which is outside. Dropping the fraction would give 0 and read
  // a real pixel.
  EXPECT_EQ(eval_number(at(0, -0.02)), 0);
}

TEST_F(SceneRows, MapCellsAreReadFromTheGivenMapOrTheSceneMap) {
  start(2, 2);
  const Icon a = icon_of(3), b = icon_of(4);
  scene_map().set_cell(1, 1, a, with_cell_flag(with_cell_number(0, kCellNum2, 700), 3, true));
  Map other;
  other.new_map(3, 1);
  other.set_cell(2, 0, b, with_cell_number(0, kCellNum3, 99));
  map_buf().append_value(other);
  load_globals("map", 2);
  auto at = [](Node map, double x, double y) {
    Nodes kids = {param("map_cell_x", {n(x)}), param("map_cell_y", {n(y)})};
    // A default-made Node has func 0 and stands here for "leave the map parameter out".
    if (map.func != 0) kids.push_back(param("map_cell_map", {map}));
    return kids;
  };
  const Node scene_default;  // no map parameter: the scene map
  EXPECT_TRUE(eval_icon(item("map_icon", at(scene_default, 1, 1))).same_record(a));
  EXPECT_EQ(eval_number(item("map_cell_num2", at(scene_default, 1, 1))), 700);
  // Cell positions round to the nearest whole cell, so (0.6, 1.4) is cell (1, 1).
  EXPECT_TRUE(eval_logic(item("map_cell_flag3", at(scene_default, 0.6, 1.4))));
  EXPECT_FALSE(eval_logic(item("map_cell_flag4", at(scene_default, 1, 1))));
  EXPECT_TRUE(eval_icon(item("map_icon", at(global("map", 1), 2, 0))).same_record(b));
  EXPECT_EQ(eval_number(item("map_cell_num3", at(global("map", 1), 2, 0))), 99);
  // Cells outside the map read as an empty icon and the number 0: this map is 3 wide, so column 3
  // is the first one past it.
  EXPECT_TRUE(eval_icon(item("map_icon", at(global("map", 1), 3, 0))).is_empty());
  EXPECT_EQ(eval_number(item("map_cell_num3", at(global("map", 1), -1, 0))), 0);

  EXPECT_EQ(eval_number(item("map_width")), 2);
  // The size queries take the map as a direct operand, not through map_cell_map.
  EXPECT_EQ(eval_number(item("map_width", {global("map", 1)})), 3);
  EXPECT_EQ(eval_number(item("map_height", {global("map", 1)})), 1);
}

TEST_F(SceneRows, MapPasteReturnsTheDestinationWithTheClippedBlock) {
  start(3, 2);
  const Icon a = icon_of(3), b = icon_of(4);
  Map src;
  src.new_map(2, 1);
  src.set_cell(0, 0, a, 1);
  src.set_cell(1, 0, b, 2);
  map_buf().append_value(src);
  load_globals("map", 2);
  // Kept so that the record can be compared after the paste.
  const Map before = scene_map();
  Map out = eval_value<Map>(ExprType::Map, item("map_paste", {param("map_paste_source", {global("map", 1)}),
                                                            param("map_cell_x", {n(-1)}),
                                                            param("map_cell_y", {n(1)})}));
  ASSERT_EQ(out.width(), 3);
  EXPECT_TRUE(out.cell(0, 1).icon.same_record(b));  // the source column landing on column 0
  EXPECT_EQ(out.cell(0, 1).cell_param, 2u);
  EXPECT_TRUE(out.cell(1, 1).icon.is_empty());
  EXPECT_TRUE(scene_map().same_record(before));  // the scene map itself is not changed
  // The record check alone would miss a write into a shared record, so the cell's content is
  // checked as well.
  EXPECT_TRUE(scene_map().cell(0, 1).icon.is_empty());
}

TEST_F(SceneRows, SpriteQueriesReadTheVariablesSlot) {
  start(4, 4);
  SpriteDef def;
  def.new_def(4, 4);
  def.set_rest_phases(2);
  const int32_t slot = sprite_buf().append_default();
  sprites::set_def(slot, def);
  // The sprite is still hidden here, so this places it at once. The second move_to, made while it
  // is visible, starts a walk and leaves it at y = 2 for now.
  sprites::move_to(slot, 1.5, 2);
  sprites::set_visible(slot, true);
  sprites::move_to(slot, 1.5, 3);  // walking up
  load_globals("sprite", 3);
  const Node v = global("sprite", 2);
  // A sprite query is the variable's own node with another function code, so each copy keeps the
  // reference to the slot and swaps just func.
  Node x = v, y = v, dir = v, vis = v, moving = v, phase = v;
  x.func = code_of("sprite_x");
  y.func = code_of("sprite_y");
  dir.func = code_of("sprite_direction");
  vis.func = code_of("sprite_visible");
  moving.func = code_of("sprite_moving");
  phase.func = code_of("sprite_phase");
  EXPECT_EQ(eval_number(x), 1.5);
  EXPECT_EQ(eval_number(y), 2);
  EXPECT_NEAR(eval_number(dir), kQuarter, 1e-12);
  EXPECT_TRUE(eval_logic(vis));
  EXPECT_TRUE(eval_logic(moving));
  EXPECT_EQ(eval_number(phase), 2);  // the first walking phase comes next
  // A requested phase takes the place of the walking phase that was due.
  sprites::request_phase(slot, 3);
  EXPECT_EQ(eval_number(phase), 3);
  sprites::set_visible(slot, false);  // ends the walk at the target
  EXPECT_EQ(eval_number(y), 3);
  EXPECT_FALSE(eval_logic(moving));
  EXPECT_FALSE(eval_logic(vis));
  // A reference to no sprite variable compiles to nothing.
  EXPECT_FALSE(compile_tree(ExprType::Number, item("sprite_x")));
}

TEST_F(SceneRows, SpritesMoveShiftsEverySlotAndRedrawsEverything) {
  start(4, 4);
  place(0, 1, 1);
  sprites::set_visible(1, true);
  place(1, 2, 0.5);
  // Settling first leaves no dirty blocks behind, so the count at the end comes from the two
  // moves.
  settle();
  run(item("sprites_move_x", {n(0.5)}));
  run(item("sprites_move_y", {n(-1)}));
  EXPECT_EQ(fig(0).pos_x, 1.5);
  // Position and target shift together; if the target stayed behind, the sprite would have
  // somewhere to walk to.
  EXPECT_EQ(fig(0).target_x, 1.5);
  EXPECT_EQ(fig(0).x_pixel, 48);
  EXPECT_EQ(fig(0).y_pixel, 0);
  EXPECT_EQ(fig(1).target_y, -0.5);
  // Slot 1 goes from y = 0.5 to -0.5, or -16 pixels: the shift may carry a sprite out of the scene
  // and is not clamped.
  EXPECT_EQ(fig(1).y_pixel, -16);
  EXPECT_EQ(fig(1).moving, 0);
  EXPECT_EQ(dirty_blocks(), 16);
}

TEST_F(SceneRows, TheSpriteAreaRedrawsOnlyWhenAnEdgeChanges) {
  start(4, 3);
  settle();
  run(item("sprite_area_left", {n(0)}));  // the edge it already has
  EXPECT_EQ(dirty_blocks(), 0);
  // 32000000 pixels is the right edge the area starts with, so this changes nothing either.
  run(item("sprite_area_right", {n(32000000.0 / 32)}));
  EXPECT_EQ(dirty_blocks(), 0);
  run(item("sprite_area_left", {n(1.5)}));
  // All 4 x 3 blocks are dirty, not just those near the moved edge.
  EXPECT_EQ(dirty_blocks(), 12);
  EXPECT_EQ(scene().area.ax1, 48);
  EXPECT_EQ(eval_number(item("sprite_area_left")), 1.5);
  // Edges are limited to 1000000 cells (32000000 pixels) either way. 1e300 stops at the upper
  // limit, and the square root of -1 ends at the lower one.
  run(item("sprite_area_top", {n(1e300)}));
  run(item("sprite_area_bottom", {item("sqrt", {n(-1)})}));
  EXPECT_EQ(eval_number(item("sprite_area_top")), 1000000);
  EXPECT_EQ(eval_number(item("sprite_area_bottom")), -1000000);
}

}  // namespace
}  // namespace mokel::test
