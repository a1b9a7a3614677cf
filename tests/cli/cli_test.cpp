// The mokel command as a user runs it: real processes, real files, exit statuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  std::string out, err;
};

std::string mokel_bin() { return std::getenv("MOKEL_BIN"); }

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("mokel-cli-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs a shell command line: standard output through a pipe, standard error through a file
  // (so a command may redirect its standard output elsewhere and its errors are still seen).
  Result run(const std::string& command) {
    Result r;
    fs::path err = dir_.parent_path() / (dir_.filename().string() + ".stderr");
    std::FILE* p = popen(("{ " + command + " ; } 2>'" + err.string() + "'").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.err = slurp(err);
    fs::remove(err);
    return r;
  }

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
  // The names in the test folder, sorted (a left-over temporary file shows here).
  std::vector<std::string> listing() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string q(const std::string& path) { return "'" + path + "'"; }
  std::string mokel(const std::string& args) { return q(mokel_bin()) + " " + args; }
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
    Result r = run(mokel_bin() + " run --headless " + q(file));
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
    if (c.status == 0) {
      EXPECT_NE(r.err.find("soubor = XLoad"), std::string::npos) << c.what << "\n" << r.err;
    }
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

// Help goes to standard output with status 0; a usage error names the problem on standard error
// with status 2, followed by the usage of the command it belongs to.
TEST_F(CliTest, HelpAndUsageErrors) {
  std::string prog = write("prog.mks", "program\n  return_code 5\n");
  struct Case { std::string args; int status; const char* shown; };
  const Case cases[] = {
      {"--help", 0, "usage: mokel "},
      {"--version", 0, "mokel "},
      {"run --help", 0, "usage: mokel run [options] FILE"},
      {"run -h", 0, "usage: mokel run [options] FILE"},
      {"build --help", 0, "usage: mokel build SOURCE -o"},
      {"build x.mks --exe --help", 0, "usage: mokel build SOURCE -o"},
      {"dump --help", 0, "usage: mokel dump FILE"},
      {"frobnicate", 2, "unknown command frobnicate"},
      {"run", 2, "run needs a FILE"},
      {"run --frobnicate prog", 2, "unknown option --frobnicate\nusage: mokel run"},
      {"run --seed", 2, "--seed needs a value"},
      {"run --max-ticks", 2, "--max-ticks needs a value"},
      {"build x.mks -o", 2, "-o needs a value\nusage: mokel build"},
      {"run --seed x prog", 2, "bad value for --seed: 'x'"},
      {"run --seed -1 prog", 2, "bad value for --seed: '-1'"},
      {"run --seed 4294967296 prog", 2, "bad value for --seed: '4294967296' (a whole number from 0 to 4294967295)"},
      {"run --max-ticks 12x prog", 2, "bad value for --max-ticks: '12x'"},
      {"build only-source", 2, "build needs SOURCE and -o OUT"},
      {"build a.mks b.mks -o c.mok", 2, "build takes one SOURCE"},
      {"dump", 2, "dump takes one FILE\nusage: mokel dump"},
      {"dump --frobnicate x.mok", 2, "unknown option --frobnicate"},
      {"run /nonexistent/prog.mok", 1, "cannot open"},
      // Options end at FILE (or at --); what follows is the program's, --help included.
      {"run --headless --seed 4294967295 --max-ticks 100 " + q(prog) + " --help", 5, ""},
      {"run --headless -- " + q(prog) + " --seed", 5, ""},
  };
  for (const Case& c : cases) {
    Result r = run(mokel(c.args));
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    const std::string& stream = c.status == 0 ? r.out : r.err;
    EXPECT_NE(stream.find(c.shown), std::string::npos) << c.args << ": " << stream;
    if (c.status == 0) {
      EXPECT_EQ(r.err, "") << c.args;
    }
  }
}

// Output that cannot be written is an error, not a success with the output lost.
TEST_F(CliTest, AFailedWriteToStandardOutputIsReported) {
  std::string src = write("p.mks", "program\n  console_on\n");
  std::string img = (dir_ / "p.mok").string();
  ASSERT_EQ(run(mokel("build " + q(src) + " -o " + q(img))).status, 0);
  for (std::string args : {"dump " + q(img), "dump " + q(src), std::string("--help"), std::string("--version"),
                           std::string("run --help"), std::string("build --help")}) {
    Result r = run(mokel(args) + " >/dev/full");
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(r.err.find("mokel: write error: No space left on device"), std::string::npos) << args << ": " << r.err;
  }
}

TEST_F(CliTest, SourceErrorsArePositionedAndNothingIsWritten) {
  std::string src = write("bad.mks", "program\n  console_write undefined_name\n");
  std::string out = (dir_ / "bad.mok").string();
  Result r = run(mokel_bin() + " build " + q(src) + " -o " + q(out));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bad.mks:2:"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out));
}

// Without a display the demo runs headless; it draws and writes nothing, and with no key
// pressed it ends by itself (demo_test.cpp looks at what it draws).
TEST_F(CliTest, TheDemoRunsWithNoArgumentsAndEndsByItself) {
  Result r = run("timeout 60 " + mokel_bin() + " </dev/null");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

// An executable with a program attached is that program: every argument is the program's own,
// however much it looks like a command or an option of the runtime.
TEST_F(CliTest, SelfContainedExecutablePassesEveryArgumentToItsProgram) {
  std::string src = write("args.mks",
                          "program\n  console_on\n"
                          "  console_write (text_join \"[\" (command_line_param 1) \"|\" (command_line_param 2)"
                          " \"|\" (command_line_param 3) \"]\")\n  return_code 9\n");
  write("other.mks", "program\n  console_on\n  console_write \"OTHER\"\n");
  std::string game = (dir_ / "game").string();
  ASSERT_EQ(run(mokel("build " + q(src) + " --exe -o " + q(game))).status, 0);
  struct Case { const char* args; const char* seen; };
  const Case cases[] = {
      {"4", "[4||]"},
      {"run other.mks", "[run|other.mks|]"},
      {"--help", "[--help||]"},
      {"--version -h", "[--version|-h|]"},
      {"build other.mks -o x", "[build|other.mks|-o]"},
      {"dump 'two words'", "[dump|two words|]"},
      {"", "[||]"},
  };
  for (const Case& c : cases) {
    Result r = run("cd " + q(dir_.string()) + " && ./game " + c.args);
    EXPECT_EQ(r.status, 9) << c.args << "\n" << r.err;
    EXPECT_EQ(r.out, c.seen) << c.args;
    EXPECT_EQ(r.err, "") << c.args;
  }
  EXPECT_FALSE(fs::exists(dir_ / "x"));
}

// The output of build never destroys an input: not the source, however the output names it, and
// not the runtime an executable is made from.
TEST_F(CliTest, BuildRefusesToOverwriteItsInput) {
  const std::string source = "program\n  console_on\n  console_write \"kept\"\n";
  std::string src = write("t.mks", source);
  fs::create_directories(dir_ / "sub");
  fs::create_hard_link(src, dir_ / "hard.mks");
  fs::create_symlink(src, dir_ / "soft.mks");
  const std::string outputs[] = {src, (dir_ / "sub" / ".." / "t.mks").string(), (dir_ / "hard.mks").string(),
                                 (dir_ / "soft.mks").string()};
  for (const std::string& out : outputs) {
    for (const char* exe : {"", " --exe"}) {
      Result r = run(mokel("build " + q(src) + exe + " -o " + q(out)));
      EXPECT_EQ(r.status, 1) << out << exe;
      EXPECT_NE(r.err.find("is the source file; nothing was written"), std::string::npos) << out << exe << ": " << r.err;
      EXPECT_EQ(slurp(src), source) << out << exe;
    }
  }
  // The source named through the link is refused as well.
  EXPECT_EQ(run(mokel("build " + q((dir_ / "soft.mks").string()) + " -o " + q(src))).status, 1);
  EXPECT_EQ(slurp(src), source);
  // A copy of the runtime asked to write an executable over itself.
  fs::path runtime = dir_ / "mokel-copy";
  fs::copy_file(mokel_bin(), runtime);
  const std::string before = slurp(runtime);
  Result r = run(q(runtime.string()) + " build " + q(src) + " --exe -o " + q(runtime.string()));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is this runtime"), std::string::npos) << r.err;
  EXPECT_TRUE(slurp(runtime) == before);
  EXPECT_EQ(run(q(runtime.string()) + " --version").out, run(mokel("--version")).out);
}

// Outputs are written whole or not at all, through a temporary file renamed into place; the new
// file has the mode a plain create gives (with the execute bits for an executable).
TEST_F(CliTest, BuildOutputIsReplacedWholeOrNotAtAll) {
  std::string src = write("p.mks", "program\n  console_on\n  console_write \"new\"\n");
  std::string img = write("p.mok", "previous image");
  std::string exe = write("p", "previous executable");
  ASSERT_EQ(run("umask 022 && " + mokel("build " + q(src) + " -o " + q(img))).status, 0);
  ASSERT_EQ(run("umask 022 && " + mokel("build " + q(src) + " --exe -o " + q(exe))).status, 0);
  EXPECT_EQ(fs::status(img).permissions(), fs::perms(0644));
  EXPECT_EQ(fs::status(exe).permissions(), fs::perms(0755));
  EXPECT_EQ(run(mokel("run --headless " + q(img))).out, "new");
  EXPECT_EQ(run(q(exe)).out, "new");
  EXPECT_EQ(listing(), (std::vector<std::string>{"p", "p.mks", "p.mok"}));

  // A write that fails part way (here a small file size limit, which the executable is far
  // larger than) leaves the previous file as it was and no temporary file behind.
  const std::string before = slurp(exe);
  Result r = run("trap '' XFSZ; ulimit -f 128; " + mokel("build " + q(src) + " --exe -o " + q(exe)));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write " + exe + ": File too large"), std::string::npos) << r.err;
  EXPECT_TRUE(slurp(exe) == before);
  EXPECT_EQ(listing(), (std::vector<std::string>{"p", "p.mks", "p.mok"}));

  // A symbolic link to an existing image: the image it names is replaced, the link stays.
  fs::create_symlink(img, dir_ / "link.mok");
  write(".hidden.mks", "program\n  console_on\n  console_write \"via link\"\n");
  ASSERT_EQ(run(mokel("build " + q((dir_ / ".hidden.mks").string()) + " -o " + q((dir_ / "link.mok").string()))).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.mok"));
  EXPECT_EQ(run(mokel("run --headless " + q(img))).out, "via link");
}

// A failed write says why.
TEST_F(CliTest, BuildSaysWhyItCannotWrite) {
  std::string src = write("p.mks", "program\n  return_code 1\n");
  fs::create_directories(dir_ / "folder");
  fs::create_directories(dir_ / "locked");
  fs::permissions(dir_ / "locked", fs::perms(0555));
  struct Case { std::string out; const char* reason; bool as_root; };
  const Case cases[] = {
      {(dir_ / "missing" / "x.mok").string(), "No such file or directory", true},
      {(dir_ / "folder").string(), "Is a directory", true},
      {(dir_ / "p.mks" / "x.mok").string(), "Not a directory", true},
      {(dir_ / "locked" / "x.mok").string(), "Permission denied", false},  // root may write anywhere
  };
  for (const Case& c : cases) {
    if (!c.as_root && ::geteuid() == 0) continue;
    Result r = run(mokel("build " + q(src) + " -o " + q(c.out)));
    EXPECT_EQ(r.status, 1) << c.out;
    EXPECT_NE(r.err.find("mokel: cannot write " + c.out + ": " + c.reason), std::string::npos) << r.err;
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
}

}  // namespace
}  // namespace mokel
