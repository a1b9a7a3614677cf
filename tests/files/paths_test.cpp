// The path layer: program names with drive letters and "\" onto host paths.
#include "files/paths.h"

#include "files/file_access.h"
#include "files/file_ops.h"
#include "files/file_values.h"
#include "files_fixture.h"
#include "text/codepage.h"

namespace mokel {
namespace {

using test::FilesTest;

class Paths : public FilesTest {};

TEST(ProgramPaths, NamesAreTakenApartAgainstTheCurrentFolder) {
  const ProgramPath cur{'D', {"Work", "Sub"}};
  struct Case {
    const char* name;
    const char* want;  // "" when the name cannot name a file
  };
  const Case cases[] = {
      {"x.txt", "D:\\Work\\Sub\\x.txt"},
      {"..\\x", "D:\\Work\\x"},
      {"..\\..\\..\\..\\x", "D:\\x"},  // never above the root
      {".\\a\\.\\b\\..\\c", "D:\\Work\\Sub\\a\\c"},
      {"\\x", "D:\\x"},
      {"/a/b", "D:\\a\\b"},
      {"c:\\Data\\x", "C:\\Data\\x"},
      {"C:x", "C:\\x"},                 // relative on another drive: its root
      {"D:x", "D:\\Work\\Sub\\x"},
      {"a\\\\b\\", "D:\\Work\\Sub\\a\\b"},
      {"name. . ", "D:\\Work\\Sub\\name"},
      {"", ""},
      {"\\\\server\\share\\x", ""},
      {"1:\\x", ""},
      {"a|b", ""},
      {"a*", ""},
      {"a\x01", ""},
      {"...", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramPath p;
    const bool ok = parse_program_path(c.name, cur, p);
    EXPECT_EQ(ok ? program_path_text(p) : std::string(), c.want);
  }
  ProgramPath p;
  ASSERT_TRUE(parse_program_path(std::string_view("a\0b", 3), cur, p));  // up to the first 0 byte
  EXPECT_EQ(program_path_text(p), "D:\\Work\\Sub\\a");
}

TEST(ProgramPaths, DriveOptions) {
  DriveMapping d;
  std::string error;
  ASSERT_TRUE(parse_drive_option("d=/tmp/x", d, error));
  EXPECT_EQ(d.letter, 'D');
  EXPECT_EQ(d.folder, "/tmp/x");
  for (const char* bad : {"", "D", "D=", "DD=/x", "1=/x", "=/x"}) EXPECT_FALSE(parse_drive_option(bad, d, error)) << bad;
  EXPECT_NE(error.find("--drive"), std::string::npos);
}

TEST_F(Paths, DrivesMapToTheirFoldersAndUnmappedDrivesNameNothing) {
  EXPECT_EQ(host_path("T:\\a\\b.txt"), dir_ + "/a/b.txt");
  EXPECT_EQ(host_path("c:\\etc"), "/etc");  // the default drive
  EXPECT_EQ(host_path("Q:\\x"), "");
  FileOptions options;
  options.drives.push_back({'Q', dir_ + "/q/../sub/"});
  apply_file_options(options);
  EXPECT_EQ(host_path("Q:\\x"), dir_ + "/sub/x");
  EXPECT_EQ(host_path("Q:\\..\\..\\x"), dir_ + "/sub/x");  // ".." stops at the drive's root
}

TEST_F(Paths, TheHostFolderBecomesAProgramPathOnTheDriveThatHoldsIt) {
  path_state().drives.folders['D' - 'A'] = dir_;
  ProgramPath p;
  ASSERT_TRUE(program_path_of_host(dir_ + "/a/b", p));
  EXPECT_EQ(program_path_text(p), "D:\\a\\b");  // D: and T: hold it; their folders are alike
  ASSERT_TRUE(program_path_of_host("/usr/lib", p));
  EXPECT_EQ(program_path_text(p), "C:\\usr\\lib");
  path_state().drives.folders['C' - 'A'] = dir_ + "/c";
  EXPECT_FALSE(program_path_of_host("/usr/lib", p));
}

TEST_F(Paths, AMissingNameIsFoundInAnyCaseFolderByFolder) {
  std::filesystem::create_directories(host("Data/Level"));
  put("Data/Level/Scores.TXT", {42});
  EXPECT_EQ(host_path("T:\\DATA\\level\\scores.txt"), dir_ + "/Data/Level/Scores.TXT");
  // A name that exists as given is taken as it is, beside another case of it.
  put("Data/Level/scores.txt", {43});
  EXPECT_EQ(host_path("T:\\data\\LEVEL\\scores.txt"), dir_ + "/Data/Level/scores.txt");
  // Found nowhere: the rest is kept as given.
  EXPECT_EQ(host_path("T:\\data\\New\\File.Txt"), dir_ + "/Data/New/File.Txt");

  read_from("t:\\DATA\\LEVEL\\SCORES.TXT");
  EXPECT_EQ(read_file_number(FileNumber::UInt8), 42);
  EXPECT_FALSE(files_state().file_error);
}

TEST_F(Paths, ANewFileKeepsTheCaseItWasGiven) {
  std::filesystem::create_directories(host("Out"));
  write_to("T:\\OUT\\NewName.Dat");
  write_byte(1);
  close_files();
  EXPECT_TRUE(std::filesystem::is_regular_file(host("Out/NewName.Dat")));
  EXPECT_FALSE(files_state().file_error);
}

TEST_F(Paths, CodePageNamesBecomeUtf8AndMatchInAnyCase) {
  const std::string name = "\xC8" "ern\xFD " "\xF8" "\xE1" "dek.txt";  // "Černý řádek.txt"
  write_to(("T:\\" + name).c_str());
  write_byte(5);
  close_files();
  const std::string utf8 = "\xC4\x8C" "ern\xC3\xBD \xC5\x99\xC3\xA1" "dek.txt";
  EXPECT_EQ(cp1250_to_utf8(name), utf8);
  EXPECT_EQ(get(utf8), std::vector<uint8_t>{5});
  // č and ř in upper case find the same file.
  EXPECT_EQ(host_path("T:\\\xC8" "ERN\xDD \xD8\xC1" "DEK.TXT"), host(utf8));
}

TEST_F(Paths, FoldersAreCreatedAndMadeCurrent) {
  EXPECT_TRUE(make_folders("T:\\one\\Two\\three"));
  EXPECT_TRUE(std::filesystem::is_directory(host("one/Two/three")));
  EXPECT_TRUE(make_folders("T:\\ONE\\two\\Four"));  // found in any case, the rest created
  EXPECT_TRUE(std::filesystem::is_directory(host("one/Two/Four")));
  put("file", {});
  EXPECT_FALSE(make_folders("T:\\file\\sub"));

  EXPECT_TRUE(set_current_folder("T:\\one\\two"));
  EXPECT_EQ(host_path("three\\x"), dir_ + "/one/Two/three/x");
  EXPECT_EQ(host_path("..\\y"), dir_ + "/one/y");
  EXPECT_FALSE(set_current_folder("nowhere"));
  EXPECT_FALSE(set_current_folder("T:\\file"));
  EXPECT_EQ(program_path_text(current_folder()), "T:\\one\\two");
}

}  // namespace
}  // namespace mokel
