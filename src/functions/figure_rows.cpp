// Handlers and compile rows of the figure commands and queries.
#include "functions/figure_rows.h"

#include <numbers>

#include "exec/compiler.h"
#include "exec/exec.h"
#include "scene/scene.h"
#include "text/number_text.h"
#include "values/sprite_slot.h"
#include "values/value_store.h"

namespace mokel {
namespace {

using Num = long double;
constexpr double kPi = std::numbers::pi;

// The step to the cell ahead for each of the 16 sectors of a full turn: sector s =
// direction x 16 / directions, so a definition of any number of directions maps onto the eight
// neighbours, the diagonals taking the three sectors around them.
struct CellMove {
  int8_t dx, dy;
};
constexpr CellMove kAheadMoves[16] = {
    {1, 0},   {1, 1},   {1, 1},   {1, 1},    // 0 right; 1 .. 3 up and right
    {0, 1},   {-1, 1},  {-1, 1},  {-1, 1},   // 4 up; 5 .. 7 up and left
    {-1, 0},  {-1, -1}, {-1, -1}, {-1, -1},  // 8 left; 9 .. 11 down and left
    {0, -1},  {1, -1},  {1, -1},  {1, -1},   // 12 down; 13 .. 15 down and right
};

const Map* scene_map() { return map_buf().find(0); }

bool in_scene_map(int64_t x, int64_t y) {
  const Map* m = scene_map();
  return m != nullptr && x >= 0 && y >= 0 && x < m->width() && y < m->height();
}

Sprite* figure(int32_t slot) { return sprite_buf().find(slot); }

// ---- Commands ------------------------------------------------------------------------------

template <int32_t K, bool kWaitAfter>
void exec_step() {
  wait_figure(K);
  int32_t x = 0, y = 0;
  if (!figure_cell_ahead(K, x, y)) return;
  sprites::move_to(K, x, y);
  if (kWaitAfter) wait_figure(K);
}

// Turns by `kQuarters` quarter turns counter-clockwise (-1: right).
template <int32_t K, int kQuarters>
void exec_turn() {
  wait_figure(K);
  if (const Sprite* s = figure(K)) sprites::set_direction(K, s->angle + kQuarters * (kPi / 2));
}

template <int32_t K>
void exec_set_visible() {
  const bool on = run_logic() != 0;
  wait_figure(K);
  if (figure(K) != nullptr) sprites::set_visible(K, on);
}

template <int32_t K>
void exec_set_direction() {
  const double angle = double(run_number());
  wait_figure(K);
  if (figure(K) != nullptr) sprites::set_direction(K, angle);
}

// A new x (kX) or y: a move to it and the other coordinate of the target, without waiting.
template <int32_t K, bool kX>
void exec_set_coordinate() {
  const double v = double(run_number());
  const Sprite* s = figure(K);
  if (s == nullptr) return;
  if (kX) sprites::move_to(K, v, s->target_y);
  else sprites::move_to(K, s->target_x, v);
}

// Puts an icon into the cell ahead of the figure (kAhead) or under it. The empty icon is never
// put; an icon the cell already holds changes nothing and does not wait. The cell keeps its
// parameter word.
template <int32_t K, bool kAhead>
void exec_put_icon() {
  Icon icon;
  run_value(icon);
  if (icon.is_empty()) return;
  int32_t x = 0, y = 0;
  if (!(kAhead ? figure_cell_ahead(K, x, y) : figure_cell(K, x, y))) return;
  if (scene_map()->cell(x, y).icon.same_record(icon)) return;
  wait_figure(K);
  Map* m = map_buf().find(0);
  if (m == nullptr || !in_scene_map(x, y)) return;
  const uint32_t param = m->cell(x, y).cell_param;
  m->set_cell(x, y, icon, param);
  mark_block(x, y);
}

// The parameter word of the figure's cell, changed by `change`; no wait and no redraw.
template <int32_t K>
void change_cell_param(uint32_t (*change)(uint32_t param, int which, double value), int which, double value) {
  int32_t x = 0, y = 0;
  if (!figure_cell(K, x, y)) return;
  Map* m = map_buf().find(0);
  const MapCellValue& cell = m->cell(x, y);
  const Icon icon = cell.icon;  // the cell's storage moves when the map is made private
  const uint32_t param = change(cell.cell_param, which, value);
  m->set_cell(x, y, icon, param);
}

uint32_t with_number(uint32_t param, int which, double value) {
  return with_cell_number(param, cell_number_field(which), value);
}
uint32_t with_flag(uint32_t param, int which, double value) { return with_cell_flag(param, which, value != 0); }

template <int32_t K, int kWhich>
void exec_set_cell_number() {
  change_cell_param<K>(with_number, kWhich, double(run_number()));
}
template <int32_t K, int kWhich>
void exec_set_cell_flag() {
  change_cell_param<K>(with_flag, kWhich, run_logic());
}

// ---- Queries -------------------------------------------------------------------------------

template <int32_t K, double Sprite::*kField>
Num exec_figure_number() {
  const Sprite* s = figure(K);
  return s != nullptr ? s->*kField : 0.0;
}

template <int32_t K>
uint8_t exec_figure_visible() {
  const Sprite* s = figure(K);
  return s != nullptr && s->visible ? 1 : 0;
}

// The parameter word of the figure's cell; 0 outside the scene map.
template <int32_t K>
uint32_t cell_param_under() {
  int32_t x = 0, y = 0;
  return figure_cell(K, x, y) ? scene_map()->cell(x, y).cell_param : 0;
}

template <int32_t K, int kWhich>
Num exec_cell_number() {
  return cell_number(cell_param_under<K>(), cell_number_field(kWhich));
}
template <int32_t K, int kWhich>
uint8_t exec_cell_flag() {
  return cell_flag(cell_param_under<K>(), kWhich) ? 1 : 0;
}

template <int32_t K, bool kAhead>
void exec_icon_of_cell(Icon& out) {
  int32_t x = 0, y = 0;
  if (kAhead ? figure_cell_ahead(K, x, y) : figure_cell(K, x, y)) out = scene_map()->cell(x, y).icon;
  else out = Icon();
}

// ---- Rows ----------------------------------------------------------------------------------

CompileRow none(int32_t code, HandlerRef h) { return {.code = code, .form = Form::None, .handler = h}; }
CompileRow operand(int32_t code, ExprType type, HandlerRef h) {
  return {.code = code, .form = Form::Operand, .operand = type, .handler = h};
}

using E = ExprType;

// Rows of one figure; the codes of figure 2 are those of figure 1 in the second column.
template <int32_t K>
void add_rows_of_figure() {
  constexpr bool f1 = K == 0;
  const CompileRow commands[] = {
      none(f1 ? 58 : 68, exec_step<K, f1>),
      none(f1 ? 59 : 69, exec_turn<K, 1>),
      none(f1 ? 60 : 70, exec_turn<K, -1>),
      none(f1 ? 61 : 71, exec_turn<K, 2>),
      operand(f1 ? 72 : 74, E::Logic, exec_set_visible<K>),
      operand(f1 ? 76 : 80, E::Icon, exec_put_icon<K, true>),
      operand(f1 ? 385 : 386, E::Icon, exec_put_icon<K, false>),
      operand(f1 ? 77 : 81, E::Number, exec_set_direction<K>),
      operand(f1 ? 78 : 82, E::Number, exec_set_coordinate<K, true>),
      operand(f1 ? 79 : 83, E::Number, exec_set_coordinate<K, false>),
      operand(260 + K, E::Number, exec_set_cell_number<K, 1>),
      operand(262 + K, E::Number, exec_set_cell_number<K, 2>),
      operand(264 + K, E::Number, exec_set_cell_number<K, 3>),
      operand(266 + K, E::Logic, exec_set_cell_flag<K, 1>),
      operand(268 + K, E::Logic, exec_set_cell_flag<K, 2>),
      operand(270 + K, E::Logic, exec_set_cell_flag<K, 3>),
      operand(272 + K, E::Logic, exec_set_cell_flag<K, 4>),
      operand(274 + K, E::Logic, exec_set_cell_flag<K, 5>),
  };
  const CompileRow numbers[] = {
      none(f1 ? 78 : 82, exec_figure_number<K, &Sprite::pos_x>),
      none(f1 ? 79 : 83, exec_figure_number<K, &Sprite::pos_y>),
      none(f1 ? 77 : 81, exec_figure_number<K, &Sprite::angle>),
      none(260 + K, exec_cell_number<K, 1>),
      none(262 + K, exec_cell_number<K, 2>),
      none(264 + K, exec_cell_number<K, 3>),
  };
  const CompileRow logic[] = {
      none(f1 ? 72 : 74, exec_figure_visible<K>),
      none(266 + K, exec_cell_flag<K, 1>),
      none(268 + K, exec_cell_flag<K, 2>),
      none(270 + K, exec_cell_flag<K, 3>),
      none(272 + K, exec_cell_flag<K, 4>),
      none(274 + K, exec_cell_flag<K, 5>),
  };
  const CompileRow icons[] = {
      none(f1 ? 76 : 80, exec_icon_of_cell<K, true>),
      none(f1 ? 385 : 386, exec_icon_of_cell<K, false>),
  };
  add_compile_rows(E::Command, commands);
  add_compile_rows(E::Number, numbers);
  add_compile_rows(E::Logic, logic);
  add_compile_rows(E::Icon, icons);
}

}  // namespace

void wait_figure(int32_t slot) {
  while (exec_flags == 0) {
    const Sprite* s = figure(slot);
    if (s == nullptr || s->steps_left <= 0) return;
    exec_hooks().wait_message();
  }
}

bool figure_cell(int32_t slot, int32_t& x, int32_t& y) {
  const Sprite* s = figure(slot);
  if (s == nullptr) return false;
  x = nearest_int(s->target_x);
  y = nearest_int(s->target_y);
  return in_scene_map(x, y);
}

bool figure_cell_ahead(int32_t slot, int32_t& x, int32_t& y) {
  const Sprite* s = figure(slot);
  if (s == nullptr) return false;
  const int64_t n = s->def.directions();
  const int64_t sector = ((int64_t{s->direction} * 16 / n) % 16 + 16) % 16;
  // From the figure's own cell, which may lie just outside the map while the one ahead is in.
  const int64_t ax = int64_t{nearest_int(s->target_x)} + kAheadMoves[sector].dx;
  const int64_t ay = int64_t{nearest_int(s->target_y)} + kAheadMoves[sector].dy;
  if (!in_scene_map(ax, ay)) return false;
  x = static_cast<int32_t>(ax);
  y = static_cast<int32_t>(ay);
  return true;
}

void add_figure_rows() {
  add_rows_of_figure<0>();
  add_rows_of_figure<1>();
}

}  // namespace mokel
