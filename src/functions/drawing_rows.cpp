/*
 * Twelve drawing commands, each a handler paired with a ParamSpec table in kRows. A handler reads
 * its operands one after another through the run_ helpers, in the order its table lists them, so
 * the two must change together. A pen colour or pen width it reads stays behind in one shared
 * DrawState, which carries over from command to command until reset_drawing. Pixels go straight
 * into the scene's background buffer, and the area a primitive reports as touched is passed to
 * mark. add_drawing_rows hands the table to the compiler under the Command type.
 */
#include "functions/drawing_rows.h"

#include <string>
#include <vector>

#include "base/runtime_error.h"
#include "exec/exec.h"
#include "functions/row_makers.h"
#include "graphics/palette.h"
#include "graphics/text_raster.h"
#include "image/image_format.h"
#include "scene/scene.h"
#include "text/codepage.h"
#include "text/number_text.h"
#include "text/text.h"
#include "values/image_value.h"

namespace mokel {
namespace {

struct DrawingGlobals {
  draw::DrawState state;
  bool font_reported = false;  // a missing font is reported once per run
};
// Built on the first call, so no other static initialiser can reach it before it exists.
DrawingGlobals& globals() {
  static DrawingGlobals g;
  return g;
}

// ---- Operands ------------------------------------------------------------------------------

// A colour number, rounded, as the nearest palette index; it becomes the pen colour.
uint8_t run_colour() {
  // The rounded number is cast to unsigned before the palette lookup, so -1 arrives there as
  // 0xFFFFFFFF.
  const uint8_t c = index_of(static_cast<uint32_t>(nearest_int(static_cast<double>(run_number()))));
  globals().state.pen_colour = c;
  return c;
}
// A position or size in fields, in pixels.
int32_t run_pixels() { return scaled_int(static_cast<double>(run_number()), kPixelsPerField); }
int32_t run_int() { return nearest_int(static_cast<double>(run_number())); }
// A pen width in pixels; it becomes the pen width.
int32_t run_pen_width() { return globals().state.pen_width = run_int(); }

// With no background buffer the view is empty, but the handlers still read their operands, so a
// colour or width operand still updates the pen.
draw::PixelView background() {
  SceneState& s = scene();
  if (s.background == nullptr) return {};
  return {s.background, s.width, s.height};
}

// A full redraw takes precedence over the rectangle; when neither flag is set, nothing is marked.
void mark(const draw::Touched& t) {
  if (t.all) mark_all();
  else if (t.any) mark_rect(t.x1, t.y1, t.x2, t.y2);
}

// ---- Handlers ------------------------------------------------------------------------------

void exec_draw_point() {
  const uint8_t c = run_colour();
  const int32_t w = run_pen_width();
  // Separate initialisers run left to right, which keeps x before y; as arguments of one call the
  // reads would have no fixed order.
  const int32_t x = run_pixels(), y = run_pixels();
  mark(draw::brush_dot(background(), x, y, w, c));
}

void exec_draw_line() {
  const uint8_t c = run_colour();
  const int32_t w = run_pen_width();
  const int32_t x1 = run_pixels(), y1 = run_pixels(), x2 = run_pixels(), y2 = run_pixels();
  mark(draw::draw_line(background(), x1, y1, x2, y2, w, c));
}

void exec_draw_rectangle() {
  const uint8_t c = run_colour();
  const int32_t w = run_pen_width();
  const int32_t x1 = run_pixels(), y1 = run_pixels(), x2 = run_pixels(), y2 = run_pixels();
  mark(draw::draw_rectangle(background(), x1, y1, x2, y2, w, c));
}

void exec_fill_rectangle() {
  const uint8_t c = run_colour();
  const int32_t x1 = run_pixels(), y1 = run_pixels(), x2 = run_pixels(), y2 = run_pixels();
  mark(draw::fill_rectangle(background(), x1, y1, x2, y2, c));
}

void exec_flood_fill() {
  const uint8_t c = run_colour();
  const int32_t x = run_pixels(), y = run_pixels();
  mark(draw::flood_fill(background(), globals().state, x, y, c));
}

void exec_draw_circle() {
  const uint8_t c = run_colour();
  const int32_t t = run_pen_width();
  const int32_t x = run_pixels(), y = run_pixels();
  // The radius is passed on as read, with no rounding or scaling here, unlike the centre, which is
  // already in pixels.
  const double radius = static_cast<double>(run_number());
  mark(draw::draw_circle(background(), x, y, radius, t, c));
}

void exec_fill_circle() {
  const uint8_t c = run_colour();
  const int32_t x = run_pixels(), y = run_pixels();
  // A filled circle is a single brush dot whose width is this scaled size; the stored pen width
  // stays as it was.
  const int32_t d = scaled_int(static_cast<double>(run_number()), kDrawSizeScale);
  mark(draw::brush_dot(background(), x, y, d, c));
}

void exec_fill_triangle() {
  const uint8_t c = run_colour();
  std::array<int32_t, 3> xs{}, ys{};
  // The comma operator finishes each x before its y, so the six numbers are read as x1, y1, x2,
  // y2, x3, y3.
  for (int i = 0; i < 3; i++) xs[i] = run_pixels(), ys[i] = run_pixels();
  mark(draw::fill_triangle(background(), xs, ys, c));
}

void exec_draw_ball() {
  const uint8_t c = run_colour();
  const int32_t x = run_pixels(), y = run_pixels();
  const int32_t d = scaled_int(static_cast<double>(run_number()), kDrawSizeScale);
  mark(draw::draw_ball(background(), x, y, d, c));
}

// A missing font draws nothing; the first time, a box says which file is missing.
void report_font_failure(const std::string& why) {
  // The flag is set before the box is shown and cleared by reset_drawing, so later failures in the
  // same run return here silently, whatever their reason.
  if (globals().font_reported) return;
  globals().font_reported = true;
  show_error_box("Mokel", "draw_text: " + why, BoxIcon::Warning);
}

// Renders the text as a one-bit mask, then paints that mask in the pen colour. All thirteen
// operands are read before the buffers are checked, so leaving early skips no operand.
void exec_draw_text() {
  Text t;
  run_value(t);
  const uint8_t c = run_colour();
  text::TextRequest r;
  r.x = run_pixels(), r.y = run_pixels();
  r.angle = static_cast<double>(run_number());
  r.height = static_cast<double>(run_number());
  r.width_factor = static_cast<double>(run_number());
  r.bold = run_logic() != 0, r.italic = run_logic() != 0, r.underline = run_logic() != 0;
  r.strike_out = run_logic() != 0, r.serif = run_logic() != 0, r.fixed = run_logic() != 0;

  SceneState& s = scene();
  if (s.background == nullptr || s.scratch == nullptr) return;
  const text::TextLayout layout = text::layout_text(r, s.height);
  std::vector<std::u16string> lines;
  for (std::string_view l : text::split_lines(std::string_view(t.c_str(), t.length()), t.line_count())) {
    // Codepage 1250 has one byte per character, so the UTF-16 line has exactly as many units as
    // the source line has bytes.
    std::u16string u(l.size(), u' ');
    for (size_t i = 0; i < l.size(); i++) u[i] = cp1250_char_to_utf16(static_cast<unsigned char>(l[i]));
    lines.push_back(std::move(u));
  }
  // The mask lives in the scratch buffer (W x H bytes hold the W x H bits with room to spare).
  const draw::BitMask mask{s.scratch, s.width, s.height, draw::mask_stride(s.width)};
  // Bits left in the scratch buffer by earlier work would be painted as text, so stride times
  // height bytes are zeroed first.
  std::fill_n(mask.bits, static_cast<size_t>(mask.stride) * mask.height, uint8_t{0});
  // On failure the function ends before apply_mask, so the background keeps its pixels even if
  // some bits were already set in the mask.
  if (!text::font_library().render(layout, lines, mask)) return report_font_failure(text::font_library().error());
  draw::apply_mask(background(), mask, c);
  mark_all();
}

void exec_background_disp() {
  Picture p;
  run_value(p);
  const int32_t x = run_pixels(), y = run_pixels();
  const int32_t bx = run_pixels(), by = run_pixels(), bw = run_pixels(), bh = run_pixels();
  const PixelState kind = p.classify();
  // A fully transparent picture has nothing to copy, but this test comes after all seven operands
  // are read.
  if (kind == PixelState::Transparent) return;
  mark(draw::copy_block(background(), p.pixels(), p.width(), p.height(), x, y, bx, by, bw, bh,
                        kind == PixelState::Partial));
}

void exec_background_shade() {
  Picture p;
  run_value(p);
  const int32_t x = run_pixels(), y = run_pixels();
  mark(draw::shade_under(background(), p.pixels(), p.width(), p.height(), x, y, darkening_table()));
}

// ---- Rows ----------------------------------------------------------------------------------

constexpr int32_t P = kParamCodeBase;
constexpr double kWhite = 16777215;
// Default block width and height for background_disp, in fields; run_pixels converts it like a
// value given by the program.
constexpr double kWhole = 2000000;
using E = ExprType;

// A parameter is identified by its func code plus the base; with a base of 20000, num(303, kWhite)
// describes parameter 20303.
constexpr ParamSpec num(int32_t code, double def) { return {P + code, E::Number, def}; }
constexpr ParamSpec logic(int32_t code) { return {P + code, E::Logic, 0, false}; }

// Codes 303 and 304, colour and pen width, appear in several tables, so changing what either means
// affects the other commands that list it.
constexpr ParamSpec kPoint[] = {num(303, kWhite), num(304, 1), num(306, 0), num(307, 0)};
constexpr ParamSpec kLine[] = {num(303, kWhite), num(304, 1), num(309, 0), num(310, 0), num(311, 1), num(312, 1)};
constexpr ParamSpec kRectangle[] = {num(303, kWhite), num(304, 1), num(314, 0),
                                    num(315, 0),      num(316, 1), num(317, 1)};
constexpr ParamSpec kFillRectangle[] = {num(303, kWhite), num(319, 0), num(320, 0), num(321, 1), num(322, 1)};
constexpr ParamSpec kFloodFill[] = {num(303, kWhite), num(324, 0), num(325, 0)};
constexpr ParamSpec kCircle[] = {num(303, kWhite), num(304, 1), num(327, 1), num(328, 1), num(329, 1)};
constexpr ParamSpec kFillCircle[] = {num(303, kWhite), num(331, 1), num(332, 1), num(333, 1)};
// The defaults give the corners (0, 0), (1, 0) and (0, 1), a right triangle with short sides of
// one field.
constexpr ParamSpec kTriangle[] = {num(303, kWhite), num(335, 0), num(336, 0), num(337, 1),
                                   num(338, 0),      num(339, 0), num(340, 1)};
constexpr ParamSpec kBall[] = {num(303, kWhite), num(342, 1), num(343, 1), num(344, 1)};
constexpr ParamSpec kText[] = {{P + 379, E::Text}, num(303, kWhite), num(368, 0), num(369, 0), num(370, 0),
                               num(371, -0.5),     num(372, 1),      logic(373),  logic(374),  logic(375),
                               logic(376),         logic(377),       logic(378)};
constexpr ParamSpec kBackgroundDisp[] = {{P + 388, E::Picture}, num(389, 0), num(390, 0),  num(391, 0),
                                         num(392, 0),           num(393, kWhole), num(394, kWhole)};
// Shares the picture and position codes 388 to 390 with background_disp but takes no source block.
constexpr ParamSpec kBackgroundShade[] = {{P + 388, E::Picture}, num(389, 0), num(390, 0)};

using rows::params;

// The array has static storage, so the span from drawing_command_rows stays valid for the whole
// program.
const CompileRow kRows[] = {
    params(305, exec_draw_point, kPoint),
    params(308, exec_draw_line, kLine),
    params(313, exec_draw_rectangle, kRectangle),
    params(318, exec_fill_rectangle, kFillRectangle),
    params(323, exec_flood_fill, kFloodFill),
    params(326, exec_draw_circle, kCircle),
    params(330, exec_fill_circle, kFillCircle),
    params(334, exec_fill_triangle, kTriangle),
    params(341, exec_draw_ball, kBall),
    params(367, exec_draw_text, kText),
    params(387, exec_background_disp, kBackgroundDisp),
    params(397, exec_background_shade, kBackgroundShade),
};

}  // namespace

draw::DrawState& draw_state() { return globals().state; }

// Without clearing the flag, a second run would stay silent about a missing font.
void reset_drawing() {
  globals().state.reset();
  globals().font_reported = false;
}

std::span<const CompileRow> drawing_command_rows() { return kRows; }

void add_drawing_rows() { add_compile_rows(ExprType::Command, kRows); }

}  // namespace mokel
