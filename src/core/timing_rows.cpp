/*
 * Adds command 122 to the compile tables with two handlers: one waits the seconds of its operand,
 * the other a single tick when there is none.
 */
#include "core/timing_rows.h"

#include "core/message_loop.h"
#include "exec/compiler.h"
#include "exec/exec.h"

namespace mokel {
namespace {

void exec_wait() { wait_seconds(static_cast<double>(run_number())); }

void exec_wait_tick() { wait_one_tick(); }

const CompileRow kTimingRows[] = {
    {.code = 122, .form = Form::OptionalOperand, .operand = ExprType::Number, .handler = exec_wait,
     .handler2 = exec_wait_tick},
};

}  // namespace

void add_timing_rows() { add_compile_rows(ExprType::Command, kTimingRows); }

}  // namespace mokel
