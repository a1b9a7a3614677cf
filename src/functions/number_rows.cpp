// Handlers and compile rows of the number functions: constants, arithmetic, mathematical
// functions, numbers from texts, colours and date and time.
#include <cmath>
#include <vector>

#include "base/shell.h"
#include "exec/program_walk.h"
#include "elements/element_table.h"
#include "functions/date_time.h"
#include "functions/function_rows.h"
#include "exec/operand_pair.h"
#include "functions/number_math.h"
#include "functions/row_makers.h"
#include "functions/text_ops.h"
#include "image/image_format.h"
#include "platform/host.h"
#include "text/number_text.h"
#include "text/text.h"
#include "values/value_store.h"

namespace mokel {
namespace {

using Num = long double;

// ---- Operand lists -------------------------------------------------------------------------
// The header's data is the number of further operands; all operands are evaluated, left to
// right, each step one operation on the running value and the next operand.

template <Num (*Step)(Num, Num)>
Num exec_fold() {
  // Read before any operand runs, because running operands moves the cursor on from the header.
  int32_t n = own_item().data;
  // The count leaves out this first operand. For 10, 3, 2 with subtract, n is 2 and the value goes
  // 10, 7, 5.
  Num a = run_number();
  while (n-- > 0) a = Step(a, run_number());
  return a;
}

Num add(Num a, Num b) { return a + b; }
Num subtract(Num a, Num b) { return a - b; }
Num multiply(Num a, Num b) { return a * b; }
// A zero divisor is not tested; floating-point rules apply, so 1 / 0 gives infinity and 0 / 0
// not-a-number.
Num divide(Num a, Num b) { return a / b; }

// The one-operand forms.
Num exec_operand() { return run_number(); }
// A subtraction with a single operand is a negation, not the operand itself.
Num exec_negate() { return -run_number(); }
// Likewise a division with a single operand x gives 1 / x.
Num exec_reciprocal() { return 1.0L / run_number(); }

// ---- Functions of one operand --------------------------------------------------------------
// The library functions are taken in double precision, where they are correctly rounded for
// the exact cases programs test: log10 of 1000 is 3, not a hair below it.

template <Num (*F)(Num)>
Num exec_unary() {
  // F is fixed at compile time, so each row gets its own handler and F only needs to map one
  // number to another.
  return F(run_number());
}

// Angles are in radians here and in the other trigonometric functions; f_deg_to_rad and
// f_rad_to_deg convert.
Num f_sin(Num x) { return std::sin(double(x)); }
Num f_cos(Num x) { return std::cos(double(x)); }
Num f_tan(Num x) { return std::tan(double(x)); }
// An operand outside -1 to 1 gives not-a-number, here and in f_arccos.
Num f_arcsin(Num x) { return std::asin(double(x)); }
Num f_arccos(Num x) { return std::acos(double(x)); }
Num f_arctan(Num x) { return std::atan(double(x)); }
// Truncates toward zero, so -2.7 gives -2. The result passes through 32 bits and wraps for large
// operands, as int_part describes.
Num f_int_part(Num x) { return int_part(x); }
// Works on the long double itself, without the narrowing to double of its neighbours.
Num f_abs(Num x) { return std::fabs(x); }
Num f_sqrt(Num x) { return std::sqrt(double(x)); }
// The operand is rounded first: 4.8 is taken as 5 and gives 120.
Num f_factorial(Num x) { return factorial_of(nearest_int(double(x)), shell().factorial); }
Num f_deg_to_rad(Num x) { return x * 0.017453292519943295; }
Num f_rad_to_deg(Num x) { return x * 57.29577951308232; }
// Zero gives negative infinity and a negative operand not-a-number, here and in f_ln.
Num f_log10(Num x) { return std::log10(double(x)); }
Num f_ln(Num x) { return std::log(double(x)); }
Num f_exp(Num x) { return std::exp(double(x)); }
Num f_square(Num x) { return x * x; }

Num exec_random() { return random_real(); }
Num exec_random_times() {
  const Num x = run_number();  // the operand first, then the generator
  return random_real() * x;
}

// ---- Numbers from texts --------------------------------------------------------------------

template <Num (*F)(const Text&)>
Num exec_of_text() {
  Text t;
  run_value(t);
  // F sees a finished text and returns a plain number, so the text functions need no knowledge of
  // the cursor.
  return F(t);
}

Num f_text_length(const Text& t) { return t.length(); }
Num f_text_number(const Text& t) { return text_to_number(t); }
Num f_char_code(const Text& t) { return char_code(t); }
Num f_line_count(const Text& t) { return t.line_count(); }

Num exec_text_find() {
  Text what, in;
  // The sought text is run first and the text searched second, matching kTextFindParams; swapping
  // either side alone would exchange their roles.
  run_value(what);
  run_value(in);
  return in.find(what);
}

// ---- Colours -------------------------------------------------------------------------------

Num exec_colour_shade() {
  // The operands go into locals one statement at a time because C++ leaves the order of evaluating
  // function arguments open, and each run_number moves the cursor.
  const double colour = double(run_number());
  const double brightness = double(run_number());
  return colour_shade(colour, brightness);
}

Num exec_colour_rgb() {
  const double red = double(run_number());
  const double green = double(run_number());
  const double blue = double(run_number());
  return colour_rgb(red, green, blue);
}

// ---- Date and time -------------------------------------------------------------------------

Num exec_time_now() {
  const platform::LocalTime now = platform::host().local_time();
  DateTimeFields f;
  f.year = now.year;
  f.month = now.month;
  f.day = now.day;
  f.hour = now.hour;
  f.minute = now.minute;
  f.second = now.second;
  f.milliseconds = now.milliseconds;
  int64_t t = 0;
  // When the fields cannot be made into a file time, the result is 0.
  return make_file_time(f, t) ? seconds_of_file_time(t) : 0;
}

// The shift between local time and UTC is made on file times, so the seconds are converted there
// and back.
Num f_local_to_utc(Num x) { return seconds_of_file_time(local_to_utc(file_time_of_seconds(x))); }
Num f_utc_to_local(Num x) { return seconds_of_file_time(utc_to_local(file_time_of_seconds(x))); }

Num exec_time_make() {
  int32_t v[7];
  // Runs the operands in the order of kTimeMakeParams and rounds each to an integer. The array's
  // length must equal the number of entries in that table, or operands would be left unrun or read
  // past the end.
  for (int32_t& field : v) field = nearest_int(double(run_number()));
  return make_seconds(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
}

template <int32_t DateTimeFields::*Field>
Num f_time_field(Num x) {
  // The whole moment is split on each query and one field picked, so asking for several fields
  // repeats the split.
  return split_seconds(x).*Field;
}

// ---- Values of the running program ---------------------------------------------------------

Num exec_return_code() { return run_state().return_code; }

// ---- Custom compile forms ------------------------------------------------------------------

// The colour of the centre pixel of the item's own icon, fixed when the program is compiled.
bool compile_colour(int32_t i, const CompileRow&) {
  // `i` indexes the program's records. An icon that is not found is passed on as null, which gives
  // white.
  Icon* icon = icon_buf().find(program_block().records[i].icon_index);
  // Only a number is emitted, so running the item does not look at the icon again.
  emit_number(icon_centre_colour(icon != nullptr ? icon->pixels() : nullptr));
  return true;
}

constexpr int32_t P = kParamCodeBase;
constexpr int32_t kHighestFuncCode = 1000;  // func codes of elements stay below this

// With both parameters left out, white (16777215) is taken at brightness 1: all 11 grey shades
// count, and the result is the first of the group, white again.
constexpr ParamSpec kColourShadeParams[] = {{P + 303, ExprType::Number, 16777215}, {P + 346, ExprType::Number, 1}};
constexpr ParamSpec kColourRgbParams[] = {
    {P + 418, ExprType::Number, 0}, {P + 419, ExprType::Number, 0}, {P + 420, ExprType::Number, 0}};
constexpr ParamSpec kTextFindParams[] = {{P + 293, ExprType::Text}, {P + 292, ExprType::Text}};
constexpr ParamSpec kTimeMakeParams[] = {
    {P + 488, ExprType::Number, 1601}, {P + 489, ExprType::Number, 1}, {P + 490, ExprType::Number, 1},
    {P + 491, ExprType::Number, 0},    {P + 492, ExprType::Number, 0}, {P + 493, ExprType::Number, 0},
    {P + 494, ExprType::Number, 0}};

// Two operands are taken by a handler specialised for their kinds.
template <Num (*Step)(Num, Num)>
bool compile_fused_fold(int32_t i, const CompileRow& row) {
  return compile_operand_pair(i, row, compile_number, fold_sets<Step>());
}

// A list row whose two-operand form may be fused.
template <Num (*Step)(Num, Num)>
CompileRow fusable_list(int32_t code, HandlerRef one) {
  // The custom function does the compiling, but both handlers are still needed:
  // compile_operand_pair receives them through the row for the operand counts and kinds that are
  // not fused.
  CompileRow r;
  r.code = code;
  r.form = Form::Custom;
  r.operand = ExprType::Number;
  r.handler = exec_fold<Step>;
  r.handler2 = one;
  r.custom = compile_fused_fold<Step>;
  return r;
}

// The unfused kind of list: `many` takes two or more operands, `one` exactly one.
CompileRow list(int32_t code, HandlerRef many, HandlerRef one) {
  CompileRow r;
  r.code = code;
  r.form = Form::List;
  r.operand = ExprType::Number;
  r.handler = many;
  r.handler2 = one;
  return r;
}
// The operand is a number unless a row says otherwise; the text functions pass E::Text, which must
// match the run_value of a Text in exec_of_text.
CompileRow operand(int32_t code, HandlerRef h, ExprType type = ExprType::Number) {
  return rows::row(code, Form::Operand, type, h);
}
using rows::params;
CompileRow plain(int32_t code, HandlerRef h) {
  CompileRow r;
  r.code = code;
  r.handler = h;
  return r;
}

std::vector<CompileRow> build_rows() {
  using E = ExprType;
  // Only add, subtract and multiply are fusable; the other folds compile as ordinary lists. Modulo
  // and power with one operand return it unchanged.
  std::vector<CompileRow> rows = {
      fusable_list<add>(39, exec_operand),
      fusable_list<subtract>(40, exec_negate),
      fusable_list<multiply>(41, exec_operand),
      list(42, exec_fold<divide>, exec_reciprocal),
      list(89, exec_fold<number_modulo>, exec_operand),
      list(111, exec_fold<number_power>, exec_operand),
      operand(90, exec_unary<f_sin>),
      operand(91, exec_unary<f_cos>),
      operand(92, exec_unary<f_tan>),
      operand(93, exec_unary<number_cotan>),
      operand(94, exec_unary<f_arcsin>),
      operand(95, exec_unary<f_arccos>),
      operand(96, exec_unary<f_arctan>),
      operand(97, exec_unary<number_arccotan>),
      operand(99, exec_unary<f_int_part>),
      operand(100, exec_unary<frac_part>),
      operand(101, exec_unary<f_abs>),
      operand(102, exec_unary<f_sqrt>),
      operand(103, exec_unary<f_factorial>),
      operand(106, exec_unary<f_deg_to_rad>),
      operand(107, exec_unary<f_rad_to_deg>),
      operand(108, exec_unary<f_log10>),
      operand(109, exec_unary<f_ln>),
      operand(110, exec_unary<f_exp>),
      operand(424, exec_unary<f_square>),
      operand(284, exec_of_text<f_text_length>, E::Text),
      operand(286, exec_of_text<f_text_number>, E::Text),
      operand(296, exec_of_text<f_char_code>, E::Text),
      operand(380, exec_of_text<f_line_count>, E::Text),
      params(291, exec_text_find, kTextFindParams),
      params(345, exec_colour_shade, kColourShadeParams),
      params(417, exec_colour_rgb, kColourRgbParams),
      plain(484, exec_time_now),
      operand(485, exec_unary<f_local_to_utc>),
      operand(486, exec_unary<f_utc_to_local>),
      params(487, exec_time_make, kTimeMakeParams),
      operand(495, exec_unary<f_time_field<&DateTimeFields::year>>),
      operand(496, exec_unary<f_time_field<&DateTimeFields::month>>),
      operand(497, exec_unary<f_time_field<&DateTimeFields::day>>),
      operand(498, exec_unary<f_time_field<&DateTimeFields::day_of_week>>),
      operand(499, exec_unary<f_time_field<&DateTimeFields::hour>>),
      operand(500, exec_unary<f_time_field<&DateTimeFields::minute>>),
      operand(501, exec_unary<f_time_field<&DateTimeFields::second>>),
      operand(502, exec_unary<f_time_field<&DateTimeFields::milliseconds>>),
      plain(245, exec_return_code),
  };
  CompileRow random = operand(104, exec_random_times);
  // Replaces the form set by operand(): with an operand the random number is multiplied by it,
  // without one handler2 gives the bare random number.
  random.form = Form::OptionalOperand;
  random.handler2 = exec_random;
  rows.push_back(random);

  CompileRow colour;
  colour.code = 301;
  colour.form = Form::Custom;
  colour.custom = compile_colour;
  rows.push_back(colour);

  // The named constants: pi, e, the directions, the key codes (the engine has the digits).
  for (int32_t code = 0; code < kHighestFuncCode; ++code) {
    // These codes get no constant row, whatever constant_value would answer for them.
    if (code >= 16 && code <= 26) continue;
    // A code without a constant gives an empty optional and no row. The loop does not look at the
    // rows already made, so a code handled above must not have a constant as well.
    if (std::optional<double> v = constant_value(code)) {
      CompileRow c;
      c.code = code;
      c.form = Form::Constant;
      c.number = *v;
      rows.push_back(c);
    }
  }
  return rows;
}

}  // namespace

std::span<const CompileRow> number_function_rows() {
  // Built on the first call and then left unchanged, so the returned span stays valid for the rest
  // of the run.
  static const std::vector<CompileRow> rows = build_rows();
  return rows;
}

}  // namespace mokel
