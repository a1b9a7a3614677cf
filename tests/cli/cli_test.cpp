// The mokel command as a user runs it: real processes, real files, exit statuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "image/image_format.h"

namespace mokel {
namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out;
};

std::string mokel_bin() { return std::getenv("MOKEL_BIN"); }

// Runs a shell command line, capturing standard output (and standard error when asked).
Result run(const std::string& command, bool with_stderr = false) {
  Result r;
  std::FILE* p = popen((command + (with_stderr ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("mokel-cli-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& text) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  std::vector<uint8_t> image_of(const std::string& source) {
    AsmResult r = assemble_text(source, "test.mks", dir_.string());
    EXPECT_TRUE(r.ok) << r.diagnostics;
    return r.image;
  }
  std::string write_bytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }
  std::string q(const std::string& path) { return "'" + path + "'"; }
  fs::path dir_;
};

const char* kReturnCodeProgram = R"(program "Exit"
  return_code %s
)";

TEST_F(CliTest, ExitStatusIsTheProgramsReturnCodeLowEightBits) {
  struct Case { const char* value; int status; };
  const Case cases[] = {{"3.6", 4}, {"-2", 0}, {"1e10", 255}, {"258", 2}, {"0", 0}};
  for (const Case& c : cases) {
    char source[200];
    std::snprintf(source, sizeof source, kReturnCodeProgram, c.value);
    std::string file = write("exit.mks", source);
    EXPECT_EQ(run(mokel_bin() + " run --headless " + q(file)).status, c.status) << c.value;
  }
}

TEST_F(CliTest, DamagedImagesEndWith251OrAreReportedAndRun) {
  std::vector<uint8_t> good = image_of("program\n  console_on\n  console_write \"ran\"\n");
  ASSERT_GE(good.size(), 500u);
  struct Case { const char* what; std::vector<uint8_t> bytes; int status; };
  std::vector<Case> cases;
  std::vector<uint8_t> small(499, 0);
  small[0] = 'M', small[1] = 'O', small[2] = 'K', small[3] = 1;
  cases.push_back({"499 bytes", small, 251});
  std::vector<uint8_t> magic = good;
  magic[1] = 'X';
  cases.push_back({"wrong magic", magic, 251});
  std::vector<uint8_t> version = good;
  version[3] = 2;
  cases.push_back({"wrong version", version, 251});
  std::vector<uint8_t> cut(good.begin(), good.begin() + 510);
  cases.push_back({"directory cut short", cut, 0});
  std::vector<uint8_t> past = good;
  past[kImageHeaderSize + kSecText * kSectionEntrySize] = 0xFF;  // TEXT size runs past the end
  past[kImageHeaderSize + kSecText * kSectionEntrySize + 1] = 0xFF;
  cases.push_back({"section size past the end", past, 0});
  for (const Case& c : cases) {
    std::string file = write_bytes("bad.mok", c.bytes);
    Result r = run(mokel_bin() + " run --headless " + q(file), true);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out;
    if (c.status == 0) EXPECT_NE(r.out.find("soubor = XLoad"), std::string::npos) << c.what << "\n" << r.out;
  }
}

TEST_F(CliTest, BuildDumpAndRunAgree) {
  std::string src = write("hello.mks", "program \"Hi\"\n  console_on\n  console_write (text_join \"Ahoj \" (command_line_param 1))\n");
  std::string img = (dir_ / "hello.mok").string();
  ASSERT_EQ(run(mokel_bin() + " build " + q(src) + " -o " + q(img)).status, 0);
  EXPECT_EQ(run(mokel_bin() + " run --headless " + q(img) + " světe").out, "Ahoj světe");
  Result dumped = run(mokel_bin() + " dump " + q(img));
  ASSERT_EQ(dumped.status, 0);
  std::string again = write("again.mks", dumped.out);
  std::string img2 = (dir_ / "again.mok").string();
  ASSERT_EQ(run(mokel_bin() + " build " + q(again) + " -o " + q(img2)).status, 0);
  std::ifstream a(img, std::ios::binary), b(img2, std::ios::binary);
  std::string sa((std::istreambuf_iterator<char>(a)), {}), sb((std::istreambuf_iterator<char>(b)), {});
  EXPECT_EQ(sa, sb);
}

TEST_F(CliTest, SelfContainedExecutableRunsFromAnotherFolder) {
  std::string src = write("prog.mks", "program\n  console_on\n  console_write \"standalone\"\n  return_code 7\n");
  std::string exe = (dir_ / "prog").string();
  ASSERT_EQ(run(mokel_bin() + " build " + q(src) + " --exe -o " + q(exe)).status, 0);
  fs::path other = dir_ / "elsewhere";
  fs::create_directories(other);
  fs::copy_file(exe, other / "copy");
  fs::remove(exe);
  Result r = run(q((other / "copy").string()));
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.out, "standalone");
  // The runtime with an attached program also runs it through `run`.
  EXPECT_EQ(run(mokel_bin() + " run --headless " + q((other / "copy").string())).out, "standalone");
}

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

