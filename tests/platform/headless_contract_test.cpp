// What a headless run promises to a test: every presented frame as a PNG named by the ticks
// run, waits in virtual time, scripted input at its tick, and loops that let time pass every
// N checks. The backend's side is tested in process; the rest through the built runtime with
// small programs, comparing frame pixels against palette indexes.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "../support/headless_run.h"
#include "../support/png_read.h"
#include "platform/headless/headless_platform.h"

namespace mokel::platform {
namespace {

namespace fs = std::filesystem;

using test::Outcome;
using test::slurp;
using Png = test::PngFile;
using test::read_png;

// The ticks of the frame files in a folder.
std::set<int64_t> frame_ticks(const fs::path& dir) {
  std::set<int64_t> ticks;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() == 16 && name.starts_with("frame-") && name.ends_with(".png"))
      ticks.insert(std::stoll(name.substr(6, 6)));
  }
  return ticks;
}

std::set<int64_t> range(int64_t first, int64_t last) {
  std::set<int64_t> s;
  for (int64_t i = first; i <= last; ++i) s.insert(i);
  return s;
}

using TempDir = mokel::test::ScratchDirTest;

// ---- the backend in process ---------------------------------------------------------------

int64_t g_ticks_run = 0;
int64_t ticks_run() { return g_ticks_run; }

using HeadlessBackend = TempDir;

TEST_F(HeadlessBackend, ALoopCheckFindsATimerMessageAtEveryNthCheckUntilItIsTaken) {
  HeadlessOptions o;
  o.loop_ticks = 3;
  HeadlessPlatform p(o);
  p.start_timer(543, 55);
  Message m;
  EXPECT_FALSE(p.timer_message_queued());
  EXPECT_FALSE(p.timer_message_queued());
  EXPECT_TRUE(p.timer_message_queued());   // the third check
  EXPECT_TRUE(p.timer_message_queued());   // still pending: nobody took it
  ASSERT_TRUE(p.peek_message(m));
  EXPECT_EQ(m.kind, MessageKind::Timer);
  EXPECT_FALSE(p.peek_message(m));         // one tick per pending message, then the queue is empty
  EXPECT_FALSE(p.timer_message_queued());  // the count goes on from the start of the run
  EXPECT_TRUE(p.timer_message_queued());   // the sixth check
  EXPECT_EQ(p.ticks(), 1);

  HeadlessPlatform no_timer(o);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(no_timer.timer_message_queued());
}

TEST_F(HeadlessBackend, ScriptedEventsWaitForTheRuntimesTickAndLockKeysToggleWhenDelivered) {
  InputScriptResult r = parse_input_script("0 key_down 20\n0 key_up 20\n0 key_down 20\n2 char 66\n");
  ASSERT_TRUE(r.ok()) << r.error;
  HeadlessOptions o;
  o.input = InputScript(r.events);
  o.ticks_run = ticks_run;
  g_ticks_run = 0;
  HeadlessPlatform p(o);
  Message m;
  // Each press toggles CapsLock just before the program sees it, not when it is queued.
  const bool caps_after[] = {true, true, false};
  for (bool on : caps_after) {
    ASSERT_TRUE(p.peek_message(m));
    EXPECT_EQ(p.lock_state(20), on);
  }
  p.post_message({MessageKind::KeyDown, 0, 20, 0, 0, kFlagRepeat});  // a held key repeats: no toggle
  ASSERT_TRUE(p.peek_message(m));
  EXPECT_FALSE(p.lock_state(20));
  g_ticks_run = 1;
  EXPECT_FALSE(p.peek_message(m));
  g_ticks_run = 2;  // the runtime's count, not the backend's timer messages (none were taken)
  ASSERT_TRUE(p.peek_message(m));
  EXPECT_EQ(m.kind, MessageKind::Char);
  EXPECT_EQ(m.code, 66);
}

// A scene of 5 x 3 pixels as bands: rows top first.
void present_rows(HeadlessPlatform& p, const std::vector<uint8_t>& rows, int32_t x, int32_t y, int32_t w, int32_t h) {
  FrameBand b;
  b.pixels = rows.data();
  b.pitch = w;
  b.width = w;
  b.height = h;
  b.x = x;
  b.y = y;
  b.scene_w = 5;
  b.scene_h = 3;
  p.present(b);
}

