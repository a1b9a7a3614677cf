// The desktop backend's wave device on SDL's dummy audio driver: blocks finish in the order
// they were written, a reset or close gives every queued block back, opening with no sound
// device falls back to the dummy driver, and a program that plays sounds in the desktop
// backend runs to its end with every block taken by the device. Waits are bounded generously
// and only order and completion are checked, never how long anything took.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "asm/assembler.h"
#include "core/runtime.h"
#include "platform/desktop/desktop_platform.h"
#include "platform/desktop/sdl_wave_output.h"
#include "platform/platform.h"

namespace mokel::platform {
namespace {

using desktop::SdlWaveOutput;

constexpr int32_t kBlockBytes = 14336;  // the mixer's block: 3584 stereo 16-bit frames

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Polls until `done` holds; false if it still does not after a bound no device needs.
bool wait_until(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::vector<uint8_t> block_bytes(uint8_t fill) { return std::vector<uint8_t>(kBlockBytes, fill); }

class SdlWave : public ::testing::Test {
 protected:
  ScopedEnv driver_{"SDL_AUDIODRIVER", "dummy"};
  SdlWaveOutput wave_;
};

TEST_F(SdlWave, TheAudioSubsystemStartsOnTheFirstOpenAndStopsWithTheDevice) {
  {
    DesktopPlatform platform;  // a program that never plays a sound
    EXPECT_FALSE(platform.wave().started());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  }
  const uint8_t silence[4] = {};
  EXPECT_FALSE(wave_.wave_write(0, silence, 4));  // nothing is open
  EXPECT_TRUE(wave_.wave_block_done(0));
  struct Format { int32_t rate, channels, bits; };
  for (const Format f : {Format{22050, 2, 12}, Format{0, 2, 16}, Format{22050, 0, 16}, Format{22050, 9, 8}})
    EXPECT_FALSE(wave_.wave_open(f.rate, f.channels, f.bits)) << f.rate << " " << f.channels << " " << f.bits;
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);  // a refused format costs nothing either

  {
    SdlWaveOutput wave;
    ASSERT_TRUE(wave.wave_open(22050, 2, 16));
    EXPECT_TRUE(wave.is_open());
    EXPECT_EQ(wave.driver(), "dummy");
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  }
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

// The mixer's rotation: four blocks, then block 0 again once it is done. Later blocks are
// asked first, so a block reported done before an earlier one would show in the order.
TEST_F(SdlWave, BlocksComeBackDoneInTheOrderTheyWereWritten) {
  ASSERT_TRUE(wave_.wave_open(22050, 2, 16));
  for (int32_t k = 0; k < 4; k++) {
    const std::vector<uint8_t> b = block_bytes(uint8_t(k));
    ASSERT_TRUE(wave_.wave_write(k, b.data(), kBlockBytes));
  }
  std::vector<int32_t> order;
  bool pending[4] = {true, true, true, true};
  bool rewritten = false;
  const bool all_done = wait_until([&] {
    for (int32_t k = 3; k >= 0; k--) {
      if (!pending[k] || !wave_.wave_block_done(k)) continue;
      order.push_back(k);
      pending[k] = false;
      if (k == 0 && !rewritten) {
        const std::vector<uint8_t> b = block_bytes(4);
        EXPECT_TRUE(wave_.wave_write(0, b.data(), kBlockBytes));
        pending[0] = rewritten = true;
      }
    }
    return !pending[0] && !pending[1] && !pending[2] && !pending[3];
  });
  ASSERT_TRUE(all_done) << "blocks done: " << order.size();
  EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3, 0}));
  EXPECT_EQ(wave_.blocks_written(), 5);
  EXPECT_EQ(wave_.blocks_finished(), 5);
  EXPECT_EQ(wave_.blocks_dropped(), 0);
  EXPECT_TRUE(wave_.wave_block_done(2));  // reported once; after that it is simply done
}

