// The system commands and queries as rows of the compile tables: folders, the existence test,
// the files' attributes and times, the current drive's figures, the clock and other programs.
// Like the file rows, a code is a command where it stands as one and a query in an
// expression: file_hidden as a command sets the output file's bit, as a logic value reads the
// input file's.
#pragma once

#include <span>

#include "exec/compiler.h"

namespace mokel {

void add_system_rows();

std::span<const CompileRow> system_command_rows();
std::span<const CompileRow> system_number_rows();
std::span<const CompileRow> system_logic_rows();
std::span<const CompileRow> system_text_rows();

// Sets the local clock to the date-time (seconds since 1601); refused in a sandbox, and
// a result the host does not report.
void set_clock(long double local_seconds);

}  // namespace mokel
