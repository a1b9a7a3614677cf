// A program run on the headless backend writes a file through drive T: and reads it back.
#include <gtest/gtest.h>

#include "asm/assembler.h"
#include "core/runtime.h"
#include "files_fixture.h"

namespace mokel {
namespace {

// The values go out into the buffer; the read of the same file sees them only once the idle
// close after 10 ticks has written them (the wait gives 18), since neither name changes.
// Then a failed delete (of a trimmed name) sets the error flag, which the program clears.
constexpr const char* kProgram = R"(program
  number a
  number b
  number c
  text l
  text f
  text s
  file_write_name "T:\\data\\Out.bin"
  file_create "T:\\data\\Out.bin"
  file_read_name "t:\\DATA\\out.BIN"
  file_int16 -1234
  file_uint24 70000
  file_double 2.5
  file_line "řádek"
  file_text_length 6
  file_text_fixed "ab"
  file_string "end"
  wait 1
  a = (file_int16)
  b = (file_uint24)
  c = (file_double)
  l = (file_line)
  f = (file_text_fixed)
  s = (file_string)
  file_write_name "T:\\result.txt"
  file_line (text_join (number_text a) " " (number_text b) " " (number_text c))
  file_line (text_join l "|" f "|" s)
  file_line (number_text (file_read_offset))
  if (file_error)
    return_code 1
  else if (file_delete " T:\\nothing ")
    return_code 2
  else if (file_error)
    file_error false
    if (file_error)
      return_code 3
    else
      return_code 7
)";

class FileProgram : public test::FilesTest {};

TEST_F(FileProgram, AProgramWritesAFileAndReadsItBack) {
  AsmResult a = assemble_text(kProgram, "files.mks", "");
  ASSERT_TRUE(a.ok) << a.diagnostics;
  RunRequest r;
  r.image = std::move(a.image);
  r.program_path = "files.mok";
  r.seed = 1;
  r.files.drives.push_back({'T', dir_});
  EXPECT_EQ(run_program(r), 7u);
  reset_runtime_state();

  const std::vector<uint8_t> out = get("data/Out.bin");
  ASSERT_EQ(out.size(), 30u);
  EXPECT_EQ(out[0], 0x2E);  // -1234 = 0xFB2E
  EXPECT_EQ(out[1], 0xFB);
  const std::vector<uint8_t> result = get("result.txt");
  EXPECT_EQ(std::string(result.begin(), result.end()), "-1234 70000 2.5\r\n\xF8\xE1" "dek|ab|end\r\n30\r\n");
}

}  // namespace
}  // namespace mokel
