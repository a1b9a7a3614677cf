// The one whole-file reader: what it refuses, and that it decides before reading.
#include "base/file_bytes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

namespace mokel {
namespace {

// Gives each test a directory of its own, made in SetUp and deleted with its contents in TearDown,
// so no file outlives its test.
class FileBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the XXXXXX in place, so it needs this writable buffer; the result is
    // copied into dir_ before tmpl is gone.
    std::string tmpl = (std::filesystem::temp_directory_path() / "mokel-bytes-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const char* name) const { return dir_ + "/" + name; }
  std::string dir_;
};

TEST_F(FileBytes, ReadsRegularFilesWhole) {
  // The explicit length 4 keeps the zero byte; a plain literal would end at "ab".
  std::ofstream(path("a.bin"), std::ios::binary) << std::string("ab\0c", 4);
  std::ofstream(path("empty")).close();
  // The leftover 9 must vanish, and the empty file must then clear the four bytes of the first
  // read: the reader replaces, never appends.
  std::vector<uint8_t> out = {9};
  std::string error;
  ASSERT_TRUE(read_file_bytes(path("a.bin"), out, error)) << error;
  EXPECT_EQ(out, (std::vector<uint8_t>{'a', 'b', 0, 'c'}));
  ASSERT_TRUE(read_file_bytes(path("empty"), out, error)) << error;
  EXPECT_TRUE(out.empty());
}

TEST_F(FileBytes, RefusalsSayWhy) {
  std::filesystem::create_directory(path("sub"));
  // 3 GB without a byte on disk: the size alone must refuse it.
  int fd = ::open(path("huge").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 3'000'000'000), 0);
  ::close(fd);
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {path("missing"), "cannot open '" + path("missing") + "': no such file"},
      {path("sub"), "cannot open '" + path("sub") + "': is a directory"},
      {"/dev/zero", "cannot open '/dev/zero': is not a regular file"},
      {path("huge"), "cannot read '" + path("huge") + "': too large (3000000000 bytes, at most 2147483647)"},
  };
  for (const Case& c : cases) {
    // Starts non-empty, so the check below proves that a refusal also clears the output.
    std::vector<uint8_t> out = {1};
    std::string error;
    EXPECT_FALSE(read_file_bytes(c.path, out, error)) << c.path;
    EXPECT_EQ(error, c.message);
    EXPECT_TRUE(out.empty()) << c.path;
  }
}

// Opening a FIFO for reading waits for a writer: the reader must refuse it without opening it.
TEST_F(FileBytes, FifoIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  std::string error;
  // Runs on another thread so that a blocked open shows up as a timeout after 20 seconds instead
  // of hanging the test.
  auto done = std::async(std::launch::async, [&] {
    std::vector<uint8_t> out;
    return read_file_bytes(path("pipe"), out, error);
  });
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "read_file_bytes waits on a FIFO";
    // With O_NONBLOCK this open fails at once if no reader is waiting. If one is, open and close
    // release it, so get() below can return.
    int w = ::open(path("pipe").c_str(), O_WRONLY | O_NONBLOCK);  // lets the reader go on
    if (w >= 0) ::close(w);
  }
  // get() also waits for the thread to finish, which makes reading error afterwards free of a
  // race.
  EXPECT_FALSE(done.get());
  EXPECT_NE(error.find("is not a regular file"), std::string::npos) << error;
}

}  // namespace
}  // namespace mokel
