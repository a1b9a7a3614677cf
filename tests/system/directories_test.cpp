// Folders, the current folder and the existence test on a real temporary folder, drive T:.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "../files/files_fixture.h"
#include "system/directories.h"

namespace mokel {
namespace {

namespace fs = std::filesystem;

class Directories : public test::FilesTest {};

std::string current() {
  Text t;
  current_dir_text(t);
  return std::string(t.view());
}

TEST_F(Directories, CreateMakesEveryMissingFolderAndAcceptsAnExistingOne) {
  fs::create_directory(host("x"));
  EXPECT_TRUE(create_dir(Text("T:\\x\\y\\z")));
  EXPECT_TRUE(fs::is_directory(host("x/y/z")));
  EXPECT_TRUE(create_dir(Text("x\\y\\")));  // exists already; trailing "\" ignored
  EXPECT_FALSE(files_state().file_error);

  put("file", {1});
  EXPECT_FALSE(create_dir(Text("file\\sub")));  // a file in the way
  EXPECT_TRUE(files_state().file_error);
  files_state().file_error = false;
  EXPECT_FALSE(create_dir(Text("")));
  EXPECT_TRUE(files_state().file_error);
}

TEST_F(Directories, TheCurrentFolderChangesOnlyToExistingFolders) {
  fs::create_directories(host("Games/Level"));
  EXPECT_EQ(current(), "T:\\");
  change_dir(Text("games\\level"));  // found in any case; the program's spelling is kept
  EXPECT_EQ(current(), "T:\\games\\level");
  change_dir(Text(".."));
  EXPECT_EQ(current(), "T:\\games");
  EXPECT_FALSE(files_state().file_error);
  change_dir(Text("nowhere"));
  EXPECT_TRUE(files_state().file_error);
  EXPECT_EQ(current(), "T:\\games");
  change_dir(Text("\\..\\..\\.."));  // never above the drive's root
  EXPECT_EQ(current(), "T:\\");
}

TEST_F(Directories, ExistenceOfDrivesNamesAndPatterns) {
  fs::create_directory(host("Sub"));
  put("Notes.TXT", {1});
  put("a.dat", {1});
  path_state().drives.folders['Q' - 'A'] = dir_ + "/missing";  // a drive without its folder
  struct Case {
    const char* name;
    bool exists;
  } cases[] = {
      {"T:", true},     {"t:", true},          {"Z:", false},        {"Q:", true},        {"Q:\\", false},
      {"T:\\", true},   {"*.txt", true},       {"N?TES.*", true},    {"*.doc", false},    {"sub", true},
      {"SUB\\..\\a.dat", true}, {"T:*.dat", true}, {"sub\\*", false}, {"*.*", true},     {"", false},
      {"missing.txt", false},   {"1:", false},
  };
  for (const Case& c : cases) EXPECT_EQ(file_exists(Text(c.name)), c.exists) << c.name;
  EXPECT_FALSE(files_state().file_error);  // the test never sets it
}

TEST(Wildcards, MatchLikeTheFileSearch) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "", true},          {"*.txt", "a.TXT", true},  {"*.txt", "a.txt.bak", false},
      {"a?c", "abc", true},     {"a?c", "ac", false},      {"*.*", "noext", true},
      {"*a*b", "xxaxxb", true}, {"*a*b", "xxaxxbx", false}, {"\xC8*", "\xE8" "ert", true},  // Č / č
  };
  for (const Case& c : cases) EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// In a sandbox, a symbolic link that leads out of it names nothing, for every operation.
TEST_F(Directories, ASandboxStopsAtLinksThatLeadOutOfIt) {
  const std::string outside = dir_ + "-outside";
  fs::create_directory(outside);
  std::ofstream(outside + "/secret.txt") << "x";
  fs::create_directory_symlink(outside, host("door"));
  fs::create_directory(host("inner"));
  fs::create_directory_symlink(host("inner"), host("alias"));
  path_state().sandbox = fs::canonical(dir_).string();

  EXPECT_FALSE(file_exists(Text("door\\secret.txt")));
  EXPECT_FALSE(file_exists(Text("door\\*.txt")));
  EXPECT_FALSE(create_dir(Text("door\\new")));
  EXPECT_FALSE(fs::exists(outside + "/new"));
  change_dir(Text("door"));
  EXPECT_EQ(current(), "T:\\");
  EXPECT_TRUE(create_dir(Text("alias\\made")));  // a link that stays inside is followed
  EXPECT_TRUE(fs::is_directory(host("inner/made")));
  path_state().sandbox.clear();
  EXPECT_TRUE(file_exists(Text("door\\secret.txt")));
  fs::remove_all(outside);
}

}  // namespace
}  // namespace mokel
