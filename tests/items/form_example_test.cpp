// examples/form.mks in the built runtime, filled in by an input script: the widget actions
// and the keys that reach the focused item, then what the program read back from its items.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct RunResult {
  int status = -1;
  std::string out, err;
};

RunResult run_form(const std::string& script) {
  const fs::path dir = fs::temp_directory_path() / ("mokel-form-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "form.script", std::ios::binary) << script;
  const std::string example = std::string(std::getenv("MOKEL_SOURCE_DIR")) + "/examples/form.mks";
  const std::string cmd = "'" + std::string(std::getenv("MOKEL_BIN")) + "' run --headless --max-ticks 200 --input '" +
                          (dir / "form.script").string() + "' '" + example + "' > '" + (dir / "out").string() +
                          "' 2> '" + (dir / "err").string() + "'";
  RunResult r;
  const int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(dir / "out");
  r.err = slurp(dir / "err");
  fs::remove_all(dir);
  return r;
}

TEST(FormExample, AScriptFillsInTheFormAndPressesOk) {
  // Items: 1 the label, 2 the name field, 3 the check box, 4 the list, 5 OK.
  const RunResult r = run_form(
      "2 type 2 Honza Novák\n"
      "3 key_down 9          # Tab: from the name field to the check box\n"
      "3 key_up 9\n"
      "3 key_down 32         # Space checks the focused box\n"
      "3 key_up 32\n"
      "4 select 4 1\n"
      "5 key_down 13         # Enter on the list presses the default button\n"
      "5 key_up 13\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Jméno: Honza Novák\r\nSouhlasí: ano\r\nBarva: zelená\r\n");
}

TEST(FormExample, ActionsThatDoNotFitTheItemChangeNothing) {
  const RunResult r = run_form(
      "1 click 9\n"
      "1 type 3 not a field\n"
      "2 check 3 1\n"
      "2 check 3 0\n"
      "3 click 5\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Jméno: \r\nSouhlasí: ne\r\nBarva: \r\n");
}

}  // namespace
