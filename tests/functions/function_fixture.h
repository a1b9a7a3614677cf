// The state every function test starts from: the engine's rows plus this library's, empty
// value buffers and text store, the factorial table and a fixed random seed.
#pragma once

#include <gtest/gtest.h>

#include "base/shell.h"
#include "exec/compiler.h"
#include "exec/exec.h"
#include "functions/date_time.h"
#include "functions/function_rows.h"
#include "../support/expression_tree.h"
#include "loader/program.h"
#include "text/text.h"
#include "values/value_store.h"

namespace mokel::test {

class FunctionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_compile_rows();
    add_function_rows();
    text_buf().clear();
    value_store().reset();
    loaded_program().reset();
    exec_array.clear();
    reset_exec_registers();
    run_state() = RunState{};
    shell().reset();
    build_factorial_table(shell().factorial);
    shell().random_seed = 12345;
    date_time_state().reset();
  }
  void TearDown() override {
    exec_array.clear();
    reset_compile_rows();
    text_buf().clear();
  }
};

}  // namespace mokel::test