TEST_F(HeadlessBackend, EachFrameIsWrittenWholeAndNamedByTheTicksRun) {
  HeadlessOptions o;
  o.frames_dir = dir_.string();
  o.ticks_run = ticks_run;
  g_ticks_run = 0;
  HeadlessPlatform p(o);
  std::vector<uint8_t> whole(15);
  for (int i = 0; i < 15; ++i) whole[i] = static_cast<uint8_t>(10 + i);
  present_rows(p, whole, 0, 0, 5, 3);
  p.end_frame();
  g_ticks_run = 7;
  present_rows(p, {200, 201}, 3, 1, 2, 1);  // one band of two pixels
  present_rows(p, {99, 99, 99, 99}, 4, 2, 2, 2);  // reaches past the scene: cut at its edge
  p.end_frame();
  p.end_frame();  // a second presentation in the same tick replaces the file

  EXPECT_EQ(frame_ticks(dir_), (std::set<int64_t>{0, 7}));
  Png first = read_png(dir_ / "frame-000000.png");
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.color_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(first.bit_depth, 8);
  EXPECT_EQ(first.pixels, whole);
  Png later = read_png(dir_ / "frame-000007.png");
  ASSERT_TRUE(later.ok);
  std::vector<uint8_t> expected = whole;
  expected[1 * 5 + 3] = 200;
  expected[1 * 5 + 4] = 201;
  expected[2 * 5 + 4] = 99;
  EXPECT_EQ(later.pixels, expected);
}

TEST_F(HeadlessBackend, WithoutAFramesFolderNothingIsKept) {
  fs::current_path(dir_);
  HeadlessPlatform p;
  std::vector<uint8_t> whole(15, 5);
  present_rows(p, whole, 0, 0, 5, 3);
  p.end_frame();
  EXPECT_TRUE(fs::is_empty(dir_));
  fs::current_path(fs::temp_directory_path());
}

// ---- the runtime through its command line ----------------------------------------------------

// A two-phase sprite that rests on the left block of a 2 x 1 scene (64 x 32 pixels) and
// changes colour on every tick it is not paused (red 1, blue 133), so every tick that runs
// its duties presents a frame. The right block shows the background, 222.
constexpr const char* kBlinker = R"(sprite blink = sprite 2 1 rest=2 delay=0
  packed
    8aa201288aa2288aa2288aa2288aa2288aa2288aa2288aa2288aa2288aa2288a
    a2288aa22f0100
  packed
    8aa285288aa2288aa2288aa2288aa2288aa2288aa2288aa2288aa2288aa2288a
    a2288aa22f0100
map field = map 2 1
  . .
program
)";

class HeadlessContract : public TempDir {
 protected:
  // Runs `mokel run --headless` with `options` on the program text (or on the file `path`
  // when the text is empty).
  Outcome run(const std::string& options, const std::string& program, const std::string& path = "") {
    std::string source = path;
    if (source.empty()) {
      source = (dir_ / "prog.mks").string();
      std::ofstream(source) << program;
    }
    // A wait that never ends would hang the test: the time limit turns it into a failure.
    return test::run_headless(dir_, options + " '" + source + "'");
  }
  std::string file(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return "'" + (dir_ / name).string() + "'";
  }
  std::string frames_option(const std::string& sub = "frames") { return "--frames '" + (dir_ / sub).string() + "'"; }
  fs::path frames(const std::string& sub = "frames") { return dir_ / sub; }
  // The colour of the sprite's block and of the background block in one frame.
  std::pair<int, int> blocks(int64_t tick) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(tick));
    Png f = read_png(frames() / name);
    if (!f.ok || f.width != 64 || f.height != 32) return {-1, -1};
    return {f.at(5, 20), f.at(40, 20)};
  }
};

// The walk of examples/walk.mks: a 6 x 2 meadow (sky over grass), a figure starting in the
// bottom-left field that walks three fields to the right, 8 steps a field, a step a tick.
constexpr uint8_t kSky = 121, kGrass = 79, kHead = 55, kBody = 1, kLegs = 133;

