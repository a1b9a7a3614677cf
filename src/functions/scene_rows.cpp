// Handlers and compile rows of the map, background-cut and sprite elements that draw nothing.
#include "functions/scene_rows.h"

#include <algorithm>
#include <cstring>

#include "exec/compiler.h"
#include "exec/control.h"
#include "exec/exec.h"
#include "exec/value_slots.h"
#include "graphics/palette.h"
#include "image/image_format.h"
#include "scene/scene.h"
#include "text/number_text.h"
#include "values/sprite_slot.h"
#include "values/value_store.h"

namespace mokel {
namespace {

using Num = long double;
using E = ExprType;
constexpr int32_t P = kParamCodeBase;

int32_t cell_operand() { return nearest_int(double(run_number())); }
// A position or size in fields as scene pixels (x 32, rounded), widened so that clipping
// arithmetic cannot overflow.
int64_t pixel_operand() { return scaled_int(double(run_number()), 32.0); }

Map map_operand() {
  Map m;
  run_value(m);
  return m;
}

// ---- Maps ----------------------------------------------------------------------------------

// The cell named by the parameters map_cell_map, map_cell_x and map_cell_y; the empty cell
// outside the map.
MapCellValue cell_operands() {
  const Map m = map_operand();
  const int32_t x = cell_operand();
  const int32_t y = cell_operand();
  return m.cell(x, y);
}

void exec_map_icon(Icon& out) { out = cell_operands().icon; }

template <int kWhich>
Num exec_map_cell_number() {
  return cell_number(cell_operands().cell_param, cell_number_field(kWhich));
}
template <int kWhich>
uint8_t exec_map_cell_flag() {
  return cell_flag(cell_operands().cell_param, kWhich) ? 1 : 0;
}

void exec_map_paste(Map& out) {
  Map dst = map_operand();
  const int32_t dx = cell_operand(), dy = cell_operand();
  const Map src = map_operand();
  const int32_t sx = cell_operand(), sy = cell_operand();
  const int32_t w = cell_operand(), h = cell_operand();
  copy_region(dst, dx, dy, src, sx, sy, w, h);
  out = std::move(dst);
}

template <bool kWidth>
Num exec_map_size() {
  const Map m = map_operand();
  return kWidth ? m.width() : m.height();
}
// Without an operand: the scene map.
template <bool kWidth>
Num exec_scene_map_size() {
  const Map& m = map_buf().get(0);
  return kWidth ? m.width() : m.height();
}

void exec_no_icon(Icon& out) { out = Icon(); }

// ---- Cuts of the background ----------------------------------------------------------------

// One axis of a block of the background: a start before 0 shortens the block by as much, then
// the start stays inside the side and the block ends inside it.
void clip_to_side(int64_t& start, int64_t& size, int64_t side) {
  if (start < 0) {
    size += start;
    start = 0;
  }
  start = std::min(start, side);
  size = std::min(size, side - start);
}

bool background_ready() {
  const SceneState& s = scene();
  return s.background != nullptr && s.width > 0 && s.height > 0;
}

// The 32 x 32 block whose lower-left corner is at the position; a block cut by the scene's
// edges is centred in an icon otherwise 0.
void exec_background_icon(Icon& out) {
  int64_t x = pixel_operand(), y = pixel_operand();
  out = Icon();
  if (!background_ready()) return;
  SceneState& s = scene();
  int64_t w = kIconSize, h = kIconSize;
  clip_to_side(x, w, s.width);
  clip_to_side(y, h, s.height);
  if (w <= 0 || h <= 0) return;
  Icon icon;
  icon.new_blank();
  uint8_t* px = icon.writable_pixels();
  const int64_t ox = (kIconSize - w) / 2, oy = (kIconSize - h) / 2;
  for (int64_t r = 0; r < h; r++)
    std::memcpy(px + (oy + r) * kIconSize + ox, s.background_row(static_cast<int32_t>(y + r)) + x, static_cast<size_t>(w));
  out = std::move(icon);
}

// A copy of a rectangle of the background, clipped to the scene.
void exec_background_picture(Picture& out) {
  int64_t x = pixel_operand(), y = pixel_operand();
  int64_t w = pixel_operand(), h = pixel_operand();
  out = Picture();
  if (!background_ready()) return;
  SceneState& s = scene();
  clip_to_side(x, w, s.width);
  clip_to_side(y, h, s.height);
  if (w <= 0 || h <= 0) return;
  Picture p;
  p.new_blank(static_cast<int32_t>(w), static_cast<int32_t>(h));
  uint8_t* px = p.writable_pixels();
  for (int64_t r = 0; r < h; r++)
    std::memcpy(px + r * w, s.background_row(static_cast<int32_t>(y + r)) + x, static_cast<size_t>(w));
  out = std::move(p);
}

// The colour number of the background pixel at the point; 0 outside the background.
Num exec_point_colour() {
  const int64_t x = pixel_operand(), y = pixel_operand();
  if (!background_ready()) return 0;
  SceneState& s = scene();
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
  return colour_of(s.background_row(static_cast<int32_t>(y))[x]);
}

// ---- Sprite variables ----------------------------------------------------------------------

// A query of the sprite variable the item refers to, addressed like a read of it. A bad
// element is reported and reads as 0.
template <class R, R (*Read)(int32_t slot, const Sprite& s), int32_t (*Locate)()>
R exec_sprite_query() {
  const int32_t element = Locate();
  const Sprite* s = sprite_buf().find(element);
  if (s == nullptr) {
    sprite_buf().at(element);  // reports the bad element
    return R{};
  }
  return Read(element, *s);
}

template <class R, R (*Read)(int32_t, const Sprite&)>
bool compile_sprite_query(int32_t i, const CompileRow&) {
  VariableRef ref;
  if (!resolve_variable(i, ValueType::Sprite, true, ref)) return false;
  HandlerRef h;
  switch (ref.variant) {
    case kGlobal: h = exec_sprite_query<R, Read, locate_global<SpriteSlots>>; break;
    case kGlobalList: h = exec_sprite_query<R, Read, locate_global_list<SpriteSlots>>; break;
    case kLocal: h = exec_sprite_query<R, Read, locate_local<SpriteSlots>>; break;
    default: h = exec_sprite_query<R, Read, locate_local_list<SpriteSlots>>; break;
  }
  emit(h, ref.data, ref.param);
  return true;
}

Num sprite_x(int32_t, const Sprite& s) { return s.pos_x; }
Num sprite_y(int32_t, const Sprite& s) { return s.pos_y; }
Num sprite_angle(int32_t, const Sprite& s) { return s.angle; }
// A requested phase that the next step shows, otherwise the phase the animation shows next.
Num sprite_phase(int32_t a, const Sprite&) { return sprites::upcoming_phase(a); }
uint8_t sprite_visible(int32_t, const Sprite& s) { return s.visible ? 1 : 0; }
uint8_t sprite_moving(int32_t, const Sprite& s) { return s.steps_left > 0 ? 1 : 0; }

template <class R, R (*Read)(int32_t, const Sprite&)>
CompileRow sprite_query(int32_t code) {
  return {.code = code, .form = Form::Custom, .custom = compile_sprite_query<R, Read>};
}

// ---- All sprites and the sprite area -------------------------------------------------------

// Every slot moves by the value in fields, along x (kX) or y, without a motion.
template <bool kX>
void exec_sprites_move() {
  const double v = double(run_number());
  SpriteBuf& buf = sprite_buf();
  for (int32_t a = 0; a < buf.count(); a++) {
    Sprite& s = *buf.find(a);
    if (kX) {
      s.target_x += v;
      s.pos_x += v;
      s.x_pixel = scaled_int(s.pos_x, 32.0);
    } else {
      s.target_y += v;
      s.pos_y += v;
      s.y_pixel = scaled_int(s.pos_y, 32.0);
    }
  }
  mark_all();
}

constexpr double kAreaLimit = 32000000.0;

// An edge of the sprite area in pixels, kept within -32000000 .. 32000000 (an infinite or
// not-a-number value gives the nearest limit, the low one for not-a-number). The scene is
// redrawn only when the edge changes.
template <int32_t SpriteArea::*kEdge>
void exec_set_area_edge() {
  double px = double(run_number()) * 32.0;
  if (!(px >= -kAreaLimit)) px = -kAreaLimit;
  if (px > kAreaLimit) px = kAreaLimit;
  const int32_t v = nearest_int(px);
  SpriteArea& area = scene().area;
  if (area.*kEdge == v) return;
  area.*kEdge = v;
  mark_all();
}

template <int32_t SpriteArea::*kEdge>
Num exec_area_edge() {
  return scene().area.*kEdge / 32.0L;
}

// ---- Rows ----------------------------------------------------------------------------------

constexpr ParamSpec kMapCellParams[] = {{P + 553, E::Map}, {P + 551, E::Number, 0}, {P + 552, E::Number, 0}};
constexpr ParamSpec kMapPasteParams[] = {
    {P + 553, E::Map},           {P + 551, E::Number, 0},       {P + 552, E::Number, 0},
    {P + 564, E::Map},           {P + 565, E::Number, 0},       {P + 566, E::Number, 0},
    {P + 567, E::Number, kCopyRegionAll}, {P + 568, E::Number, kCopyRegionAll}};
constexpr ParamSpec kBlockCornerParams[] = {{P + 391, E::Number, 0}, {P + 392, E::Number, 0}};
constexpr ParamSpec kPointParams[] = {{P + 422, E::Number, 0}, {P + 423, E::Number, 0}};
constexpr ParamSpec kBlockParams[] = {
    {P + 391, E::Number, 0}, {P + 392, E::Number, 0}, {P + 393, E::Number, 2000000}, {P + 394, E::Number, 2000000}};

CompileRow none(int32_t code, HandlerRef h) { return {.code = code, .form = Form::None, .handler = h}; }
CompileRow number_operand(int32_t code, HandlerRef h) {
  return {.code = code, .form = Form::Operand, .operand = E::Number, .handler = h};
}
CompileRow params(int32_t code, HandlerRef h, std::span<const ParamSpec> p) {
  return {.code = code, .form = Form::Params, .handler = h, .params = p};
}
CompileRow optional_map(int32_t code, HandlerRef with, HandlerRef without) {
  return {.code = code, .form = Form::OptionalOperand, .operand = E::Map, .handler = with, .handler2 = without};
}

const CompileRow kCommandRows[] = {
    number_operand(570, exec_sprites_move<true>),
    number_operand(571, exec_sprites_move<false>),
    number_operand(572, exec_set_area_edge<&SpriteArea::ax1>),
    number_operand(573, exec_set_area_edge<&SpriteArea::ay1>),
    number_operand(574, exec_set_area_edge<&SpriteArea::ax2>),
    number_operand(575, exec_set_area_edge<&SpriteArea::ay2>),
};

const CompileRow kNumberRows[] = {
    optional_map(549, exec_map_size<true>, exec_scene_map_size<true>),
    optional_map(550, exec_map_size<false>, exec_scene_map_size<false>),
    params(555, exec_map_cell_number<1>, kMapCellParams),
    params(556, exec_map_cell_number<2>, kMapCellParams),
    params(557, exec_map_cell_number<3>, kMapCellParams),
    params(421, exec_point_colour, kPointParams),
    sprite_query<Num, sprite_x>(250),
    sprite_query<Num, sprite_y>(251),
    sprite_query<Num, sprite_angle>(252),
    sprite_query<Num, sprite_phase>(636),
    none(572, exec_area_edge<&SpriteArea::ax1>),
    none(573, exec_area_edge<&SpriteArea::ay1>),
    none(574, exec_area_edge<&SpriteArea::ax2>),
    none(575, exec_area_edge<&SpriteArea::ay2>),
};

const CompileRow kLogicRows[] = {
    params(558, exec_map_cell_flag<1>, kMapCellParams),
    params(559, exec_map_cell_flag<2>, kMapCellParams),
    params(560, exec_map_cell_flag<3>, kMapCellParams),
    params(561, exec_map_cell_flag<4>, kMapCellParams),
    params(562, exec_map_cell_flag<5>, kMapCellParams),
    sprite_query<uint8_t, sprite_moving>(253),
    sprite_query<uint8_t, sprite_visible>(254),
};

const CompileRow kIconRows[] = {
    none(249, exec_no_icon),
    params(554, exec_map_icon, kMapCellParams),
    params(396, exec_background_icon, kBlockCornerParams),
};

const CompileRow kPictureRows[] = {
    params(395, exec_background_picture, kBlockParams),
};

const CompileRow kMapRows[] = {
    params(563, exec_map_paste, kMapPasteParams),
};

}  // namespace

void add_scene_rows() {
  add_compile_rows(E::Command, kCommandRows);
  add_compile_rows(E::Number, kNumberRows);
  add_compile_rows(E::Logic, kLogicRows);
  add_compile_rows(E::Icon, kIconRows);
  add_compile_rows(E::Picture, kPictureRows);
  add_compile_rows(E::Map, kMapRows);
}

}  // namespace mokel
