// The music and CD vocabulary through the whole path a program takes: source assembled into
// an image, loaded, compiled with the subsystems' rows and run on the headless backend, whose
// sequencer plays in virtual time and whose CD drive is a folder of track files. A tick is
// 55 ms; a wait of 1 s is 18 ticks. Each program prints what it queries, one line each.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../support/console_run.h"
#include "asm/assembler.h"
#include "cd_fixture.h"
#include "core/runtime.h"
#include "midi_builder.h"
#include "platform/headless/headless_platform.h"

namespace mokel::test {
namespace {

// `show EXPR` prints a number, `flag EXPR` a logic value.
const char* kProbes = R"(
function show
  in number x
  console_write (text_join (number_text x) new_line)
function flag
  in logic b
  if b
    console_write "true"
  else
    console_write "false"
  console_write new_line
)";

std::string lines_of(const std::string& body) {
  std::istringstream in(body);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find_first_not_of(' ');
    if (at != std::string::npos && (line.compare(at, 5, "show ") == 0 || line.compare(at, 5, "flag ") == 0)) {
      const std::string indent(at, ' ');
      const bool show = line.compare(at, 5, "show ") == 0;
      out += indent + (show ? "show\n" : "flag\n") + indent + "  " + (show ? "x = " : "b = ") + line.substr(at + 5) +
             "\n";
    } else {
      out += line + "\n";
    }
  }
  return out;
}

// Runs `globals` and a main function of `body` (show/flag lines allowed); the printed lines.
std::vector<std::string> run(const std::string& globals, const std::string& body,
                             platform::HeadlessOptions options = {}) {
  const std::string source = std::string(kProbes) + globals + "\nprogram\n  console_on\n" + lines_of(body);
  AsmResult image = assemble_text(source, "music.mks", "");
  if (!image.ok) {
    ADD_FAILURE() << image.diagnostics << "\n" << source;
    return {};
  }
  return run_console_lines(std::move(image.image), "music.exe", std::move(options));
}

using Lines = std::vector<std::string>;

// Two seconds: a second at the default tempo, then a second at double speed.
std::string two_second_song() {
  const Bytes b = smf(0, 500, {track({ev(0, {0x90, 60, 100}), tempo(1000, 250000), ev(2000, {0x80, 60, 0}),
                                      end_of_track(0)})});
  return "music song = midi " + hex(b) + "\n";
}

TEST(MusicProgram, NothingOpen) {
  EXPECT_EQ(run("", "  show music_total\n  show music_position\n  flag music_on\n  flag music_pause\n"),
            (Lines{"86400", "0", "false", "false"}));
}

// The length comes from the tempo map; the position is the one the last tick read; the end
// closes the music on the tick after the sequencer's notification.
TEST(MusicProgram, PlayToTheEnd) {
  EXPECT_EQ(run(two_second_song(), R"(
  music_play song
  wait 1
  show music_position
  show music_total
  flag music_on
  wait 2
  flag music_on
  show music_total
)"),
            (Lines{"0.935", "2", "true", "false", "86400"}));
}

// Looping: the end starts the music again from 0 on the same device.
TEST(MusicProgram, LoopRestarts) {
  EXPECT_EQ(run(two_second_song(), R"(
  music_play_loop song
  wait 3
  flag music_on
  show music_position
)"),
            (Lines{"true", "0.935"}));
}

// A position and a pause set before the start apply to it; the music stays where it is while
// paused; music_stop clears the pause, so the next music_play plays at once.
TEST(MusicProgram, PositionAndPauseSetBeforeTheStart) {
  EXPECT_EQ(run("music song = midi " + hex(piece_of_ms(10000)) + "\n", R"(
  music_position 1.5
  music_pause true
  music_play song
  wait 1
  show music_position
  flag music_pause
  music_pause false
  wait 1
  show music_position
  music_pause
  flag music_pause
  music_stop
  flag music_pause
  show music_position
  music_play song
  wait 1
  show music_position
  music_position -5
  show music_position
  music_position 99
  show music_position
)"),
            (Lines{"1.5", "true", "2.435", "true", "false", "0", "0.935", "0", "9.999"}));
}

// Music that cannot play (empty, or a file the sequencer refuses) leaves the player closed
// and ignores further starts for a while.
TEST(MusicProgram, MusicThatCannotPlay) {
  EXPECT_EQ(run("music none\nmusic song = midi " + hex(piece_of_ms(10000)) + "\n", R"(
  music_play none
  flag music_on
  music_play song
  flag music_on
  wait 5
  music_play song
  flag music_on
)"),
            (Lines{"false", "false", "true"}));
}

// The CD rows on the headless drive: 5, 3 and 4 s tracks.
TEST(MusicProgram, CdDrive) {
  TempFolder folder;
  folder.tracks({5, 3, 4});
  platform::HeadlessOptions options;
  options.cd_folder = folder.path;
  EXPECT_EQ(run("", R"(
  show cd_tracks
  show cd_length
  flag cd_eject
  cd_play 2
  wait 1
  show cd_track
  show cd_position
  show cd_track_length
  flag cd_playing
  cd_pause true
  flag cd_pause
  cd_track 4
  show cd_track
  show cd_track_position
  cd_track_position 2.5
  show cd_track_position
  cd_position -1
  show cd_track
  cd_stop
  show cd_position
  cd_eject
  flag cd_eject
)",
                options),
            (Lines{"3", "12", "false", "2", "5.99", "3", "true", "true", "1", "0", "2.493", "3", "0", "true"}));
}

TEST(MusicProgram, NoCdDrive) {
  EXPECT_EQ(run("", R"(
  cd_play 3
  show cd_tracks
  show cd_length
  show cd_track
  flag cd_playing
  flag cd_eject
)"),
            (Lines{"1", "3600", "1", "false", "true"}));
}

// The command line's --cd-folder reaches the headless drive; a folder that is not there is a
// usage error. The example program plays its tune to the end and loops.
struct RunResult {
  int status = -1;
  std::string out;
};
RunResult run_mokel(const std::string& args) {
  RunResult r;
  std::FILE* p = popen((std::string(std::getenv("MOKEL_BIN")) + " " + args + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(MusicCommandLine, CdFolderOption) {
  TempFolder folder;
  folder.tracks({2, 3});
  const std::string source = folder.path + "/cd.mks";
  std::ofstream(source) << "program\n  console_on\n  console_write (number_text cd_length)\n";
  RunResult r = run_mokel("run --cd-folder " + folder.path + " " + source);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "5");
  r = run_mokel("run --headless " + source);
  EXPECT_EQ(r.out, "3600");
  r = run_mokel("run --headless --cd-folder " + folder.path + "/none " + source);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
}

TEST(MusicCommandLine, ExampleProgram) {
  const RunResult r = run_mokel("run --headless " + std::string(MOKEL_SOURCE_DIR) + "/examples/music.mks");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("The tune lasts 8.8 seconds."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("After 9 s the tune is at 0.055 s"), std::string::npos) << r.out;  // looped
}

}  // namespace
}  // namespace mokel::test