TEST_F(CliTest, WindowsExecutableCarryingTheImageInItsSectionRuns) {
  if (!have("x86_64-w64-mingw32-gcc") || !have("x86_64-w64-mingw32-objcopy")) GTEST_SKIP() << "mingw-w64 tools missing";
  std::string c = write("stub.c", "int main(void) { return 0; }\n");
  std::string pe = (dir_ / "stub.exe").string();
  ASSERT_EQ(run("x86_64-w64-mingw32-gcc -o " + q(pe) + " " + q(c)).status, 0);
  std::string img = write_bytes("prog.mok", image_of("program\n  console_on\n  console_write \"from PE\"\n"));
  std::string with = (dir_ / "with.exe").string();
  ASSERT_EQ(run("x86_64-w64-mingw32-objcopy --add-section .mokprg=" + q(img) +
                " --set-section-flags .mokprg=contents,readonly,data " + q(pe) + " " + q(with)).status, 0);
  Result r = run(mokel_bin() + " run --headless " + q(with));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "from PE");
  EXPECT_EQ(run(mokel_bin() + " run --headless " + q(pe)).status, 251);  // no section
}

TEST_F(CliTest, ConsoleReadsLinesFromAPipe) {
  std::string src = write("echo.mks",
                          "program\n  text line\n  console_on\n  line = console_read\n"
                          "  console_write (text_join \"[\" line \"]\")\n");
  EXPECT_EQ(run("printf 'abc\\r\\nnext\\n' | " + mokel_bin() + " run --headless " + q(src)).out, "[abc]");
}

TEST_F(CliTest, UsageErrorsAndHelp) {
  struct Case { const char* args; int status; const char* shown; };
  const Case cases[] = {
      {"--help", 0, "usage: mokel"},
      {"--version", 0, "mokel "},
      {"frobnicate", 2, "unknown command"},
      {"run", 2, "run needs a FILE"},
      {"run --seed x prog", 2, "bad number"},
      {"build only-source", 2, "usage"},
      {"run /nonexistent/prog.mok", 1, "cannot open"},
  };
  for (const Case& c : cases) {
    Result r = run(mokel_bin() + " " + c.args, true);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.args << ": " << r.out;
  }
}

TEST_F(CliTest, SourceErrorsArePositionedAndNothingIsWritten) {
  std::string src = write("bad.mks", "program\n  console_write undefined_name\n");
  std::string out = (dir_ / "bad.mok").string();
  Result r = run(mokel_bin() + " build " + q(src) + " -o " + q(out), true);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("bad.mks:2:"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(CliTest, TheDemoRunsWithNoArguments) {
  Result r = run(mokel_bin() + " </dev/null");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.out.empty());
}

}  // namespace
}  // namespace mokel
