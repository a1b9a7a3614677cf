// The system rows compiled from item trees and run against a temporary drive T:.
#include <gtest/gtest.h>

#include <filesystem>

#include "../files/files_fixture.h"
#include "../support/expression_tree.h"
#include "exec/compiler.h"
#include "functions/function_rows.h"
#include "loader/program.h"
#include "system/system_rows.h"

namespace mokel {
namespace {

namespace fs = std::filesystem;
using test::item;
using test::Node;
using test::number;
using test::text;

// Compiles hand-built item trees through the registered rows and runs them on the real folder
// behind drive T:. Rows, text store, loaded program and exec array are global, so the fixture
// empties them around each test, and adds the rows before any tree is compiled. Effects are
// checked on the host or by reading the state back through a second tree.
class SystemRows : public test::FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    reset_compile_rows();
    add_function_rows();
    add_system_rows();
    text_buf().clear();
    loaded_program().reset();
    exec_array.clear();
    reset_exec_registers();
  }
  void TearDown() override {
    reset_compile_rows();
    exec_array.clear();
    text_buf().clear();
    FilesTest::TearDown();
  }
};

TEST_F(SystemRows, FoldersAndTheExistenceTest) {
  EXPECT_TRUE(test::eval_logic(item("dir_create", {text(" T:\\a\\b ")})));  // names are trimmed
  EXPECT_TRUE(fs::is_directory(host("a/b")));
  // Given an argument, current_dir changes the folder, so the relative "c" made next must land in
  // a/c.
  test::run_commands({item("current_dir", {text("a")}), item("dir_create", {text("c")})});
  EXPECT_EQ(test::eval_text(item("current_dir")), "T:\\a");
  EXPECT_TRUE(fs::is_directory(host("a/c")));
  EXPECT_TRUE(test::eval_logic(item("file_exists", {text("  ..\\A  ")})));
  EXPECT_FALSE(test::eval_logic(item("file_exists", {text("*.none")})));
  // The missing name must stop the compile, not show up as a failure at run time.
  EXPECT_FALSE(compile_tree(ExprType::Logic, item("file_exists")));  // the name is required
}

TEST_F(SystemRows, AttributesTimesAndTheDrive) {
  put("f.txt", {1, 2});
  // The items below name no file and find it through files_state. With both names on f.txt, what a
  // command sets can be read back.
  files_state().input.name = Text("f.txt");
  files_state().output.name = Text("f.txt");
  EXPECT_FALSE(test::eval_logic(item("file_readonly")));
  test::run_commands({item("file_modified", {number("13000000000")}), item("file_readonly", {item("true")})});
  EXPECT_TRUE(test::eval_logic(item("file_readonly")));
  EXPECT_FALSE(test::eval_logic(item("file_directory")));
  // 13000000000 is above 2^32, so it comes back exact only if no step narrows it to 32 bits.
  EXPECT_EQ(test::eval_number(item("file_modified")), 13000000000.0L);
  EXPECT_FALSE(compile_tree(ExprType::Command, item("file_hidden")));  // the command needs its value
  EXPECT_GT(test::eval_number(item("disk_size")), 0);
  EXPECT_GE(test::eval_number(item("disk_size")), test::eval_number(item("disk_free")));
  EXPECT_GE(test::eval_number(item("drive_type")), 3);
  EXPECT_FALSE(files_state().file_error);
}

TEST_F(SystemRows, ProgramsAndTheClock) {
  EXPECT_EQ(test::eval_number(item("run_program", {text("sh -c \"exit 42\"")})), 42);
  // Run as commands, both drop their results, which leaves the error flag as the sign of failure.
  test::run_commands({item("run_program", {text("cd \\")}), item("run_start", {text("true")})});
  EXPECT_FALSE(files_state().file_error);
  test::run_commands({item("time_now", {number("400000000")})});
  // Time passes between setting and reading, hence a tolerance instead of equality.
  EXPECT_NEAR(double(test::eval_number(item("time_now"))), 400000000.0, 0.01);
}

}  // namespace
}  // namespace mokel
