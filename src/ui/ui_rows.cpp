/*
 * Connects the console, the main window texts, the message box and the input dialog to the
 * compiler. Small handlers fetch their parameters, call the function that does the work and pass
 * its result on; constant tables tie the handlers to numeric codes. A code can stand in more than
 * one table: 576 toggles the console as a command but reads its mode as a logic value. add_ui_rows
 * hands the tables to the compiler, one for each expression type used here.
 */
#include "ui/ui_rows.h"

#include "image/image_format.h"
#include "text/number_text.h"
#include "ui/console.h"
#include "ui/input_dialog.h"
#include "ui/message_box.h"

namespace mokel {
namespace {

// ---- Console -------------------------------------------------------------------------------

void exec_console_toggle() { console_switch(!console_state().console_mode); }
// Logic values are single bytes holding 0 or 1, hence the explicit choice.
uint8_t exec_console_on() { return console_state().console_mode ? 1 : 0; }

void exec_console_write() {
  Text t;
  run_value(t);
  console_write(t, false);
}
void exec_console_error() {
  Text t;
  run_value(t);
  console_write(t, true);
}
void exec_console_read(Text& out) { console_read(out); }

// ---- Main window texts ---------------------------------------------------------------------

void exec_set_status_text() {
  Text t;
  run_value(t);
  set_status_text(t);
}
void exec_set_caption_text() {
  Text t;
  run_value(t);
  set_caption_text(t);
}
void exec_status_text(Text& out) { out = console_state().status; }
void exec_caption_text(Text& out) { out = console_state().caption; }

// ---- Message box ---------------------------------------------------------------------------

// Parameters in order: caption, message, icon, buttons, default button.
int32_t run_message_box() {
  Text caption, text;
  run_value(caption);
  run_value(text);
  // The run calls stand in separate statements because C++ leaves the evaluation order of function
  // arguments open; nested in the call below, they could take the parameters in the wrong order.
  const int32_t icon = nearest_int(double(run_number()));
  const int32_t buttons = nearest_int(double(run_number()));
  const int32_t default_button = nearest_int(double(run_number()));
  return show_message_box(caption, text, message_box_style(icon, buttons, default_button));
}
long double exec_message_box() { return run_message_box(); }
// The command form shows the same box and drops the number of the button pressed.
void exec_message_box_command() { run_message_box(); }

// ---- Input dialog --------------------------------------------------------------------------

// Parameters in order: caption, the three lines, the text the field starts with.
void exec_input_dialog(Text& out) {
  InputDialogRequest r;
  run_value(r.caption);
  run_value(r.line1);
  run_value(r.line2);
  run_value(r.line3);
  run_value(r.initial);
  show_input_dialog(r, out);
}

constexpr int32_t P = kParamCodeBase;
// The order here must match the order of the run calls in run_message_box, which tells parameters
// apart by position alone.
constexpr ParamSpec kMessageBoxParams[] = {{P + 519, ExprType::Text},
                                           {P + 518, ExprType::Text},
                                           {P + 520, ExprType::Number, 0},
                                           {P + 521, ExprType::Number, 0},
                                           {P + 522, ExprType::Number, 1}};

// Caption, three lines and initial text, in the order exec_input_dialog reads them. The caption
// shares code P + 519 with the message box.
constexpr ParamSpec kInputDialogParams[] = {{P + 519, ExprType::Text},
                                            {P + 525, ExprType::Text},
                                            {P + 526, ExprType::Text},
                                            {P + 527, ExprType::Text},
                                            {P + 528, ExprType::Text}};

CompileRow row(int32_t code, Form form, HandlerRef h) {
  CompileRow r;
  r.code = code;
  r.form = form;
  // Set on every row, also on those whose form takes no operand; a row with an operand of another
  // type would have to change it afterwards.
  r.operand = ExprType::Text;
  r.handler = h;
  return r;
}
CompileRow message_box_row(HandlerRef h) {
  CompileRow r = row(517, Form::Params, h);
  r.params = kMessageBoxParams;
  return r;
}

const CompileRow kCommandRows[] = {
    row(576, Form::None, exec_console_toggle),
    row(577, Form::Operand, exec_console_write),
    row(579, Form::Operand, exec_console_error),
    row(294, Form::Operand, exec_set_status_text),
    row(295, Form::Operand, exec_set_caption_text),
    message_box_row(exec_message_box_command),
};
const CompileRow kNumberRows[] = {message_box_row(exec_message_box)};
const CompileRow kLogicRows[] = {row(576, Form::None, exec_console_on)};
const CompileRow kTextRows[] = {
    row(578, Form::None, exec_console_read),
    row(294, Form::None, exec_status_text),
    row(295, Form::None, exec_caption_text),
    [] {
      // The lambda is called on the spot, so params can be filled in while the table itself stays
      // const.
      CompileRow r = row(524, Form::Params, exec_input_dialog);
      r.params = kInputDialogParams;
      return r;
    }(),
};

}  // namespace

// The spans point into static tables, so they stay valid as long as the program runs.
std::span<const CompileRow> ui_command_rows() { return kCommandRows; }
std::span<const CompileRow> ui_number_rows() { return kNumberRows; }
std::span<const CompileRow> ui_logic_rows() { return kLogicRows; }
std::span<const CompileRow> ui_text_rows() { return kTextRows; }

void add_ui_rows() {
  add_compile_rows(ExprType::Command, ui_command_rows());
  add_compile_rows(ExprType::Number, ui_number_rows());
  add_compile_rows(ExprType::Logic, ui_logic_rows());
  add_compile_rows(ExprType::Text, ui_text_rows());
}

}  // namespace mokel
