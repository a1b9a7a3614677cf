/*
 * Connects numbered commands and queries to the file functions. A row pairs a number with an exec
 * function, and the row maker matches the operand that function fetches: a text, a number, a logic
 * value or none. Commands act and return nothing, while queries hand back a number, a logic value
 * or a text. The tables are split by result type, so one number can serve related actions: 481
 * sets the read offset as a command and returns it as a number. add_file_rows enters the tables
 * under their types, and end_files closes the files.
 */
#include "files/file_rows.h"

#include "exec/exec.h"
#include "files/file_access.h"
#include "files/file_ops.h"
#include "files/file_values.h"
#include "functions/row_makers.h"

namespace mokel {
namespace {

using namespace rows;  // row makers and the text operands (names of files are trimmed)

// ---- Commands ------------------------------------------------------------------------------

void exec_set_read_name() { set_input_name(text_operand()); }
void exec_set_write_name() { set_output_name(text_operand()); }
void exec_set_read_offset() { set_input_pos(run_number()); }
void exec_set_write_offset() { set_output_pos(run_number()); }
void exec_set_file_size() { set_output_file_size(run_number()); }
// An operand of 0 clears the error flag and any other value sets it; reading the flag with
// exec_file_error leaves it as it is.
void exec_set_file_error() { files_state().file_error = run_logic() != 0; }
void exec_set_text_length() { set_text_length(run_number()); }
void exec_create_file() { create_file(trimmed_text_operand()); }
void exec_delete_file() { delete_file(trimmed_text_operand()); }
void exec_copy_file() { copy_input_to_output(); }
void exec_move_file() { move_input_to_output(); }
void exec_write_string() { write_file_string(text_operand()); }
void exec_write_line() { write_file_line(text_operand()); }
void exec_write_fixed() { write_file_fixed(text_operand()); }

// The kind is a template argument because the row makers here are given just a number and a
// function, with no place for a kind. Each kind in the tables thus has a function of its own.
template <FileNumber K>
void exec_write_number() {
  write_file_number(K, run_number());
}

// ---- Queries -------------------------------------------------------------------------------

long double exec_read_offset() { return files_state().input.pos; }
long double exec_write_offset() { return files_state().output.pos; }
// This query has effects: it writes pending output, opens the input file if needed and restarts
// the idle countdown. When both names mean the same file, the size can therefore include bytes
// that were still buffered.
long double exec_file_size() { return static_cast<long double>(input_file_size()); }
long double exec_text_length() { return files_state().text_length; }

template <FileNumber K>
long double exec_read_number() {
  return read_file_number(K);
}

uint8_t exec_file_error() { return files_state().file_error ? 1 : 0; }
// Evaluating this creates or empties the file; it is the command with its result returned, not a
// test whether the file exists. True can also mean that something already there could not be
// emptied and was left.
uint8_t exec_create_file_ok() { return create_file(trimmed_text_operand()) ? 1 : 0; }
uint8_t exec_delete_file_ok() { return delete_file(trimmed_text_operand()) ? 1 : 0; }
uint8_t exec_copy_file_ok() { return copy_input_to_output() ? 1 : 0; }
uint8_t exec_move_file_ok() { return move_input_to_output() ? 1 : 0; }

void exec_read_name(Text& out) { out = files_state().input.name; }
void exec_write_name(Text& out) { out = files_state().output.name; }
void exec_read_string(Text& out) { read_file_string(out); }
void exec_read_line(Text& out) { read_file_line(out); }
void exec_read_fixed(Text& out) { read_file_fixed(out); }

// ---- Rows ----------------------------------------------------------------------------------

using K = FileNumber;

const CompileRow kCommandRows[] = {
    with_text(439, exec_create_file),
    with_text(441, exec_delete_file),
    with_text(448, exec_set_read_name),
    with_text(449, exec_set_write_name),
    none(450, exec_copy_file),
    none(451, exec_move_file),
    with_number(466, exec_write_number<K::Int8>),
    with_number(467, exec_write_number<K::UInt8>),
    with_number(468, exec_write_number<K::Int16>),
    with_number(469, exec_write_number<K::UInt16>),
    with_number(470, exec_write_number<K::Int32>),
    with_number(471, exec_write_number<K::UInt32>),
    with_number(472, exec_write_number<K::Float>),
    with_number(473, exec_write_number<K::Double>),
    with_text(474, exec_write_string),
    with_text(475, exec_write_line),
    with_text(476, exec_write_fixed),
    with_number(481, exec_set_read_offset),
    with_number(482, exec_set_write_offset),
    with_number(508, exec_set_file_size),
    with_logic(509, exec_set_file_error),
    with_number(510, exec_set_text_length),
    with_number(514, exec_write_number<K::Int24>),
    with_number(515, exec_write_number<K::UInt24>),
};

const CompileRow kNumberRows[] = {
    none(466, exec_read_number<K::Int8>),
    none(467, exec_read_number<K::UInt8>),
    none(468, exec_read_number<K::Int16>),
    none(469, exec_read_number<K::UInt16>),
    none(470, exec_read_number<K::Int32>),
    none(471, exec_read_number<K::UInt32>),
    none(472, exec_read_number<K::Float>),
    none(473, exec_read_number<K::Double>),
    none(481, exec_read_offset),
    none(482, exec_write_offset),
    none(508, exec_file_size),
    none(510, exec_text_length),
    none(514, exec_read_number<K::Int24>),
    none(515, exec_read_number<K::UInt24>),
};

// These numbers also occur in kCommandRows. There 439, 441, 450 and 451 run the same operation and
// drop the result, so a failure shows only in the error flag, while 509 sets the flag there and
// reads it here.
const CompileRow kLogicRows[] = {
    with_text(439, exec_create_file_ok),
    with_text(441, exec_delete_file_ok),
    none(450, exec_copy_file_ok),
    none(451, exec_move_file_ok),
    none(509, exec_file_error),
};

const CompileRow kTextRows[] = {
    none(448, exec_read_name),
    none(449, exec_write_name),
    none(474, exec_read_string),
    none(475, exec_read_line),
    none(476, exec_read_fixed),
};

}  // namespace

std::span<const CompileRow> file_command_rows() { return kCommandRows; }
std::span<const CompileRow> file_number_rows() { return kNumberRows; }
std::span<const CompileRow> file_logic_rows() { return kLogicRows; }
std::span<const CompileRow> file_text_rows() { return kTextRows; }

void add_file_rows() {
  add_compile_rows(ExprType::Command, file_command_rows());
  add_compile_rows(ExprType::Number, file_number_rows());
  add_compile_rows(ExprType::Logic, file_logic_rows());
  add_compile_rows(ExprType::Text, file_text_rows());
}

// reset_files discards pending bytes, so this has to run before it if they are to reach the file.
void end_files() { close_files(); }

}  // namespace mokel
