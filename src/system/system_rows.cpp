/*
 * Binds numeric codes of the compile tables to small handlers for folders, files, disks, the clock
 * and programs. A handler fetches its operand, if it has one, through the row helpers, calls the
 * function that does the work and converts the result to the type of its table. There is one table
 * for each of the four expression types, and add_system_rows registers them all. The handlers keep
 * no state of their own, so what a query returns depends on the current folder, the file names and
 * the host at that moment.
 */
#include "system/system_rows.h"

#include "exec/exec.h"
#include "files/paths.h"
#include "functions/date_time.h"
#include "functions/row_makers.h"
#include "platform/host.h"
#include "system/directories.h"
#include "system/disks.h"
#include "system/file_properties.h"
#include "system/processes.h"

namespace mokel {
namespace {

using platform::FileTime;

using namespace rows;  // row makers and the text operands (names of folders are trimmed)

// ---- Commands ------------------------------------------------------------------------------

void exec_dir_create() { create_dir(trimmed_text_operand()); }
void exec_change_dir() { change_dir(text_operand()); }
void exec_set_disk_label() { set_disk_label(text_operand()); }
void exec_set_clock() { set_clock(run_number()); }
void exec_run_start() { run_command(text_operand(), false); }
// The exit code is dropped here; exec_run_program makes the same call and returns it as a number.
void exec_run_program_command() { run_command(text_operand(), true); }

// Handlers take no arguments, so the bit is a template parameter and each attribute gets a
// function of its own that a row can refer to.
template <uint32_t Bit>
void exec_set_attribute() {
  set_output_attribute(Bit, run_logic() != 0);
}
template <FileTime Which>
void exec_set_file_time() {
  set_output_file_time(Which, run_number());
}

// ---- Queries -------------------------------------------------------------------------------

long double exec_disk_size() { return static_cast<long double>(current_disk().total); }
// Each figure is a separate disk query, so a size and a free space used in one expression may come
// from different moments.
long double exec_disk_free() { return static_cast<long double>(current_disk().free); }
long double exec_disk_serial() { return current_disk().serial; }
long double exec_drive_type() { return current_disk().drive_type; }
long double exec_run_program() { return run_command(text_operand(), true); }
template <FileTime Which>
long double exec_file_time() {
  return input_file_time(Which);
}

// Does the same work as exec_dir_create, so evaluating this query creates the folder; the value
// tells whether that succeeded.
uint8_t exec_dir_create_ok() { return create_dir(trimmed_text_operand()) ? 1 : 0; }
uint8_t exec_file_exists() { return file_exists(trimmed_text_operand()) ? 1 : 0; }
template <uint32_t Bit>
uint8_t exec_attribute() {
  return input_attribute(Bit) ? 1 : 0;
}

void exec_current_dir(Text& out) { current_dir_text(out); }
void exec_disk_label(Text& out) { disk_label_text(out); }

// ---- Rows ----------------------------------------------------------------------------------

using namespace platform;  // the attribute bits

// The row maker has to match the operand its handler reads: with_text goes with the text operands,
// with_logic with run_logic and with_number with run_number. Change both together. Only four
// attributes have a row here; the directory, temporary, compressed and offline bits can be queried
// but not set.
const CompileRow kCommandRows[] = {
    with_text(440, exec_dir_create),
    with_text(443, exec_change_dir),
    with_text(446, exec_set_disk_label),
    with_logic(454, exec_set_attribute<kAttrReadOnly>),
    with_logic(455, exec_set_attribute<kAttrHidden>),
    with_logic(456, exec_set_attribute<kAttrSystem>),
    with_logic(458, exec_set_attribute<kAttrArchive>),
    with_number(462, exec_set_file_time<FileTime::Created>),
    with_number(463, exec_set_file_time<FileTime::Accessed>),
    with_number(464, exec_set_file_time<FileTime::Modified>),
    with_number(484, exec_set_clock),
    with_text(582, exec_run_start),
    with_text(583, exec_run_program_command),
};

// Codes 462 to 464 take no operand here, while as commands they take the new time as a number.
const CompileRow kNumberRows[] = {
    none(444, exec_disk_size),
    none(445, exec_disk_free),
    none(447, exec_disk_serial),
    none(462, exec_file_time<FileTime::Created>),
    none(463, exec_file_time<FileTime::Accessed>),
    none(464, exec_file_time<FileTime::Modified>),
    none(511, exec_drive_type),
    with_text(583, exec_run_program),
};

const CompileRow kLogicRows[] = {
    with_text(440, exec_dir_create_ok),
    with_text(442, exec_file_exists),
    none(454, exec_attribute<kAttrReadOnly>),
    none(455, exec_attribute<kAttrHidden>),
    none(456, exec_attribute<kAttrSystem>),
    none(457, exec_attribute<kAttrDirectory>),
    none(458, exec_attribute<kAttrArchive>),
    none(459, exec_attribute<kAttrTemporary>),
    none(460, exec_attribute<kAttrCompressed>),
    none(461, exec_attribute<kAttrOffline>),
};

// Both codes are also commands: 443 gives the current folder here and changes it there.
const CompileRow kTextRows[] = {
    none(443, exec_current_dir),
    none(446, exec_disk_label),
};

}  // namespace

// The seconds become a file time and then calendar fields: 86400 gives 2 January 1601, 00:00:00.
// No UTC shift is applied, unlike for file times, because the host call takes local fields.
void set_clock(long double local_seconds) {
  if (!path_state().sandbox.empty()) return;
  DateTimeFields f;
  // A value that cannot be split into a date leaves the clock as it was.
  if (!split_file_time(file_time_of_seconds(local_seconds), f)) return;
  platform::LocalTime t;
  t.year = f.year;
  t.month = f.month;
  t.day_of_week = f.day_of_week;
  t.day = f.day;
  t.hour = f.hour;
  t.minute = f.minute;
  t.second = f.second;
  t.milliseconds = f.milliseconds;
  platform::host().set_local_time(t);
}

// The spans point into the constant tables above, which last as long as the program, so a caller
// may keep them.
std::span<const CompileRow> system_command_rows() { return kCommandRows; }
std::span<const CompileRow> system_number_rows() { return kNumberRows; }
std::span<const CompileRow> system_logic_rows() { return kLogicRows; }
std::span<const CompileRow> system_text_rows() { return kTextRows; }

// The expression type keeps equal codes apart: 583 is registered once as a command and once as a
// number.
void add_system_rows() {
  add_compile_rows(ExprType::Command, system_command_rows());
  add_compile_rows(ExprType::Number, system_number_rows());
  add_compile_rows(ExprType::Logic, system_logic_rows());
  add_compile_rows(ExprType::Text, system_text_rows());
}

}  // namespace mokel