TEST_F(HeadlessContract, TheWalkWritesTheSameFramesEveryRunWithTheFigureWhereItWalked) {
  const std::string walk = std::string(std::getenv("MOKEL_SOURCE_DIR")) + "/examples/walk.mks";
  Outcome a = run(frames_option("a/nested"), "", walk);  // the folder is made, parents too
  Outcome b = run(frames_option("b"), "", walk);
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  const std::set<int64_t> ticks = frame_ticks(frames("a/nested"));
  ASSERT_EQ(ticks, frame_ticks(frames("b")));
  ASSERT_FALSE(ticks.empty());
  for (int64_t t : ticks) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(t));
    EXPECT_EQ(slurp(frames("a/nested") / name), slurp(frames("b") / name)) << name;
  }
  // A frame for every tick of the walk: 24 steps and the arrival.
  for (int64_t t = 1; t <= 25; ++t) EXPECT_TRUE(ticks.count(t)) << t;

  // The figure's columns in a frame: head 13..18, body 12..19 and the legs of its phase, from
  // its left edge; the rest of the 192 x 64 scene is sky above grass.
  struct Case {
    int64_t tick;
    uint32_t left;                     // the figure's left edge in pixels
    std::vector<uint32_t> leg_columns;  // columns of the figure with legs in its bottom rows
  };
  const Case cases[] = {
      {1, 4, {10, 11, 20, 21}},       // the first step: a walking phase
      {2, 8, {14, 15, 16, 17}},       // the next walking phase
      {8, 32, {14, 15, 16, 17}},      // one field walked in 8 ticks
      {24, 96, {14, 15, 16, 17}},     // the last step
      {25, 96, {12, 13, 18, 19}},     // arrived: standing
  };
  for (const Case& c : cases) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", static_cast<int>(c.tick));
    Png f = read_png(frames("b") / name);
    ASSERT_TRUE(f.ok) << name;
    ASSERT_EQ(f.width, 192u);
    ASSERT_EQ(f.height, 64u);
    EXPECT_EQ(f.at(c.left + 15, 32 + 2), kHead) << name;
    EXPECT_EQ(f.at(c.left + 12, 32 + 10), kBody) << name;
    EXPECT_EQ(f.at(c.left + 19, 32 + 23), kBody) << name;
    for (uint32_t x = 0; x < 32; ++x) {
      const bool leg = std::find(c.leg_columns.begin(), c.leg_columns.end(), x) != c.leg_columns.end();
      EXPECT_EQ(f.at(c.left + x, 63), leg ? kLegs : kGrass) << name << " column " << x;
    }
    EXPECT_EQ(f.at(c.left + 2, 32 + 10), kGrass) << name;  // beside the body: the icon shows
    EXPECT_EQ(f.at(c.left + 40, 63), kGrass) << name;
    EXPECT_EQ(f.at(c.left + 2, 5), kSky) << name;
  }
}

TEST_F(HeadlessContract, AWaitRunsItsTicksInVirtualTime) {
  // The sprite is red before the first tick, blue after odd ticks and red after even ones;
  // every frame is the whole scene, the sprite's block and the background's.
  struct Case {
    const char* wait;
    std::set<int64_t> frames;
    int last_colour;  // the sprite's in the last frame
  };
  const Case cases[] = {
      {"wait 1", range(1, 18), 1},  // 18.20648 ticks a second, rounded
      {"wait", {1}, 133},           // one tick
      {"wait 0.02", {0}, 1},        // 0.36 ticks: none, but the screen is drawn
      {"wait 0.03", {1}, 133},      // 0.55 ticks round to one
  };
  for (const Case& c : cases) {
    fs::remove_all(frames());
    Outcome r = run(frames_option(), std::string(kBlinker) + "  " + c.wait + "\n");
    ASSERT_EQ(r.status, 0) << c.wait << ": " << r.err;
    const std::set<int64_t> ticks = frame_ticks(frames());
    EXPECT_EQ(ticks, c.frames) << c.wait;
    ASSERT_FALSE(ticks.empty()) << c.wait;
    EXPECT_EQ(blocks(*ticks.rbegin()), std::make_pair(c.last_colour, 222)) << c.wait;
  }
}

