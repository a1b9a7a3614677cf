// The demo program (examples/demo.mks, the program a bare `mokel` runs) as a headless run
// sees it: scripted arrow keys walk the figure, a coin walked over is picked up and counted
// in the drawn text, the bird flies, and the run ends by itself. Frames are compared by
// palette index.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "../support/headless_run.h"
#include "../support/png_read.h"

namespace mokel {
namespace {

namespace fs = std::filesystem;

using test::PngFile;
using test::slurp;

// The demo's scene: 10 x 8 fields, the meadow in the bottom five rows, the sky above.
constexpr uint32_t kW = 320, kH = 256;
// Palette indexes the demo draws with.
constexpr uint8_t kShirt = 1, kTitle = 2, kGold = 43, kSky = 151, kBlack = 222, kFeathers = 217;

// A rectangle of a frame in scene pixels, x from the left and y from the bottom (as the
// program counts), both ends exclusive of x2 and y2.
struct Area {
  uint32_t x1, y1, x2, y2;
};
constexpr Area cell(uint32_t cx, uint32_t cy) { return {32 * cx, 32 * cy, 32 * cx + 32, 32 * cy + 32}; }
constexpr Area kTitleArea{8, 232, 100, 256};   // "Mokel", at (0.25, 7.3) fields
constexpr Area kCoinsArea{8, 216, 100, 229};   // "Coins: N / 5", at (0.25, 6.75) fields
constexpr Area kSkyArea{0, 160, kW, kH};

struct Frame {
  PngFile png;
  int count(const Area& a, uint8_t index) const {
    int n = 0;
    for (uint32_t y = a.y1; y < a.y2; ++y)
      for (uint32_t x = a.x1; x < a.x2; ++x) n += at(x, y) == index;
    return n;
  }
  std::vector<uint8_t> pixels(const Area& a) const {
    std::vector<uint8_t> out;
    for (uint32_t y = a.y1; y < a.y2; ++y)
      for (uint32_t x = a.x1; x < a.x2; ++x) out.push_back(at(x, y));
    return out;
  }
  // The leftmost column holding the colour in the area, or -1.
  int leftmost(const Area& a, uint8_t index) const {
    for (uint32_t x = a.x1; x < a.x2; ++x)
      for (uint32_t y = a.y1; y < a.y2; ++y)
        if (at(x, y) == index) return static_cast<int>(x);
    return -1;
  }
  uint8_t at(uint32_t x, uint32_t y) const { return png.pixels[static_cast<size_t>(kH - 1 - y) * kW + x]; }
};

class Demo : public test::ScratchDirTest {
 protected:
  // Runs the demo headless with a fixed seed, the input script (none when empty) and its
  // frames in `frames`; returns the exit status. A run that does not end by itself hits the
  // time limit and fails.
  int run(const std::string& frames, const std::string& script) {
    std::string input;
    if (!script.empty()) {
      std::ofstream(dir_ / "input.txt") << script;
      input = " --input '" + (dir_ / "input.txt").string() + "'";
    }
    const test::Outcome r = test::run_headless(dir_, "--seed 7" + input + " --frames '" + (dir_ / frames).string() +
                                                         "' '" + std::getenv("MOKEL_SOURCE_DIR") + "/examples/demo.mks'");
    err_ = r.err;
    return r.status;
  }
  std::set<int64_t> ticks(const std::string& frames) {
    std::set<int64_t> t;
    for (const auto& e : fs::directory_iterator(dir_ / frames)) {
      const std::string n = e.path().filename().string();
      if (n.rfind("frame-", 0) == 0) t.insert(std::stoll(n.substr(6)));
    }
    return t;
  }
  static std::string name_of(int64_t tick) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(tick));
    return name;
  }
  // The screen as it was after `tick` ticks: the last frame written up to then.
  Frame frame(const std::string& frames, int64_t tick) {
    int64_t last = -1;
    for (int64_t t : ticks(frames))
      if (t <= tick) last = t;
    Frame f;
    if (last >= 0) f.png = test::read_png(dir_ / frames / name_of(last));
    EXPECT_TRUE(f.png.ok && f.png.width == kW && f.png.height == kH) << frames << " at tick " << tick;
    return f;
  }

