// Attributes and times of the input and output files, disk figures and the clock, on a real
// temporary folder (drive T:).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "../files/files_fixture.h"
#include "functions/date_time.h"
#include "platform/host.h"
#include "system/disks.h"
#include "system/file_properties.h"
#include "system/system_rows.h"

namespace mokel {
namespace {

namespace fs = std::filesystem;
using namespace platform;

class FileProperties : public test::FilesTest {
 protected:
  mode_t mode(const std::string& rel) {
    struct stat st;
    return ::stat(host(rel).c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
  }
  bool error() {
    const bool e = files_state().file_error;
    files_state().file_error = false;
    return e;
  }
};

// Read-only is the mode's write bits, whoever runs the test (root may write anything).
TEST_F(FileProperties, AttributesFollowTheModeTheNameAndTheKind) {
  put("plain.txt", {1});
  put(".hidden", {1});
  fs::create_directory(host("folder"));
  ::chmod(host("plain.txt").c_str(), 0444);
  struct Case {
    const char* name;
    uint32_t bit;
    bool set;
  } cases[] = {
      {"plain.txt", kAttrReadOnly, true}, {"plain.txt", kAttrHidden, false},   {"plain.txt", kAttrArchive, true},
      {"plain.txt", kAttrDirectory, false}, {".hidden", kAttrHidden, true},     {".hidden", kAttrReadOnly, false},
      {"folder", kAttrDirectory, true},   {"folder", kAttrArchive, false},     {"PLAIN.TXT", kAttrSystem, false},
  };
  for (const Case& c : cases) {
    read_from(c.name);
    EXPECT_EQ(input_attribute(c.bit), c.set) << c.name << " " << c.bit;
    EXPECT_FALSE(error()) << c.name;
  }
  read_from("missing");
  EXPECT_FALSE(input_attribute(kAttrReadOnly));
  EXPECT_TRUE(error());
  read_from("");
  EXPECT_FALSE(input_attribute(kAttrDirectory));
  EXPECT_TRUE(error());
}

TEST_F(FileProperties, OnlyReadOnlyChangesAndAnAttributeAlreadySoIsNoChange) {
  put("f.txt", {1});
  ::chmod(host("f.txt").c_str(), 0664);
  write_to("f.txt");
  set_output_attribute(kAttrReadOnly, true);
  EXPECT_EQ(mode("f.txt"), 0444u);
  set_output_attribute(kAttrReadOnly, false);
  EXPECT_EQ(mode("f.txt"), 0644u);  // the owner may write again
  EXPECT_FALSE(error());

  set_output_attribute(kAttrArchive, true);  // a file has it already
  EXPECT_FALSE(error());
  set_output_attribute(kAttrHidden, true);  // a name without a dot cannot be hidden
  EXPECT_TRUE(error());
  put(".h", {1});
  write_to(".h");
  set_output_attribute(kAttrHidden, true);
  EXPECT_FALSE(error());
  write_to("");
  set_output_attribute(kAttrHidden, true);
  EXPECT_TRUE(error());
}

// An attribute operation closes the files first, so bytes still in the buffer are written.
TEST_F(FileProperties, AttributeOperationsCloseTheFiles) {
  write_to("out.bin");
  write_byte(7);
  read_from("out.bin");
  EXPECT_TRUE(input_attribute(kAttrArchive));
  EXPECT_EQ(get("out.bin"), std::vector<uint8_t>{7});
}

TEST_F(FileProperties, AModifiedTimeSetReadsBackInLocalTime) {
  const long double when = seconds_of_file_time(utc_to_local(13000000000LL * kFileTimeUnitsPerSecond)) + 0.25L;
  write_to("new.txt");  // created by the command
  set_output_file_time(FileTime::Modified, when);
  set_output_file_time(FileTime::Accessed, when - 60);
  EXPECT_FALSE(error());
  read_from("new.txt");
  EXPECT_NEAR(double(input_file_time(FileTime::Modified)), double(when), 1e-6);
  EXPECT_NEAR(double(input_file_time(FileTime::Accessed)), double(when - 60), 1e-6);
  read_from("n*.txt");  // the time of the first match
  EXPECT_NEAR(double(input_file_time(FileTime::Modified)), double(when), 1e-6);
  EXPECT_GT(input_file_time(FileTime::Created), 0);
  EXPECT_FALSE(error());

  set_output_file_time(FileTime::Created, when);  // no system call sets it
  EXPECT_TRUE(error());
  read_from("missing.txt");
  EXPECT_EQ(input_file_time(FileTime::Modified), 0);
  EXPECT_TRUE(error());
}

TEST_F(FileProperties, TheCurrentDrivesDisk) {
  const DiskInfo d = current_disk();
  EXPECT_GT(d.total, 0u);
  EXPECT_LE(d.free, d.total);
  EXPECT_LE(d.available, d.free);
  EXPECT_TRUE(d.drive_type == 3 || d.drive_type == 4 || d.drive_type == 6) << d.drive_type;

  path_state().drives.folders['Q' - 'A'] = dir_ + "/gone";
  path_state().current = ProgramPath{'Q', {}};
  const DiskInfo gone = current_disk();
  EXPECT_EQ(gone.total, 0u);
  EXPECT_EQ(gone.drive_type, 1);
  Text label("x");
  disk_label_text(label);
  EXPECT_EQ(label.view(), "");
}

// The headless clock is virtual: setting it moves the time the program reads, and time goes
// on from there.
TEST_F(FileProperties, SettingTheClockMovesTheHeadlessClock) {
  DateTimeFields f{2024, 2, 0, 29, 13, 45, 10, 500};
  int64_t t = 0;
  ASSERT_TRUE(make_file_time(f, t));
  set_clock(seconds_of_file_time(t));
  const LocalTime now = platform::host().local_time();
  EXPECT_EQ(now.year, 2024);
  EXPECT_EQ(now.month, 2);
  EXPECT_EQ(now.day, 29);
  EXPECT_EQ(now.hour, 13);
  EXPECT_EQ(now.minute, 45);
  EXPECT_EQ(now.second, 10);
  EXPECT_EQ(now.milliseconds, 500);

  path_state().sandbox = dir_;  // a sandboxed program leaves the clock alone
  set_clock(0);
  EXPECT_EQ(platform::host().local_time().year, 2024);
}

}  // namespace
}  // namespace mokel