TEST_F(HeadlessContract, PauseHoldsAWaitUntilAKeyAndCloseEndsOne) {
  const std::string program = std::string(kBlinker) + "  wait 1\n  blink.sprite_visible = false\n  wait 0\n";
  // Unpaused: a new colour every tick; at tick 18 the wait ends and the hidden sprite's frame
  // replaces that tick's file.
  Outcome plain = run(frames_option() + " --max-ticks 1000", program);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(frame_ticks(frames()), range(1, 18));
  EXPECT_EQ(blocks(17), std::make_pair(133, 222));
  EXPECT_EQ(blocks(18), std::make_pair(222, 222));

  // Paused from the first tick: nothing changes, nothing is drawn, and the wait goes on past
  // its 18 ticks until the key of tick 30, which only ends the pause.
  fs::remove_all(frames());
  const std::string script = file("pause.txt", "0 pause\n30 key_down 32\n30 key_up 32\n");
  Outcome paused = run(frames_option() + " --max-ticks 1000 --input " + script, program);
  ASSERT_EQ(paused.status, 0) << paused.err;
  EXPECT_EQ(frame_ticks(frames()), (std::set<int64_t>{1, 30}));
  EXPECT_EQ(blocks(30), std::make_pair(222, 222));

  // A wait of 1000 seconds ends at the close of tick 5, and so does the program.
  fs::remove_all(frames());
  const std::string close = file("close.txt", "5 close\n");
  Outcome closed = run(frames_option() + " --input " + close, std::string(kBlinker) + "  wait 1000\n");
  ASSERT_EQ(closed.status, 0) << closed.err;
  EXPECT_EQ(frame_ticks(frames()), range(1, 5));
}

TEST_F(HeadlessContract, AMalformedScriptStopsTheStartWithItsLine) {
  const std::string script = file("bad.txt", "0 key_down 39 ext\n\n3 jump 4\n");
  Outcome r = run(frames_option() + " --input " + script, std::string(kBlinker) + "  wait\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, (dir_ / "bad.txt").string() + ":3: unknown event 'jump'\n");
  EXPECT_TRUE(frame_ticks(frames()).empty());  // the program never ran

  Outcome missing = run("--input '" + (dir_ / "none.txt").string() + "'", std::string(kBlinker));
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("none.txt: cannot open"), std::string::npos) << missing.err;
}

TEST_F(HeadlessContract, ABusyLoopRunsATickEveryNLoopChecks) {
  // 1000 iterations are 20 loop checks; a frame comes every fourth tick, and the last one,
  // hiding the sprite, at the tick the loop ended in.
  const std::string program =
      std::string(kBlinker) + "  number i\n  repeat 1000\n    i = 1\n  blink.sprite_visible = false\n  wait 0\n";
  struct Case {
    const char* option;
    std::set<int64_t> frames;
  };
  const Case cases[] = {
      {"", {4, 8, 12, 16, 20}},             // one tick a check
      {"--loop-ticks 1", {4, 8, 12, 16, 20}},
      {"--loop-ticks 3", {4, 6}},           // six ticks
      {"--loop-ticks 7", {2}},              // two
      {"--loop-ticks 21", {0}},             // none: the first frame is drawn after the loop
  };
  for (const Case& c : cases) {
    fs::remove_all(frames());
    Outcome r = run(frames_option() + " " + c.option, program);
    ASSERT_EQ(r.status, 0) << c.option << ": " << r.err;
    EXPECT_EQ(frame_ticks(frames()), c.frames) << c.option;
  }
  for (const char* bad : {"0", "-1", "x", "2147483648"}) {
    Outcome r = run(std::string("--loop-ticks ") + bad, program);
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("bad value for --loop-ticks"), std::string::npos) << r.err;
  }
}

TEST_F(HeadlessContract, ScriptedKeysReachTheKeyQueriesAfterTheirTick) {
  // Keypad 8 with NumLock off (104), the cursor block's Up (38), A held down; B comes at
  // tick 10, after the first wait's five ticks and within the second's.
  const std::string script =
      file("keys.txt", "2 key_down 38\n2 key_up 38\n3 key_down 38 ext\n3 key_up 38 ext\n4 key_down 65\n10 key_down 66\n");
  const std::string program = std::string(kBlinker) + R"(  number k1
  number k2
  number k3
  number k4
  number k5
  logic held
  wait 0.3
  k1 = key_read
  k2 = key_read
  k3 = key_read
  k4 = key_read
  held = (key_pressed 65)
  wait 0.3
  k5 = key_read
  console_on
  console_write (text_join (number_text k1) " " (number_text k2) " " (number_text k3) " " (number_text k4) " " (number_text k5))
  if held
    console_write " A held"
)";
  Outcome r = run("--input " + script, program);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "104 38 65 0 66 A held");
}

TEST_F(HeadlessContract, AFramesFolderThatCannotBeMadeStopsTheStart) {
  file("plain", "not a folder");
  Outcome r = run("--frames '" + (dir_ / "plain").string() + "'", std::string(kBlinker) + "  wait\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot make the folder"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace mokel::platform
