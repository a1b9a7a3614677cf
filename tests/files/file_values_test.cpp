// Numbers and texts in files: each encoding written, checked byte for byte, and read back.
#include "files/file_values.h"

#include <cmath>

#include "files/file_ops.h"
#include "files_fixture.h"

namespace mokel {
namespace {

using test::FilesTest;
using K = FileNumber;
using Bytes = std::vector<uint8_t>;

class FileValues : public FilesTest {};

TEST_F(FileValues, EveryNumberKindStoresItsLimitedFormAndReadsItBack) {
  struct Case {
    K kind;
    long double written;
    Bytes stored;
    double read;
  };
  // The kinds round in two ways. Int8 takes a half to the even number, so 2.5 is stored as 2;
  // UInt32 adds a half and truncates, so 2.5 becomes 3. Values out of range differ too: 1e20 falls
  // to the lowest Int32, while 5000000000 as UInt32 stops at the highest. The lowest byte is
  // stored first: 40000 as Int16 is limited to 32767 = 0x7FFF, stored as FF 7F.
  const Case cases[] = {
      {K::Int8, -5, {0xFB}, -5},
      {K::Int8, 300, {0x7F}, 127},
      {K::Int8, 1e20, {0x80}, -128},  // out of the 32-bit range: -2147483648, then limited
      {K::Int8, 2.5, {0x02}, 2},      // ties to even
      {K::UInt8, 300, {0xFF}, 255},
      {K::UInt8, -1, {0x00}, 0},
      {K::UInt8, 3.5, {0x04}, 4},
      {K::Int16, -32768, {0x00, 0x80}, -32768},
      {K::Int16, 40000, {0xFF, 0x7F}, 32767},
      {K::UInt16, -1, {0x00, 0x00}, 0},
      {K::UInt16, 65535, {0xFF, 0xFF}, 65535},
      {K::Int24, -8388608, {0x00, 0x00, 0x80}, -8388608},
      {K::Int24, 8388607, {0xFF, 0xFF, 0x7F}, 8388607},
      {K::Int24, 8388608, {0xFF, 0xFF, 0x7F}, 8388607},
      {K::Int24, -1, {0xFF, 0xFF, 0xFF}, -1},
      {K::UInt24, 16777215, {0xFF, 0xFF, 0xFF}, 16777215},
      {K::UInt24, -3, {0x00, 0x00, 0x00}, 0},
      {K::Int32, -2, {0xFE, 0xFF, 0xFF, 0xFF}, -2},
      {K::Int32, 1e20, {0x00, 0x00, 0x00, 0x80}, -2147483648.0},
      {K::UInt32, 4294967295.6L, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
      {K::UInt32, 5000000000.0L, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
      {K::UInt32, -0.7L, {0x00, 0x00, 0x00, 0x00}, 0},
      {K::UInt32, 2.5L, {0x03, 0x00, 0x00, 0x00}, 3},  // + 0.5, truncated
      {K::UInt32, NAN, {0x00, 0x00, 0x00, 0x00}, 0},
      {K::Float, 1.5, {0x00, 0x00, 0xC0, 0x3F}, 1.5},
      {K::Float, 0.1, {0xCD, 0xCC, 0xCC, 0x3D}, double(0.1f)},
      {K::Double, -2, {0, 0, 0, 0, 0, 0, 0x00, 0xC0}, -2},
      {K::Double, 0.1, {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << int(c.kind) << " value " << double(c.written));
    set_output_name(Text("T:\\n.bin"));
    write_file_number(c.kind, c.written);
    EXPECT_EQ(files_state().output.pos, file_number_size(c.kind));
    // get reads the file on the host and would miss bytes still in the output buffer.
    close_files();
    EXPECT_EQ(get("n.bin"), c.stored);
    set_input_name(Text("T:\\n.bin"));
    EXPECT_EQ(read_file_number(c.kind), c.read);
    EXPECT_EQ(files_state().input.pos, file_number_size(c.kind));
    EXPECT_FALSE(files_state().file_error);
    // Writing does not truncate, so without the delete a longer value left by one row would show
    // behind a shorter one in the next.
    ASSERT_TRUE(delete_file(Text("T:\\n.bin")));
  }
}

TEST_F(FileValues, ANumberCutShortByTheEndReadsTheMissingBytesAsZero) {
  put("one", {0x41});
  read_from("T:\\one");
  // The low byte comes first, so 0x41 with a zero high byte is still 0x41. The position moves by
  // the full two bytes all the same.
  EXPECT_EQ(read_file_number(K::UInt16), 0x41);
  EXPECT_TRUE(files_state().file_error);
  EXPECT_EQ(files_state().input.pos, 2);
}

TEST_F(FileValues, WithoutANameEveryNumberIsZeroAndThePositionStays) {
  EXPECT_EQ(read_file_number(K::Int32), 0);
  EXPECT_EQ(read_file_number(K::Double), 0);
  EXPECT_TRUE(files_state().file_error);
  // Without a file name nothing moves, unlike a read past the end of an existing file.
  EXPECT_EQ(files_state().input.pos, 0);
}

// Texts: the bytes as they are (code page 1250 included), then the terminator.
TEST_F(FileValues, TextsAreWrittenWithTheirTerminatorAndReadBack) {
  write_to("T:\\t");
  // Fixed texts have no terminator: they take exactly text_length bytes. With 4, "ab" gets two
  // blanks and "abcdef" loses its last two characters, and the same length must hold when they are
  // read back.
  files_state().text_length = 4;
  write_file_string(Text("\xE8\xF8"));   // č ř
  write_file_line(Text("ab"));
  write_file_fixed(Text("ab"));
  write_file_fixed(Text("abcdef"));
  close_files();
  EXPECT_EQ(get("t"), (Bytes{0xE8, 0xF8, 0, 'a', 'b', 13, 10, 'a', 'b', ' ', ' ', 'a', 'b', 'c', 'd'}));

  read_from("T:\\t");
  Text t;
  read_file_string(t);
  EXPECT_EQ(t.view(), "\xE8\xF8");
  read_file_line(t);
  EXPECT_EQ(t.view(), "ab");
  read_file_fixed(t);
  EXPECT_EQ(t.view(), "ab");
  read_file_fixed(t);
  EXPECT_EQ(t.view(), "abcd");
  EXPECT_FALSE(files_state().file_error);
  EXPECT_EQ(files_state().input.pos, 15);
}

TEST_F(FileValues, EveryLineEndEndsOneLine) {
  // CR LF and LF CR are each one line end, and so is the lone CR before w, but LF LF is two, which
  // gives the empty line.
  put("lines", {'x', 13, 10, 'y', 10, 13, 'z', 13, 'w', 10, 10, 'v'});
  read_from("T:\\lines");
  Text t;
  for (const char* want : {"x", "y", "z", "w", "", "v"}) {
    read_file_line(t);
    EXPECT_EQ(t.view(), want);
  }
  EXPECT_TRUE(files_state().file_error);  // "v" was ended by the end of the file
  EXPECT_EQ(files_state().input.pos, 13);
}

// A last line with its line end is a whole line: looking for the second half of the pair at
// the end of the file is no failed read.
TEST_F(FileValues, TheLastLineWithItsLineEndIsNoError) {
  for (const Bytes& bytes : {Bytes{'x', 10}, Bytes{'x', 13}, Bytes{'x', 13, 10}}) {
    put("last", bytes);
    read_from("T:\\last");
    files_state().file_error = false;
    Text t;
    read_file_line(t);
    EXPECT_EQ(t.view(), "x");
    EXPECT_FALSE(files_state().file_error);
    EXPECT_EQ(files_state().input.pos, int32_t(bytes.size()));
    read_file_line(t);  // nothing left
    EXPECT_EQ(t.view(), "");
    EXPECT_TRUE(files_state().file_error);
    // read_from sets just the name and the position. Closing keeps the next round, which puts new
    // bytes under the same name, from reading the old ones out of the cache.
    close_files();
  }
}

TEST_F(FileValues, ATextRunsToItsTerminatorOrTheEnd) {
  put("s", {'a', 0, 'b', 'c'});
  read_from("T:\\s");
  Text t;
  read_file_string(t);
  EXPECT_EQ(t.view(), "a");
  EXPECT_FALSE(files_state().file_error);
  read_file_string(t);
  EXPECT_EQ(t.view(), "bc");
  EXPECT_TRUE(files_state().file_error);
  EXPECT_EQ(files_state().input.pos, 5);
}

TEST_F(FileValues, FixedTextsReadZeroBytesAsBlanksAndStopAtTheEnd) {
  put("f", {'a', 0, 'b', 0, ' ', 'c', 'd'});
  read_from("T:\\f");
  files_state().text_length = 5;
  Text t;
  read_file_fixed(t);
  // The five bytes are a, 0, b, 0 and a blank. Zeros turn into blanks and do not end the text, and
  // then the blanks at the end are cut, which leaves three characters.
  EXPECT_EQ(t.view(), "a b");
  EXPECT_FALSE(files_state().file_error);
  // A huge length past the end: the position moves by the whole length at once.
  files_state().text_length = 1000000000;
  read_file_fixed(t);
  EXPECT_EQ(t.view(), "cd");
  EXPECT_TRUE(files_state().file_error);
  EXPECT_EQ(files_state().input.pos, 5 + 1000000000);
}

TEST_F(FileValues, TheTextLengthIsAtLeastOne) {
  for (auto [x, want] : {std::pair{0.0L, 1}, {-5.0L, 1}, {2.5L, 2}, {7.0L, 7}}) {
    // Halves round to the even number, so 2.5 gives 2; a result below 1 is then raised to 1, so a
    // fixed text takes at least one byte.
    set_text_length(x);
    EXPECT_EQ(files_state().text_length, want);
  }
}

}  // namespace
}  // namespace mokel
