// The input cache and the output buffer, positions, the idle close and the error flag, and
// the operations on whole files.
#include "files/file_access.h"

#include "files/file_ops.h"
#include "files/file_values.h"
#include "files_fixture.h"

namespace mokel {
namespace {

using Bytes = std::vector<uint8_t>;

// The headless files, counting the reads and writes that reach the file, and able to make
// every write come up short.
struct CountingPlatform : platform::HeadlessPlatform {
  int reads = 0, writes = 0;
  bool short_writes = false;
  int64_t read_file_at(platform::FileHandle f, int64_t offset, uint8_t* out, int64_t n) override {
    ++reads;
    return HeadlessPlatform::read_file_at(f, offset, out, n);
  }
  int64_t write_file_at(platform::FileHandle f, int64_t offset, const uint8_t* data, int64_t n) override {
    ++writes;
    // With short_writes set, half of the bytes really land in the file and the returned count says
    // so: of 10 bytes, 5 are written. The call is counted either way.
    return HeadlessPlatform::write_file_at(f, offset, data, short_writes ? n / 2 : n);
  }
};

class FileAccess : public test::FilesTest {
 protected:
  void install_platform() override {
    auto p = std::make_unique<CountingPlatform>();
    // The raw pointer is taken before the move, which leaves p empty. The platform layer owns the
    // object from then on, so os_ is good only until TearDown installs null.
    os_ = p.get();
    platform::install(std::move(p));
  }
  static Bytes pattern(size_t n) {
    Bytes b(n);
    // i * 7 alone repeats every 256 bytes, which would hide a read that is off by a multiple of
    // 256. The i / 251 term breaks that period: byte 0 is 0, while byte 256 is 1792 + 1 = 1793,
    // stored as 1.
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + i / 251);
    return b;
  }
  CountingPlatform* os_ = nullptr;
};

TEST_F(FileAccess, ByteReadsCrossTheWindowAndShortMovesBackStayInIt) {
  const Bytes data = pattern(200000);
  put("big", data);
  read_from("T:\\big");
  for (size_t i = 0; i < data.size(); ++i) {
    if (read_byte() != data[i]) FAIL() << "byte " << i;
  }
  EXPECT_FALSE(files_state().file_error);
  // Each refill keeps 15 KiB behind the position: at 0, 61440, 107520, 153600 and 199680.
  EXPECT_EQ(os_->reads, 5);
  // A window holds 61440 bytes, so the refill at 61440 starts at 46080 and lasts to 107520. The
  // last one starts at 184320.
  EXPECT_EQ(files_state().input.cache_start, 199680 - 15360);
  const int before = os_->reads;
  // Position 185000 lies 680 bytes after the start of that window, so stepping back from the end
  // costs no further read.
  files_state().input.pos = 200000 - 15000;
  EXPECT_EQ(read_byte(), data[200000 - 15000]);
  EXPECT_EQ(os_->reads, before);
}

TEST_F(FileAccess, BlockReadsAcrossTheWindowAndPastTheEnd) {
  const Bytes data = pattern(150000);
  put("big", data);
  read_from("T:\\big");
  struct Case {
    int32_t at, n, filled, pos_after;
  };
  const Case cases[] = {
      {61400, 100, 100, 61500},          // across the first window's end
      {100, 70000, 70000, 70100},        // a window or more: read directly
      {149990, 20, 10, 150000},          // the end of the file: no error, the rest zeroed
      {149990, 70000, 10, 219990},       // directly: the position moves by the whole block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    files_state().input.pos = c.at;
    // The buffer starts as 0xEE, so the zeros checked past filled must have been written by
    // read_block.
    Bytes got(size_t(c.n), 0xEE);
    EXPECT_EQ(read_block(got.data(), c.n), c.filled);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + c.filled, data.begin() + c.at));
    EXPECT_TRUE(std::all_of(got.begin() + c.filled, got.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(files_state().input.pos, c.pos_after);
  }
  // Running into the end is no error for a block; the short count is the sign of it. read_byte
  // does set the flag there.
  EXPECT_FALSE(files_state().file_error);
}

TEST_F(FileAccess, ReadingPastTheEndGivesZeroSetsTheFlagAndMovesOn) {
  put("ten", pattern(10));
  read_from("T:\\ten");
  files_state().input.pos = 1000;
  EXPECT_EQ(read_byte(), 0);
  EXPECT_TRUE(files_state().file_error);
  EXPECT_EQ(files_state().input.pos, 1001);
}

TEST_F(FileAccess, WritesStayInTheBufferInsideAndRightAfterTheRun) {
  write_to("T:\\w");
  const Bytes first = pattern(100);
  write_block(first.data(), 100);
  // The run covers 0 to 99 and the next block covers 50 to 149, so the two merge into one run of
  // 150 bytes that a single write can carry.
  files_state().output.pos = 50;
  write_block(first.data(), 100);  // overlaps the run and extends it
  EXPECT_EQ(os_->writes, 0);
  files_state().output.pos = 1000;  // elsewhere: the run is written first
  write_byte(9);
  EXPECT_EQ(os_->writes, 1);
  close_files();
  EXPECT_EQ(os_->writes, 2);
  // 150 bytes come from the merged run and byte 1000 from the last write. The gap from 150 to 999
  // reads as zeros, because the second write starts beyond the old end of the file.
  Bytes want(1001, 0);
  std::copy(first.begin(), first.begin() + 50, want.begin());
  std::copy(first.begin(), first.end(), want.begin() + 50);
  want[1000] = 9;
  EXPECT_EQ(get("w"), want);
}

TEST_F(FileAccess, ALongWriteCrossesTheBufferAndWritingNeverTruncates) {
  const Bytes data = pattern(150000);
  write_to("T:\\w");
  for (uint8_t b : data) write_byte(b);
  close_files();
  EXPECT_EQ(get("w"), data);
  // close_files keeps the output name, so the next write opens the file again; with the position
  // moved back it replaces one byte and leaves the other 149999.
  files_state().output.pos = 0;
  write_byte(0xAB);
  close_files();
  Bytes want = data;
  want[0] = 0xAB;
  EXPECT_EQ(get("w"), want);
  set_output_file_size(10);
  EXPECT_EQ(get("w"), Bytes(want.begin(), want.begin() + 10));
  set_output_file_size(-4);
  EXPECT_TRUE(get("w").empty());
  EXPECT_FALSE(files_state().file_error);
}

TEST_F(FileAccess, BothFilesCloseAfterTenIdleTicksAndReopenWhereTheyWere) {
  put("in", pattern(100));
  read_from("T:\\in");
  write_to("T:\\out");
  files_state().input.pos = 40;
  read_byte();
  write_byte(7);
  for (int i = 0; i < 9; ++i) file_tick();
  EXPECT_NE(files_state().input.handle, platform::kNoFile);
  EXPECT_TRUE(get("out").empty());  // still in the buffer
  file_tick();
  EXPECT_EQ(files_state().input.handle, platform::kNoFile);
  EXPECT_EQ(files_state().output.handle, platform::kNoFile);
  EXPECT_EQ(get("out"), Bytes{7});
  // The read at 40 left the position at 41 and the idle close kept it, so the reopened file goes
  // on from there.
  EXPECT_EQ(read_byte(), pattern(100)[41]);
  write_byte(8);
  close_files();
  EXPECT_EQ(get("out"), (Bytes{7, 8}));
  file_tick();  // counting from the last use again
  EXPECT_EQ(files_state().file_idle, kFileIdleTicks - 1);
}

TEST_F(FileAccess, TheErrorFlagStaysUntilTheProgramClearsIt) {
  read_byte();  // no name
  EXPECT_TRUE(files_state().file_error);
  put("ok", {1, 2});
  set_input_name(Text("T:\\ok"));
  EXPECT_EQ(read_byte(), 1);
  EXPECT_TRUE(files_state().file_error);
  files_state().file_error = false;
  EXPECT_EQ(read_byte(), 2);
  EXPECT_FALSE(files_state().file_error);
  set_input_name(Text("T:\\missing"));
  read_byte();
  EXPECT_TRUE(files_state().file_error);
}

TEST_F(FileAccess, AShortWriteSetsTheFlagAndDropsThePendingBytes) {
  write_to("T:\\w");
  write_block(pattern(10).data(), 10);
  os_->short_writes = true;
  EXPECT_FALSE(flush_output());
  EXPECT_TRUE(files_state().file_error);
  EXPECT_EQ(files_state().output.pending, 0);
  // The buffer restarts at 10, the position after the whole block, though only 5 bytes reached the
  // file: the rest is not tried again.
  EXPECT_EQ(files_state().output.buffer_start, 10);
}

// Reads do not see bytes waiting in the output buffer; the size query writes them first.
TEST_F(FileAccess, TheSizeQueryWritesPendingBytesBeforeTheReadSeesThem) {
  put("same", {});
  set_input_name(Text("T:\\same"));
  set_output_name(Text("T:\\same"));
  write_block(reinterpret_cast<const uint8_t*>("abc"), 3);
  EXPECT_EQ(read_byte(), 0);
  EXPECT_TRUE(files_state().file_error);
  EXPECT_EQ(input_file_size(), 3);
  // The failed read moved the position to 1, so it goes back to 0. The byte then has to come from
  // the file as it is now, not from the empty contents seen before.
  files_state().input.pos = 0;
  EXPECT_EQ(read_byte(), 'a');
  set_input_name(Text("T:\\none"));
  files_state().file_error = false;
  EXPECT_EQ(input_file_size(), 0);
  EXPECT_TRUE(files_state().file_error);
}

TEST_F(FileAccess, NamesAndPositions) {
  files_state().input.pos = 5;
  set_input_name(Text("T:\\a"));
  EXPECT_EQ(files_state().input.pos, 0);
  EXPECT_EQ(files_state().input.name.view(), "T:\\a");
  // Halves round to the even number, so 12.5 gives 12. A negative value gives 0, and so does one
  // too large for the 32-bit position, instead of the highest position.
  for (auto [x, want] : {std::pair{12.5L, 12}, {-3.0L, 0}, {1e30L, 0}, {7.6L, 8}}) {
    set_input_pos(x);
    set_output_pos(x);
    EXPECT_EQ(files_state().input.pos, want);
    EXPECT_EQ(files_state().output.pos, want);
  }
}

TEST_F(FileAccess, CreateMakesTheFoldersOnTheWayAndEmptiesAnExistingFile) {
  EXPECT_TRUE(create_file(Text("T:\\new\\deeper\\f.txt")));
  EXPECT_TRUE(std::filesystem::is_regular_file(host("new/deeper/f.txt")));
  put("full", {1, 2, 3});
  EXPECT_TRUE(create_file(Text("T:\\full")));
  EXPECT_TRUE(get("full").empty());
  EXPECT_FALSE(files_state().file_error);
  std::filesystem::create_directory(host("dir"));
  for (const char* bad : {"T:\\dir", "", "T:\\x\\"}) {
    SCOPED_TRACE(bad);
    files_state().file_error = false;
    EXPECT_FALSE(create_file(Text(bad)));
    EXPECT_TRUE(files_state().file_error);
  }
}

TEST_F(FileAccess, DeleteCopyAndMove) {
  put("a", {1, 2});
  std::filesystem::create_directory(host("empty"));
  // delete_file removes an empty folder as well as a file.
  EXPECT_TRUE(delete_file(Text("T:\\empty")));
  EXPECT_FALSE(std::filesystem::exists(host("empty")));

  set_input_name(Text("T:\\a"));
  set_output_name(Text("T:\\b"));
  // The copy takes the whole file whatever the input position is, and leaves that position at 0.
  files_state().input.pos = 1;
  EXPECT_TRUE(copy_input_to_output());
  EXPECT_EQ(files_state().input.pos, 0);
  EXPECT_EQ(get("b"), (Bytes{1, 2}));
  EXPECT_FALSE(files_state().file_error);
  EXPECT_FALSE(copy_input_to_output());  // b exists now
  EXPECT_TRUE(files_state().file_error);
  // An existing target also stops the move, and the source stays: the move to c below still finds
  // it.
  EXPECT_FALSE(move_input_to_output());
  files_state().file_error = false;

  set_output_name(Text("T:\\c"));
  EXPECT_TRUE(move_input_to_output());
  EXPECT_FALSE(std::filesystem::exists(host("a")));
  EXPECT_EQ(get("c"), (Bytes{1, 2}));
  EXPECT_TRUE(delete_file(Text("T:\\c")));
  EXPECT_FALSE(delete_file(Text("T:\\c")));
  EXPECT_TRUE(files_state().file_error);
}

}  // namespace
}  // namespace mokel
