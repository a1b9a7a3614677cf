// A program driven by an input script in a headless run of the runtime: the keys it waits
// for walk and turn figure 1, the typed characters and a mouse click are read back, and the
// program reports what its queries saw.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A 32 x 32 transparent picture, packed.
constexpr const char* kBlank = "8aa200288aa2288aa2288aa2288aa2288aa2288aa2288aa2288aa2288aa2288aa2288aa22f0100";

std::string program() {
  std::string p = "sprite hero = sprite 1 4\n";
  for (int i = 0; i < 4; i++) p += std::string("  packed ") + kBlank + "\n";
  p += R"(number k
text keys
logic held
text typed
text rest
number mx
number my
program "Scripted"
  k = key_wait
  held = (key_pressed 39)
  while (not_equal k 27)
    keys = (text_join keys (number_text k) " ")
    if (equal k 39)
      figure1_step
    if (equal k 38)
      figure1_left
    k = key_wait
  typed = (text_join char_wait char_wait char_wait)
  rest = char_read
  while (logic_not mouse_left_click)
    wait
  mx = mouse_x
  my = mouse_y
  console_on
  if held
    console_write "held "
  console_write (text_join keys "| " (number_text figure1_x) " " (number_text figure1_y) " | " typed " " rest " | " (number_text mx) " " (number_text my))
)";
  return p;
}

// Right steps, the cursor block's Up turns to face up, keypad 8 (NumLock off) is recorded
// as 104 and Esc ends the walk; the keys come faster than the figure walks.
constexpr const char* kScript = R"(0  key_down 39 ext
2  key_up 39 ext
3  key_down 38 ext
3  key_up 38 ext
4  key_down 39 ext
4  key_up 39 ext
5  key_down 38
5  key_down 27
6  text Ahoj
30 mouse_move 48 300     # the default 15 x 10 scene is 480 x 320 pixels at scale 1
31 mouse_down left
31 mouse_up left
)";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ScriptedInput, KeysCharactersAndTheMouseDriveTheProgramsQueries) {
  const fs::path dir = fs::temp_directory_path() / ("mokel-scripted-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "prog.mks") << program();
  std::ofstream(dir / "walk.input") << kScript;
  const std::string cmd = "timeout 60 '" + std::string(std::getenv("MOKEL_BIN")) + "' run --headless --max-ticks 1000 --input '" +
                          (dir / "walk.input").string() + "' '" + (dir / "prog.mks").string() + "' >'" +
                          (dir / "out.txt").string() + "' 2>'" + (dir / "err.txt").string() + "'";
  const int st = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << slurp(dir / "err.txt");
  EXPECT_EQ(slurp(dir / "out.txt"), "held 39 38 39 104 | 1 1 | Aho j | 1.5 0.625");
  EXPECT_EQ(slurp(dir / "err.txt"), "");
  fs::remove_all(dir);
}

}  // namespace
