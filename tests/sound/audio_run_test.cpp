// `mokel run --headless --audio OUT.wav` as a user runs it: the recording is the same on every
// run, and its samples are the ones the mixer makes of the program's sounds.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/mixer.h"
#include "values/sound.h"
#include "../support/headless_run.h"

namespace mokel {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
int16_t sample(const std::vector<uint8_t>& wav, size_t frame, int side) {
  const size_t at = 44 + 4 * frame + 2 * size_t(side);
  return static_cast<int16_t>(wav[at] | (wav[at + 1] << 8));
}

class AudioRun : public mokel::test::ScratchDirTest {
 protected:
  // A headless run with standard output in out.txt; its status.
  int run(const std::string& args) {
    last_ = mokel::test::run_headless(dir_, "--max-ticks 2000 " + args);
    return last_.status;
  }
  std::string err() const { return last_.err; }
  mokel::test::Outcome last_;
};

TEST_F(AudioRun, TheExampleRecordsTheSameSamplesEveryRun) {
  const std::string example = std::string(std::getenv("MOKEL_SOURCE_DIR")) + "/examples/sounds.mks";
  const fs::path a = dir_ / "a.wav", b = dir_ / "b.wav";
  ASSERT_EQ(run("--audio '" + a.string() + "' '" + example + "'"), 0) << err();
  ASSERT_EQ(run("--audio '" + b.string() + "' '" + example + "'"), 0) << err();
  const std::vector<uint8_t> wav = slurp(a);
  EXPECT_EQ(wav, slurp(b));
  const std::vector<uint8_t> out = slurp(dir_ / "out.txt");
  EXPECT_EQ(std::string(out.begin(), out.end()), "The tune lasts 0.8 seconds\r\nDone.\r\n");

  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le32(wav, 16), 16u);
  EXPECT_EQ(le32(wav, 20), 1u | (2u << 16));  // PCM, 2 channels
  EXPECT_EQ(le32(wav, 24), 22050u);
  EXPECT_EQ(le32(wav, 28), 88200u);
  EXPECT_EQ(le32(wav, 32), 4u | (16u << 16));
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  const uint32_t data = le32(wav, 40);
  EXPECT_EQ(data, wav.size() - 44);
  EXPECT_EQ(data % kMixBlockBytes, 0u);
  // The pattern (1.2 s), the click (0.5 s) and the fast tune (0.4 s), then the drain.
  EXPECT_GT(data / 4, 2u * 22050 + 22050 / 2);

  // The first sound is the low tone fully left: the left ear gets its samples as they are
  // (gain 1), the right one the same at gain 0.6, 12 frames late.
  Sound low;
  low.tone(220, 0.3);
  const int32_t n = low.size() / 2;
  auto tone_at = [&](int32_t k) { return static_cast<int16_t>(low.data()[2 * k] | (low.data()[2 * k + 1] << 8)); };
  int mismatches = 0;
  for (int32_t k = 0; k < n; k++) {
    if (sample(wav, size_t(k), 0) != tone_at(k)) mismatches++;
    const double right = k < 12 ? 0 : std::nearbyint(tone_at(k - 12) * (0.8 + 0.2 * -1));
    if (sample(wav, size_t(k), 1) != right) mismatches++;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(sample(wav, size_t(n), 0), 0);  // the left ear is done; the right one still has 12 frames
  EXPECT_NE(sample(wav, size_t(n) + 11, 1), 0);
  EXPECT_EQ(sample(wav, size_t(n) + 12, 1), 0);
}

TEST_F(AudioRun, AProgramWithoutSoundsRecordsAnEmptyFileAndBadTargetsAreRefused) {
  const fs::path prog = dir_ / "quiet.mks";
  std::ofstream(prog) << "program\n  wait 1\n";
  const fs::path wav = dir_ / "quiet.wav";
  ASSERT_EQ(run("--audio '" + wav.string() + "' '" + prog.string() + "'"), 0) << err();
  const std::vector<uint8_t> w = slurp(wav);
  ASSERT_EQ(w.size(), 44u);
  EXPECT_EQ(le32(w, 4), 36u);
  EXPECT_EQ(le32(w, 40), 0u);

  EXPECT_EQ(run("--audio '" + (dir_ / "no" / "such" / "x.wav").string() + "' '" + prog.string() + "'"), 1);
  EXPECT_NE(err().find("cannot write"), std::string::npos) << err();
  const std::vector<uint8_t> before = slurp(prog);
  EXPECT_EQ(run("--audio '" + prog.string() + "' '" + prog.string() + "'"), 2);
  EXPECT_EQ(slurp(prog), before);  // the program is never overwritten
}

}  // namespace
}  // namespace mokel
