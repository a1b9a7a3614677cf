// The number, logic and text functions as rows of the compiler's tables.
//
// add_function_rows() adds every row of this library to the compile tables of the engine
// (add_compile_rows); the start-up calls it once before compile_all. The rows are plain data:
// a func code, the form in which its operands are compiled and the handler that runs it.
#pragma once

#include <span>
#include <vector>

#include "exec/compiler.h"

namespace mokel {

void add_function_rows();

// The rows by table, as add_function_rows adds them (tests look rows up here).
std::span<const CompileRow> number_function_rows();
std::span<const CompileRow> logic_function_rows();
std::span<const CompileRow> text_function_rows();

}  // namespace mokel
