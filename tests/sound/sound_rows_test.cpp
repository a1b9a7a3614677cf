// The sound functions, commands and queries compiled from item trees and run against the
// mixer on the headless wave device, and sound_file through the program's files.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../files/files_fixture.h"
#include "../support/expression_tree.h"
#include "../support/sound_fixture.h"
#include "exec/compiler.h"
#include "loader/program.h"
#include "media/wav_file.h"
#include "sound/mixer.h"
#include "sound/sound_rows.h"
#include "values/value_store.h"

namespace mokel::test {
namespace {

// Builds item trees for the sound functions, commands and queries, compiles and runs them, then
// checks the returned value, the mixer's channels or the bytes of a file. A test first puts its
// sounds into sound_buf through globals, after which g(i) in a tree reads sound variable i. Play
// and stop act on the one mixer that mixer() returns, so a test sees their effect there, and
// blocks are mixed only when it calls mixer_pump itself. Mixer, compile rows and value buffers
// outlive a single test, so each test starts and ends by resetting them.
class SoundRows : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    reset_mixer();
    // The rows are cleared before add_sound_rows, so a tree compiles against a fresh registration
    // and not one left by an earlier test.
    reset_compile_rows();
    add_sound_rows();
    text_buf().clear();
    loaded_program().reset();
    sound_buf().clear();
    exec_array.clear();
    reset_exec_registers();
  }
  // Undoes SetUp with the base fixture last, so the mixer and buffers are emptied while the files
  // fixture is still up.
  void TearDown() override {
    reset_mixer();
    reset_compile_rows();
    exec_array.clear();
    sound_buf().clear();
    text_buf().clear();
    FilesTest::TearDown();
  }
  // Sound variables 0, 1, ... holding these sounds.
  void globals(const std::vector<Sound>& sounds) {
    // Appending matches variable i to slot i only because SetUp emptied the buffer; call this once
    // per test.
    for (const Sound& s : sounds) sound_buf().append_value(s);
    load_globals("sound", static_cast<int32_t>(sounds.size()));
  }
  Sound eval_sound(const Node& n) { return eval_value<Sound>(ExprType::Sound, n); }
  Node g(int32_t i) { return global("sound", i); }
  Node play(Nodes params) { return item("sound_play", std::move(params)); }
};

TEST_F(SoundRows, QueriesReadTheForm) {
  // The first sound has 44100 x 2 channels x 2 bytes = 176400 bytes a second, so it lasts exactly
  // 1 s. The second is 5513 one-byte frames at 11025 Hz, slightly over half a second, which shows
  // that the length is not rounded.
  globals({make_sound(44100, 2, 16, std::vector<uint8_t>(176400)), make_sound(11025, 1, 8, std::vector<uint8_t>(5513))});
  EXPECT_EQ(eval_number(item("sound_length", {g(0)})), 1);
  EXPECT_EQ(eval_number(item("sound_bits", {g(0)})), 16);
  EXPECT_EQ(eval_number(item("sound_rate", {g(1)})), 11025);
  EXPECT_TRUE(eval_logic(item("sound_stereo", {g(0)})));
  EXPECT_FALSE(eval_logic(item("sound_stereo", {g(1)})));
  EXPECT_DOUBLE_EQ(double(eval_number(item("sound_length", {g(1)}))), 5513.0 / 11025);
  EXPECT_FALSE(compile_tree(ExprType::Number, item("sound_bits")));  // the operand is required
}

TEST_F(SoundRows, SoundValuedFunctions) {
  globals({make_sound(22050, 1, 8, {0, 10, 20, 30}), make_sound(22050, 1, 8, {40}), make_sound(22050, 2, 8, {1, 3})});
  // One operand passes through untouched: the very same record.
  EXPECT_TRUE(eval_sound(item("sound_add", {g(0)})).same_record(sound_buf().get(0)));
  // A group counts as its members in order: 4 + 1 bytes from the group, then g(1) again, makes 6.
  const Sound joined = eval_sound(item("sound_add", {group({g(0), g(1)}), g(1)}));
  EXPECT_EQ(std::vector<uint8_t>(joined.data(), joined.data() + joined.size()),
            (std::vector<uint8_t>{0, 10, 20, 30, 40, 40}));
  EXPECT_FALSE(compile_tree(ExprType::Sound, item("sound_add")));

  EXPECT_EQ(eval_sound(item("sound_speed", {param("sound_speed_sound", {g(0)}), param("sound_speed_factor", {n(2)})})).size(), 2);
  // A factor of 0 neither fails nor divides by zero: 4 frames become 400, as a factor of 0.01
  // would give.
  EXPECT_EQ(eval_sound(item("sound_speed", {param("sound_speed_sound", {g(0)}), param("sound_speed_factor", {n(0)})})).size(), 400);
  EXPECT_TRUE(eval_sound(item("sound_speed")).is_empty());

  const Sound tone = eval_sound(item("sound_tone"));  // 1000 Hz for a second
  EXPECT_EQ(tone.size(), 2 * 22050);
  EXPECT_EQ(eval_sound(item("sound_tone", {param("sound_tone_length", {n(0.5)})})).size(), 2 * 11025);

  EXPECT_EQ(eval_sound(item("sound_16bit", {g(1)})).bits(), 16);
  // The mono sample is the mean of both channels: (1 + 3) / 2 = 2.
  EXPECT_EQ(eval_sound(item("sound_to_mono", {g(2)})).data()[0], 2);
  EXPECT_EQ(eval_sound(item("sound_to_stereo", {g(1)})).size(), 2);
  EXPECT_EQ(eval_sound(item("sound_11025", {g(0)})).size(), 2);
  EXPECT_EQ(eval_sound(item("sound_44100", {g(0)})).rate(), 44100);
  EXPECT_EQ(sound_buf().get(0).size(), 4);  // the variable keeps its sound
}