  std::string err_;
};

// Up one field, then left onto the coin in field (1, 2); the figure starts in field (2, 1).
constexpr const char* kWalkToTheCoin =
    "3 key_down 38 ext\n"
    "4 key_up 38 ext\n"
    "14 key_down 37 ext\n"
    "15 key_up 37 ext\n";

TEST_F(Demo, ArrowKeysWalkTheFigureOntoACoinAndTheCountIsDrawnAgain) {
  ASSERT_EQ(run("a", kWalkToTheCoin), 0) << err_;
  ASSERT_EQ(run("b", kWalkToTheCoin), 0) << err_;

  // Two runs with the same input and seed show the same screens.
  const std::set<int64_t> shown = ticks("a");
  ASSERT_EQ(shown, ticks("b"));
  for (int64_t t : shown) ASSERT_EQ(slurp(dir_ / "a" / name_of(t)), slurp(dir_ / "b" / name_of(t))) << t;

  const Frame start = frame("a", 1), after = frame("a", 40);
  if (!start.png.ok || !after.png.ok) return;
  // The figure: in its start field first, on the coin's field after the walk.
  EXPECT_GT(start.count(cell(2, 1), kShirt), 50);
  EXPECT_EQ(start.count(cell(1, 2), kShirt), 0);
  EXPECT_EQ(after.count(cell(2, 1), kShirt), 0);
  EXPECT_GT(after.count(cell(1, 2), kShirt), 50);
  // The coin was picked up: its field shows grass now; another coin is still there.
  EXPECT_GT(start.count(cell(1, 2), kGold), 20);
  EXPECT_EQ(after.count(cell(1, 2), kGold), 0);
  EXPECT_GT(after.count(cell(4, 0), kGold), 20);
  // The texts are drawn into the sky: the title in red, the count in black, and the count
  // changed with the coin.
  EXPECT_GT(start.count(kTitleArea, kTitle), 100);
  EXPECT_GT(start.count(kCoinsArea, kBlack), 60);
  EXPECT_GT(after.count(kCoinsArea, kBlack), 60);
  EXPECT_TRUE(start.pixels(kCoinsArea) != after.pixels(kCoinsArea)) << "the count was not drawn again";
  EXPECT_TRUE(start.pixels(kTitleArea) == after.pixels(kTitleArea)) << "the title changed";
  // The bird flew on over the sky meanwhile.
  const int bird_then = start.leftmost(kSkyArea, kFeathers), bird_now = after.leftmost(kSkyArea, kFeathers);
  EXPECT_NE(bird_then, bird_now);
  EXPECT_GT(start.count(kSkyArea, kSky), 5000);
}

// Without a key the demo ends after 20 seconds (364 ticks) of its own; Esc ends it at once.
TEST_F(Demo, EndsByItselfWithoutInputAndAtEsc) {
  struct Case {
    const char* script;
    int64_t first_tick, last_tick;  // the range the last frame lies in
  };
  const Case cases[] = {
      {"", 364, 366},
      {"5 key_down 27\n6 key_up 27\n", 5, 6},
  };
  for (const Case& c : cases) {
    const std::string frames = c.script[0] ? "esc" : "idle";
    ASSERT_EQ(run(frames, c.script), 0) << frames << ": " << err_;
    const std::set<int64_t> shown = ticks(frames);
    ASSERT_FALSE(shown.empty()) << frames;
    EXPECT_GE(*shown.rbegin(), c.first_tick) << frames;
    EXPECT_LE(*shown.rbegin(), c.last_tick) << frames;
  }
}

}  // namespace
}  // namespace mokel
