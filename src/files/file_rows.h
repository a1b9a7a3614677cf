// The file commands and queries as rows of the compile tables, and the files subsystem's
// step after the run. (The subsystem table installs file_tick as the tick's file duty.)
//
// One func code is a command where it stands as a command and a query where it stands in an
// expression: file_int8 as a command writes its number operand, as a number reads one.
#pragma once

#include <span>

#include "exec/compiler.h"

namespace mokel {

void add_file_rows();
// Closes both files (the output's pending bytes are written).
void end_files();

std::span<const CompileRow> file_command_rows();
std::span<const CompileRow> file_number_rows();
std::span<const CompileRow> file_logic_rows();
std::span<const CompileRow> file_text_rows();

}  // namespace mokel
