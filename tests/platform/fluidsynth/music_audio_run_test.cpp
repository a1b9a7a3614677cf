// `mokel run --headless --audio OUT.wav` with music, as a user runs it: the music is in the
// recording, the sounds are added over it, and the file is the same on every run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "../../support/headless_run.h"

namespace mokel {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The samples of a recording (left, right, left, ...).
std::vector<int16_t> samples(const std::vector<uint8_t>& wav) {
  std::vector<int16_t> s;
  for (size_t at = 44; at + 2 <= wav.size(); at += 2) s.push_back(static_cast<int16_t>(wav[at] | (wav[at + 1] << 8)));
  return s;
}

int32_t peak(const std::vector<int16_t>& s, size_t from, size_t to) {
  int32_t p = 0;
  for (size_t k = from; k < std::min(to, s.size()); k++) p = std::max(p, std::abs(int32_t{s[k]}));
  return p;
}

class MusicAudioRun : public mokel::test::ScratchDirTest {
 protected:
  // A headless run with standard output in out.txt; its status.
  int run(const std::string& args) {
    last_ = mokel::test::run_headless(dir_, "--max-ticks 2000 " + args);
    return last_.status;
  }
  std::string err() const { return last_.err; }
  mokel::test::Outcome last_;
  // Runs `body` (the program's lines) with music.mid beside it and returns the recording.
  std::vector<uint8_t> record(const std::string& name, const std::string& body) {
    fs::copy_file(fs::path(MOKEL_SOURCE_DIR) / "examples" / "music.mid", dir_ / "music.mid",
                  fs::copy_options::overwrite_existing);
    const fs::path src = dir_ / (name + ".mks"), wav = dir_ / (name + ".wav");
    std::ofstream(src) << "music tune = file \"music.mid\"\n\nprogram \"Test\"\n  sound low\n"
                       << "  low = (sound_tone (frequency: 220) (length: 0.3))\n" << body;
    EXPECT_EQ(run("--audio '" + wav.string() + "' '" + src.string() + "'"), 0) << err();
    return slurp(wav);
  }
};

TEST_F(MusicAudioRun, TheExampleTuneIsInTheRecordingTheSameEveryRun) {
  const std::string example = std::string(MOKEL_SOURCE_DIR) + "/examples/music.mks";
  const fs::path a = dir_ / "a.wav", b = dir_ / "b.wav";
  ASSERT_EQ(run("--audio '" + a.string() + "' '" + example + "'"), 0) << err();
  ASSERT_EQ(run("--audio '" + b.string() + "' '" + example + "'"), 0) << err();
  const std::vector<uint8_t> wav = slurp(a);
  EXPECT_EQ(wav, slurp(b));
  // The program plays the looping tune for 12 waits of 18 ticks (11.88 s); the tick at the
  // end of the tune, before it starts again, plays nothing.
  const std::vector<int16_t> s = samples(wav);
  EXPECT_GT(s.size(), 2u * 22050 * 11);
  EXPECT_LT(s.size(), 2u * 22050 * 12);
  for (size_t second = 0; second < 11; second++)
    EXPECT_GT(peak(s, second * 44100, (second + 1) * 44100), 1000) << "second " << second;
}

TEST_F(MusicAudioRun, SoundsAreAddedOverTheMusic) {
  const std::vector<int16_t> music = samples(record("music", "  music_play tune\n  wait 1\n"));
  const std::vector<int16_t> sound = samples(record("sound", "  sound_play (sound: low)\n  wait 1\n"));
  const std::vector<int16_t> both =
      samples(record("both", "  music_play tune\n  sound_play (sound: low)\n  wait 1\n"));
  ASSERT_EQ(both.size(), music.size());  // the music goes on for the whole wait
  ASSERT_LT(sound.size(), music.size());
  EXPECT_GT(peak(music, 0, music.size()), 1000);
  // Both start at the first frame: the sound's blocks, then the music added, as far as 16
  // bits go.
  size_t wrong = 0;
  for (size_t k = 0; k < both.size(); k++) {
    const int32_t sum = int32_t{music[k]} + (k < sound.size() ? sound[k] : 0);
    wrong += both[k] != std::clamp(sum, -32768, 32767);
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_NE(both, music);
}

}  // namespace
}  // namespace mokel