// A reset gives every queued block back at once and the device plays on; a close does the
// same and the next open starts afresh. Either way a block written afterwards finishes.
TEST_F(SdlWave, ResetOrCloseWithBlocksQueuedGivesThemAllBack) {
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "close" : "reset");
    SdlWaveOutput wave;
    ASSERT_TRUE(wave.wave_open(22050, 2, 16));
    const std::vector<uint8_t> b = block_bytes(0x11);
    for (int32_t k = 0; k < 4; k++) ASSERT_TRUE(wave.wave_write(k, b.data(), kBlockBytes));
    if (close) {
      wave.wave_close();
      EXPECT_FALSE(wave.is_open());
      EXPECT_FALSE(wave.wave_write(0, b.data(), kBlockBytes));
    } else {
      wave.wave_reset();
      EXPECT_TRUE(wave.is_open());
    }
    for (int32_t k = 0; k < 4; k++) EXPECT_TRUE(wave.wave_block_done(k)) << k;
    EXPECT_EQ(wave.blocks_dropped(), 4);
    EXPECT_EQ(wave.blocks_finished(), 0);

    if (close) {
      ASSERT_TRUE(wave.wave_open(22050, 2, 16));
    }
    ASSERT_TRUE(wave.wave_write(2, b.data(), kBlockBytes));
    EXPECT_TRUE(wait_until([&] { return wave.wave_block_done(2); }));
    EXPECT_EQ(wave.blocks_finished(), 1);
  }
}

// No sound device: the driver cannot start, or it starts and its device cannot be opened.
// The device opens on the dummy driver instead, keeps to it, and leaves the choice of driver
// to the environment for everyone else.
TEST_F(SdlWave, OpeningWithNoDeviceFallsBackToTheDummyDriver) {
  struct Case {
    const char* why;
    const char* driver;
  };
  const Case cases[] = {{"no such driver", "mokel-no-such-driver"},
                        {"the device cannot be opened", "disk"}};  // its file's folder does not exist
  ScopedEnv disk_file("SDL_DISKAUDIOFILE", "/nonexistent-mokel-folder/sound.raw");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ScopedEnv driver("SDL_AUDIODRIVER", c.driver);
    SdlWaveOutput wave;
    ASSERT_TRUE(wave.wave_open(22050, 2, 16));
    EXPECT_EQ(wave.driver(), "dummy");
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_AUDIODRIVER), c.driver);
    const std::vector<uint8_t> b = block_bytes(0x22);
    ASSERT_TRUE(wave.wave_write(0, b.data(), kBlockBytes));
    EXPECT_TRUE(wait_until([&] { return wave.wave_block_done(0); }));
    EXPECT_EQ(wave.blocks_finished(), 1);
    wave.wave_close();
    ASSERT_TRUE(wave.wave_open(22050, 2, 16));
    EXPECT_EQ(wave.driver(), "dummy");
  }
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The sounds example in a window of Qt's offscreen platform, heard through the dummy driver:
// it waits for the sound output to end and then prints its last line.
TEST_F(SdlWave, TheSoundsExampleRunsToItsEndAndEveryBlockIsPlayed) {
  const std::string source = read_text(std::string(MOKEL_SOURCE_DIR) + "/examples/sounds.mks");
  ASSERT_FALSE(source.empty());
  AsmResult assembled = assemble_text(source, "sounds.mks", std::string(MOKEL_SOURCE_DIR) + "/examples");
  ASSERT_TRUE(assembled.ok) << assembled.diagnostics;

  constexpr int64_t kTickBound = 2000;  // about 110 s; the program needs a few seconds
  auto owned = std::make_unique<DesktopPlatform>(DesktopOptions{.max_ticks = kTickBound});
  DesktopPlatform* desktop = owned.get();
  install(std::move(owned));
  RunRequest run;
  run.image = assembled.image;
  testing::internal::CaptureStdout();
  const uint32_t status = run_program(run);
  const std::string out = testing::internal::GetCapturedStdout();
  const int64_t ticks = desktop->ticks();
  const SdlWaveOutput& wave = desktop->wave();
  const bool open = wave.is_open();
  const std::string driver = wave.driver();
  const int64_t written = wave.blocks_written(), finished = wave.blocks_finished(), dropped = wave.blocks_dropped();
  reset_runtime_state();
  install(nullptr);

  EXPECT_EQ(status, 0u);
  EXPECT_LT(ticks, kTickBound) << "the run was ended by the tick bound";
  EXPECT_NE(out.find("The tune lasts "), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("Done.\r\n")) << out;
  EXPECT_EQ(driver, "dummy");
  EXPECT_FALSE(open);
  EXPECT_GT(written, 4);
  EXPECT_EQ(finished, written);
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

}  // namespace
}  // namespace mokel::platform
