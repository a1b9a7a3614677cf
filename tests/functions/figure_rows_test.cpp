// The figure commands and queries run as item trees over a laid-out scene, with the virtual
// clock letting ticks through every wait: how far a figure walks, how long each command waits,
// which cell a figure reads and changes.
#include "functions/figure_rows.h"

#include <vector>

#include "graphics_run_fixture.h"

namespace mokel::test {
namespace {

using FigureRows = GraphicsRun;

TEST_F(FigureRows, Figure1StepWalksOneCellAheadAndReturnsAfterTheWalk) {
  start(4, 3);
  place(0, 1, 1, 0);
  EXPECT_EQ(run(item("figure1_step")), 8);  // 8 steps a field, one a tick
  EXPECT_EQ(fig(0).target_x, 2);
  EXPECT_EQ(fig(0).target_y, 1);
  EXPECT_EQ(fig(0).steps_left, 0);
  EXPECT_EQ(eval_number(item("figure1_x")), 2);
  EXPECT_EQ(eval_number(item("figure1_y")), 1);
}

TEST_F(FigureRows, AStepOffTheMapNeitherMovesNorWaits) {
  struct Edge {
    const char* what;
    double x, y;
    int32_t direction;  // of 4
  };
  const Edge edges[] = {
      {"left edge facing left", 0, 1, 2},
      {"right edge facing right", 3, 1, 0},
      {"top row facing up", 2, 2, 1},
      {"bottom row facing down", 2, 0, 3},
      {"outside the map, facing further out", -1, 1, 2},
  };
  start(4, 3);
  for (const Edge& e : edges) {
    place(0, e.x, e.y, e.direction);
    EXPECT_EQ(run(item("figure1_step")), 0) << e.what;
    EXPECT_EQ(fig(0).target_x, e.x) << e.what;
    EXPECT_EQ(fig(0).target_y, e.y) << e.what;
    EXPECT_EQ(fig(0).moving, 0) << e.what;
  }
  // From just outside the map, the cell ahead may lie inside it.
  place(0, -1, 1, 0);
  EXPECT_EQ(run(item("figure1_step")), 8);
  EXPECT_EQ(fig(0).target_x, 0);
}

TEST_F(FigureRows, Figure2StepReturnsWhileWalkingAndTheNextStepWaitsForTheWalk) {
  start(5, 2);
  sprites::set_visible(1, true);
  place(1, 0, 0, 0);
  EXPECT_EQ(run(item("figure2_step")), 0);
  EXPECT_EQ(fig(1).moving, 1);
  EXPECT_EQ(fig(1).steps_left, 8);
  EXPECT_EQ(fig(1).target_x, 1);
  EXPECT_EQ(eval_number(item("figure2_x")), 0);  // the position, not the target
  EXPECT_EQ(run(item("figure2_step")), 8);        // the first walk ends, the second starts
  EXPECT_EQ(fig(1).target_x, 2);
  EXPECT_EQ(fig(1).steps_left, 8);
}

// The cell ahead for every direction of a 16-direction figure, and for definitions whose
// direction counts do not divide 16 (the sector is direction x 16 / directions, rounded down).
TEST_F(FigureRows, TheCellAheadFollowsTheSixteenSectors) {
  struct Case {
    int32_t directions, direction;
    int32_t dx, dy;
  };
  const Case cases[] = {
      {16, 0, 1, 0},   {16, 1, 1, 1},   {16, 2, 1, 1},   {16, 3, 1, 1},   {16, 4, 0, 1},   {16, 5, -1, 1},
      {16, 6, -1, 1},  {16, 7, -1, 1},  {16, 8, -1, 0},  {16, 9, -1, -1}, {16, 10, -1, -1}, {16, 11, -1, -1},
      {16, 12, 0, -1}, {16, 13, 1, -1}, {16, 14, 1, -1}, {16, 15, 1, -1},
      {4, 1, 0, 1},    {4, 3, 0, -1},   {3, 1, -1, 1},   {3, 2, -1, -1},  {1, 0, 1, 0},    {8, 7, 1, -1},
  };
  start(3, 3);
  std::vector<Icon> icons;
  for (int32_t c = 0; c < 9; c++) {
    icons.push_back(icon_of(static_cast<uint8_t>(10 + c)));
    scene_map().set_cell(c % 3, c / 3, icons.back(), 0);
  }
  for (const Case& c : cases) {
    sprites::set_def(0, figure_def(c.directions));
    place(0, 1, 1, c.direction);
    const Icon ahead = eval_icon(item("figure1_icon_ahead"));
    EXPECT_TRUE(ahead.same_record(icons[(1 + c.dx) + (1 + c.dy) * 3]))
        << c.directions << " directions, direction " << c.direction;
    int32_t x = -1, y = -1;
    ASSERT_TRUE(figure_cell_ahead(0, x, y));
    EXPECT_EQ(x, 1 + c.dx);
    EXPECT_EQ(y, 1 + c.dy);
  }
  EXPECT_TRUE(eval_icon(item("figure1_icon_under")).same_record(icons[4]));
  place(0, 2.4, 0.6, 0);  // the cell is the target rounded: (2, 1), facing off the map
  EXPECT_TRUE(eval_icon(item("figure1_icon_under")).same_record(icons[5]));
  EXPECT_TRUE(eval_icon(item("figure1_icon_ahead")).is_empty());
}

TEST_F(FigureRows, PuttingAnIconChangesTheCellKeepsItsParameterAndMarksItsBlock) {
  start(3, 2);
  const Icon old = icon_of(5), put = icon_of(6);
  scene_map().set_cell(1, 0, old, 0x12345u);
  place(0, 0, 0, 0);
  settle();
  ASSERT_EQ(dirty_blocks(), 0);

  run(item("figure1_icon_ahead", {item("no_icon")}));  // the empty icon is never put
  EXPECT_TRUE(scene_map().cell(1, 0).icon.same_record(old));
  EXPECT_EQ(dirty_blocks(), 0);

  icon_buf().append_value(put);
  load_globals("picture", 1);
  run(item("figure1_icon_ahead", {global("picture", 0)}));
  EXPECT_TRUE(scene_map().cell(1, 0).icon.same_record(put));
  EXPECT_EQ(scene_map().cell(1, 0).cell_param, 0x12345u);
  EXPECT_TRUE(block_dirty(1, 0));
  EXPECT_EQ(dirty_blocks(), 1);
  settle();  // the next frame shows it
  EXPECT_EQ(scene().frame_row(0)[32], 6);
  EXPECT_EQ(scene().frame_row(31)[63], 6);
  EXPECT_EQ(scene().frame_row(0)[64], kSceneBackgroundIndex);

  run(item("figure1_icon_under", {global("picture", 0)}));
  EXPECT_TRUE(scene_map().cell(0, 0).icon.same_record(put));
  place(0, 5, 5, 0);  // off the map: nothing to put into
  settle();
  run(item("figure1_icon_under", {item("no_icon")}));
  run(item("figure1_icon_under", {global("picture", 0)}));
  EXPECT_EQ(dirty_blocks(), 0);
}

TEST_F(FigureRows, AnIconPutWaitsForAWalkingFigureOnlyWhenTheCellChanges) {
  start(4, 1);
  sprites::set_visible(1, true);
  place(1, 0, 0, 0);
  const Icon put = icon_of(7);
  icon_buf().append_value(put);
  load_globals("picture", 1);
  scene_map().set_cell(1, 0, put, 0);
  run(item("figure2_step"));  // walking to (1, 0), which already holds the icon
  EXPECT_EQ(run(item("figure2_icon_under", {global("picture", 0)})), 0);
  EXPECT_EQ(run(item("figure2_icon_ahead", {global("picture", 0)})), 8);  // (2, 0) changes
  EXPECT_TRUE(scene_map().cell(2, 0).icon.same_record(put));
}

TEST_F(FigureRows, CellParametersOfTheFiguresCellAreReadAndWrittenWithoutWaiting) {
  start(3, 3);
  sprites::set_visible(1, true);
  place(0, 1, 1, 0);
  place(1, 2, 2, 2);
  run(item("figure2_step"));  // figure 2 walks to (1, 2); its cell is its target
  const Icon keep = icon_of(9);
  scene_map().set_cell(1, 1, keep, with_cell_flag(0, 2, true));

  EXPECT_EQ(run(item("figure1_cell_num1", {n(1030)})), 0);
  EXPECT_EQ(run(item("figure2_cell_num3", {n(-1)})), 0);
  run(item("figure1_cell_num2", {n(1023)}));
  run(item("figure1_cell_flag5", {item("true")}));
  run(item("figure1_cell_flag2", {item("false")}));
  run(item("figure2_cell_flag1", {item("true")}));
  EXPECT_TRUE(scene_map().cell(1, 1).icon.same_record(keep));

  EXPECT_EQ(eval_number(item("figure1_cell_num1")), 6);
  EXPECT_EQ(eval_number(item("figure1_cell_num2")), 1023);
  EXPECT_EQ(eval_number(item("figure1_cell_num3")), 0);
  EXPECT_TRUE(eval_logic(item("figure1_cell_flag5")));
  EXPECT_FALSE(eval_logic(item("figure1_cell_flag2")));
  EXPECT_EQ(eval_number(item("figure2_cell_num3")), 127);
  EXPECT_TRUE(eval_logic(item("figure2_cell_flag1")));
  EXPECT_EQ(scene_map().cell(1, 2).cell_param, 0x08000000u | 0x07F00000u);

  place(0, 3, 1, 0);  // off the map: reads 0, writes nothing
  run(item("figure1_cell_num1", {n(5)}));
  EXPECT_EQ(eval_number(item("figure1_cell_num1")), 0);
  EXPECT_FALSE(eval_logic(item("figure1_cell_flag5")));
}

TEST_F(FigureRows, TurnsShowingAndPlacingWaitForTheWalkOrNot) {
  start(4, 4);
  place(0, 0, 0, 0);
  run(item("figure1_step"));
  sprites::move_to(0, 3, 0);  // a walk of 2 fields under way: 16 steps
  EXPECT_EQ(run(item("figure1_left")), 16);
  EXPECT_EQ(fig(0).direction, 1);
  EXPECT_NEAR(eval_number(item("figure1_direction")), kQuarter, 1e-12);
  run(item("figure1_right"));
  run(item("figure1_right"));
  EXPECT_EQ(fig(0).direction, 3);
  run(item("figure1_back"));
  EXPECT_EQ(fig(0).direction, 1);
  run(item("figure1_direction", {n(3.2)}));  // nearest of 4: left
  EXPECT_EQ(fig(0).direction, 2);

  EXPECT_EQ(run(item("figure1_y", {n(2)})), 0);  // a move to (3, 2), no wait
  EXPECT_EQ(fig(0).target_x, 3);
  EXPECT_EQ(fig(0).target_y, 2);
  EXPECT_EQ(fig(0).moving, 1);
  EXPECT_EQ(run(item("figure1_x", {n(1)})), 0);
  EXPECT_EQ(fig(0).target_y, 2);
  EXPECT_TRUE(eval_logic(item("figure1_visible")));
  EXPECT_GT(run(item("figure1_visible", {item("false")})), 0);  // waits for the walk, then hides
  EXPECT_FALSE(eval_logic(item("figure1_visible")));
  EXPECT_EQ(fig(0).pos_x, 1);
  EXPECT_FALSE(eval_logic(item("figure2_visible")));
}

TEST_F(FigureRows, WaitingEndsWhenTheProgramMustEnd) {
  start(4, 1);
  place(0, 0, 0, 0);
  sprites::move_to(0, 3, 0);
  exec_flags = kExecQuit;
  EXPECT_EQ(run(item("figure1_left")), 0);
  EXPECT_EQ(fig(0).direction, 1);
  exec_flags = 0;
}

}  // namespace
}  // namespace mokel::test
