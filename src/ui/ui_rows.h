// The console, the main window texts and the message box as rows of the compiler's tables:
// the commands console_on, console_write, console_error, status_text, caption_text and
// message_box, and the functions of the same names that read them back.
#pragma once

#include <span>

#include "exec/compiler.h"

namespace mokel {

// Adds the rows below to the compile tables; the start-up calls it once before compile_all.
void add_ui_rows();

std::span<const CompileRow> ui_command_rows();
std::span<const CompileRow> ui_number_rows();
std::span<const CompileRow> ui_logic_rows();
std::span<const CompileRow> ui_text_rows();

}  // namespace mokel
