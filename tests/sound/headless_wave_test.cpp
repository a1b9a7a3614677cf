// The headless wave device: blocks play one after the other in virtual time, and --audio
// records each block as it is written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "sound/mixer.h"

namespace mokel::platform {
namespace {

TEST(HeadlessWave, ABlockIsDoneWhenItsPlayingTimeHasPassedAndTheQueuePlaysInOrder) {
  HeadlessPlatform p;
  p.start_timer(543, 55);
  ASSERT_TRUE(p.wave_open(22050, 2, 16));
  std::vector<uint8_t> block(kMixBlockBytes, 0);
  ASSERT_TRUE(p.wave_write(0, block.data(), kMixBlockBytes));
  ASSERT_TRUE(p.wave_write(1, block.data(), kMixBlockBytes));
  Message m;
  std::vector<int> done_at(2, -1);
  for (int tick = 1; tick <= 8; tick++) {
    p.wait_message(m);  // one tick: 55 ms
    for (int b = 0; b < 2; b++)
      if (done_at[b] < 0 && p.wave_block_done(b)) done_at[b] = tick;
  }
  EXPECT_EQ(done_at[0], 3);  // 162.5 ms
  EXPECT_EQ(done_at[1], 6);  // 325.1 ms: after the first one
  p.wave_reset();            // dropping the queue: nothing is left playing
  ASSERT_TRUE(p.wave_write(2, block.data(), kMixBlockBytes));
  p.wave_reset();
  EXPECT_TRUE(p.wave_block_done(2));
}

TEST(HeadlessWave, TheRecordingHoldsEveryBlockWrittenAndIsWholeAfterEach) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("mokel-wave-" + std::to_string(::getpid()) + ".wav");
  HeadlessOptions o;
  o.audio_path = path.string();
  {
    HeadlessPlatform p(o);
    ASSERT_EQ(p.audio_error(), "");
    ASSERT_TRUE(p.wave_open(22050, 2, 16));
    const uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[4] = {9, 10, 11, 12};
    p.wave_write(0, a, sizeof a);
    p.wave_close();
    ASSERT_TRUE(p.wave_open(22050, 2, 16));  // reopened: the recording goes on
    p.wave_write(3, b, sizeof b);
    // Read while the backend still lives: the file is complete already.
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> w{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(w.size(), 44u + 12);
    EXPECT_EQ(w[4], 36 + 12);
    EXPECT_EQ(w[40], 12);
    EXPECT_EQ(std::vector<uint8_t>(w.begin() + 44, w.end()), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  }
  std::filesystem::remove(path);

  o.audio_path = "/nonexistent-folder/x.wav";
  HeadlessPlatform bad(o);
  EXPECT_NE(bad.audio_error().find("cannot write /nonexistent-folder/x.wav"), std::string::npos);
}

}  // namespace
}  // namespace mokel::platform