TEST_F(SoundRows, PlayStopAndThePlayingQuery) {
  // 100000 frames at 22050 Hz last about 4.5 s, so neither sound runs out during the test.
  globals({make_sound(22050, 1, 8, std::vector<uint8_t>(100000, 200)), make_sound(22050, 1, 8, std::vector<uint8_t>(100000, 60))});
  run_commands({play({})});  // the empty sound is refused
  EXPECT_EQ(mixer().active_count, 0);
  EXPECT_FALSE(eval_logic(item("sound_playing")));

  struct Case {
    double loop;
    int32_t loops;
  };
  // Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, while 0 means endless.
  // Each pass plays the same record again, which reuses channel 0.
  for (const Case& c : {Case{2.5, 2}, Case{3.5, 4}, Case{0, kEndlessLoops}}) {
    run_commands({play({param("sound_play_sound", {g(0)}), param("sound_play_loop", {n(c.loop)})})});
    EXPECT_EQ(mixer().channels[0].loops, c.loops) << c.loop;
  }
  EXPECT_TRUE(eval_logic(item("sound_playing", {g(0)})));
  EXPECT_FALSE(eval_logic(item("sound_playing", {g(1)})));
  EXPECT_TRUE(eval_logic(item("sound_playing")));

  mixer_pump(false);
  const int64_t at = mixer().channels[0].left_pos;
  EXPECT_GT(at, 0);
  // Balance -1 gives the left ear gain 1 and no delay, so its volume is exactly 0.5 and its
  // position can be compared unchanged; the right ear would be moved back.
  run_commands({play({param("sound_play_sound", {g(0)}), param("sound_play_volume", {n(0.5)}),
                      param("sound_play_balance", {n(-1)}), param("sound_play_stop", {item("false")})})});
  EXPECT_EQ(mixer().channels[0].left_pos, at);  // not restarted
  EXPECT_NEAR(mixer().channels[0].left_volume, 0.5, 1e-12);
  run_commands({play({param("sound_play_sound", {g(0)})})});  // sound_play_stop is true unless given
  EXPECT_EQ(mixer().channels[0].left_pos, 0);

  // The second sound gets its own channel, and a stop with an operand ends only that sound.
  run_commands({play({param("sound_play_sound", {g(1)})}), item("sound_stop", {g(0)})});
  EXPECT_FALSE(eval_logic(item("sound_playing", {g(0)})));
  EXPECT_TRUE(eval_logic(item("sound_playing", {g(1)})));
  // Without an operand everything stops and the device closes at once, with no pump needed to
  // drain the queued blocks.
  run_commands({item("sound_stop")});
  EXPECT_FALSE(mixer_is_open());
  EXPECT_FALSE(eval_logic(item("sound_playing")));
}

TEST_F(SoundRows, SoundFileWritesAndReadsWav) {
  globals({make_sound(11025, 2, 8, {1, 2, 3, 4, 5, 6})});
  write_to("T:\\s.wav");
  // Both commands write to the same open file, so the second WAV follows the first.
  run_commands({item("sound_file", {g(0)}), item("sound_file", {g(0)})});
  close_files();
  const std::vector<uint8_t> file = get("s.wav");
  const std::vector<uint8_t> one = media::wav_bytes(sound_buf().get(0));
  ASSERT_EQ(file.size(), 2 * one.size());
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + long(one.size())), one);

  read_from("T:\\s.wav");
  for (int k = 0; k < 2; k++) {  // two sounds back to back
    const Sound back = eval_sound(item("sound_file"));
    EXPECT_EQ(std::vector<uint8_t>(back.data(), back.data() + back.size()), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(back.rate(), 11025);
    EXPECT_EQ(back.channels(), 2);
  }
  // Checked before the third read, because that one is meant to set the error.
  EXPECT_FALSE(files_state().file_error);
  EXPECT_TRUE(eval_sound(item("sound_file")).is_empty());  // at the end: no sound, an error
  EXPECT_TRUE(files_state().file_error);
  // The failed read leaves the position where the second sound ended, at the file's size.
  EXPECT_EQ(files_state().input.pos, int32_t(file.size()));
}

}  // namespace
}  // namespace mokel::test
