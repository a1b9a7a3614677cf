// The window items as rows of the compiler's tables: the creating number functions, the
// commands on the current item and the queries of the same codes.
#pragma once

#include <span>

#include "exec/compiler.h"

namespace mokel {

// Adds the rows below to the compile tables (the subsystem row "window_items").
void add_item_rows();

std::span<const CompileRow> item_command_rows();
std::span<const CompileRow> item_number_rows();
std::span<const CompileRow> item_logic_rows();
std::span<const CompileRow> item_text_rows();
std::span<const CompileRow> item_icon_rows();

}  // namespace mokel
