// Handlers and compile rows of the text functions: constants, program texts, sub-texts and
// lines, joining, case, numbers and characters as texts, and date and time texts.
//
// A text handler assigns its result to the Text the caller passes; operands are evaluated into
// texts of the handler's own, so a result never aliases what it is computed from.
#include <vector>

#include "base/shell.h"
#include "functions/date_time.h"
#include "functions/function_rows.h"
#include "functions/text_ops.h"
#include "image/image_format.h"
#include "text/number_text.h"
#include "text/text.h"

namespace mokel {
namespace {

// Brings a number operand to the integer that the text_ops functions take, by nearest_int and not
// by truncation.
int32_t run_int() { return nearest_int(double(run_number())); }

// ---- Constants and program texts -----------------------------------------------------------

void exec_new_line(Text& out) { out.assign("\r\n"); }
void exec_command_line(Text& out) { out.assign(shell().command_line); }
void exec_program_file(Text& out) { out.assign(shell().program_file_name); }
void exec_command_line_param(Text& out) {
  // The operand is a word index counted from 0. The line is split again on each call, and a
  // negative index or one past the last word gives the empty text.
  const int32_t n = run_int();
  out = command_line_word(Text(shell().command_line), n);
}

// ---- Sub-texts, lines, joining, case -------------------------------------------------------

void exec_text_left(Text& out) {
  // Operands are run in the order of kLeftParams, the count before the text, so this order and the
  // table must change together.
  const int32_t n = run_int();
  Text t;
  run_value(t);
  out = text_left(t, n);
}

void exec_text_from(Text& out) {
  const int32_t p = run_int();
  Text t;
  run_value(t);
  out = text_from(t, p);
}

void exec_text_mid(Text& out) {
  const int32_t pos = run_int();
  const int32_t count = run_int();
  Text t;
  run_value(t);
  // Position and count go to Text::mid as they are, while the left and from handlers go through
  // the clamping functions of text_ops.
  out = t.mid(pos, count);
}

void exec_text_line(Text& out) {
  const int32_t n = run_int();
  Text t;
  run_value(t);
  out = t.line(n);
}

// data: operands - 1.
void exec_text_join(Text& out) {
  // The loop tests after each pass, so it runs once more than this value: with data 2, n is 2, 1
  // and 0 at the tests and three operands are read. At least one is always read.
  int32_t n = own_item().data;
  Text result;
  do {
    // A new text for each pass, so nothing of the previous operand carries over into the next.
    Text part;
    run_value(part);
    result.append(part);
  } while (n-- > 0);
  out = std::move(result);
}

// Second handler of the join row: it hands a single operand through without the count or the
// appending loop.
void exec_text_operand(Text& out) { run_value(out); }

// The operand is evaluated straight into out and its case changed there, so no second text is
// needed.
void exec_text_lower(Text& out) {
  run_value(out);
  out.to_lower();
}
void exec_text_upper(Text& out) {
  run_value(out);
  out.to_upper();
}

// ---- Numbers and characters ----------------------------------------------------------------

void exec_number_text(Text& out) { number_to_text(double(run_number()), out); }
// char_text keeps only the low 8 bits: 321 gives code 65, "A", and -1 gives code 255.
void exec_char_text(Text& out) { out = char_text(run_int()); }
void exec_text_two_digits(Text& out) { out = text_two_digits(run_int()); }
void exec_text_hex(Text& out) { out = text_hex(run_int()); }

// ---- Date and time -------------------------------------------------------------------------

template <Text (*F)(const DateTimeFields&)>
void exec_date_time_text(Text& out) {
  // The seconds reach split_seconds without the rounding of run_int. F is a template argument, so
  // each format becomes a handler of its own that needs no data from the row.
  out = F(split_seconds(run_number()));
}

// ---- Rows ----------------------------------------------------------------------------------

constexpr int32_t P = kParamCodeBase;
// In these four tables the text, code P + 292, comes last, as the handlers run it last.
constexpr ParamSpec kLeftParams[] = {{P + 278, ExprType::Number, 1}, {P + 292, ExprType::Text}};
constexpr ParamSpec kFromParams[] = {{P + 280, ExprType::Number, 0}, {P + 292, ExprType::Text}};
constexpr ParamSpec kMidParams[] = {
    {P + 282, ExprType::Number, 0}, {P + 283, ExprType::Number, 1}, {P + 292, ExprType::Text}};
constexpr ParamSpec kLineParams[] = {{P + 382, ExprType::Number, 0}, {P + 292, ExprType::Text}};

// The operand type defaults to Text, so rows whose handler calls run_number must name E::Number.
CompileRow row(int32_t code, Form form, HandlerRef h, ExprType operand = ExprType::Text) {
  CompileRow r;
  r.code = code;
  r.form = form;
  r.operand = operand;
  r.handler = h;
  return r;
}
CompileRow params(int32_t code, HandlerRef h, std::span<const ParamSpec> p) {
  CompileRow r = row(code, Form::Params, h);
  // The row holds only a span, so the table must outlive it; the constexpr arrays above last as
  // long as the program.
  r.params = p;
  return r;
}

std::vector<CompileRow> build_rows() {
  using E = ExprType;
  std::vector<CompileRow> r = {
      row(523, Form::None, exec_new_line),
      row(244, Form::None, exec_command_line),
      row(581, Form::None, exec_program_file),
      row(580, Form::Operand, exec_command_line_param, E::Number),
      params(277, exec_text_left, kLeftParams),
      params(279, exec_text_from, kFromParams),
      params(281, exec_text_mid, kMidParams),
      params(381, exec_text_line, kLineParams),
      row(289, Form::Operand, exec_text_lower),
      row(290, Form::Operand, exec_text_upper),
      row(287, Form::Operand, exec_number_text, E::Number),
      row(297, Form::Operand, exec_char_text, E::Number),
      row(512, Form::Operand, exec_text_two_digits, E::Number),
      row(513, Form::Operand, exec_text_hex, E::Number),
      row(503, Form::Operand, exec_date_time_text<date_text_dmy>, E::Number),
      row(504, Form::Operand, exec_date_time_text<date_text_mdy>, E::Number),
      row(505, Form::Operand, exec_date_time_text<date_text_ymd>, E::Number),
      row(506, Form::Operand, exec_date_time_text<time_text>, E::Number),
      row(507, Form::Operand, exec_date_time_text<time_text_12>, E::Number),
  };
  // Built apart from the list because row() sets one handler and the join needs two.
  CompileRow join = row(285, Form::List, exec_text_join);
  join.handler2 = exec_text_operand;
  r.push_back(join);
  return r;
}

}  // namespace

std::span<const CompileRow> text_function_rows() {
  // Built on the first call and not changed afterwards, so the returned span stays valid for later
  // callers.
  static const std::vector<CompileRow> rows = build_rows();
  return rows;
}

void add_function_rows() {
  add_compile_rows(ExprType::Number, number_function_rows());
  add_compile_rows(ExprType::Logic, logic_function_rows());
  add_compile_rows(ExprType::Text, text_function_rows());
}

}  // namespace mokel
