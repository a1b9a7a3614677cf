// The desktop sequencer: positions on its own clock and the end by position, whatever the
// sound does; the sound rendered ahead into the output and started again at every pause,
// seek and dry queue.
#include "platform/desktop/desktop_sequencer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "../../music/midi_builder.h"
#include "platform/desktop/sdl_wave_output.h"
#include "platform/fluidsynth/fluidsynth_renderer.h"

namespace mokel::platform::desktop {
namespace {

struct Log {
  std::vector<std::string> calls;  // what the renderer and the output were asked, in order
  int64_t now = 0;                 // the clock, ms
};

class FakeRenderer : public MidiRenderer {
 public:
  explicit FakeRenderer(Log& log) : log_(log) {}
  bool midi_load(std::span<const uint8_t>) override { return note("load"); }
  void midi_seek(int32_t ms) override { note("seek " + std::to_string(ms)); }
  void midi_render(int16_t* out, int32_t frames) override {
    for (int32_t k = 0; k < 2 * frames; k++) out[k] = 1;
    note("render");
  }
  void midi_stop() override { note("stop"); }
  bool midi_audible() const override { return true; }

 private:
  bool note(const std::string& s) {
    log_.calls.push_back(s);
    return true;
  }
  Log& log_;
};

// Blocks stay queued until the test lets them finish.
class FakeOutput : public WaveOutput {
 public:
  FakeOutput(Log& log, bool opens) : log_(log), opens_(opens) {}
  bool wave_open(int32_t rate, int32_t channels, int32_t bits) override {
    log_.calls.push_back("open " + std::to_string(rate) + " " + std::to_string(channels) + " " + std::to_string(bits));
    return opens_;
  }
  void wave_close() override { log_.calls.push_back("close"); }
  bool wave_write(int32_t block, const uint8_t*, int32_t bytes) override {
    log_.calls.push_back("write " + std::to_string(block) + " " + std::to_string(bytes));
    pending_[block] = true;
    return true;
  }
  bool wave_block_done(int32_t block) override { return !pending_[block]; }
  void wave_reset() override {
    log_.calls.push_back("reset");
    pending_.clear();
  }
  void finish(int32_t block) { pending_[block] = false; }

 private:
  Log& log_;
  bool opens_;
  std::map<int32_t, bool> pending_;
};

struct Rig {
  explicit Rig(bool output_opens = true) {
    auto out = std::make_unique<FakeOutput>(log, output_opens);
    output = out.get();
    seq = std::make_unique<DesktopSequencer>([this] { return std::make_unique<FakeRenderer>(log); }, std::move(out),
                                             [this] { return log.now; });
  }
  int32_t position(int32_t device) {
    int32_t ms = -1;
    EXPECT_TRUE(seq->music_position_ms(device, ms));
    return ms;
  }
  std::vector<std::string> take_calls() { return std::exchange(log.calls, {}); }

  Log log;
  FakeOutput* output = nullptr;
  std::unique_ptr<DesktopSequencer> seq;
};

const std::string kWrite0 = "write 0 8192", kWrite1 = "write 1 8192", kWrite2 = "write 2 8192", kWrite3 = "write 3 8192";

TEST(DesktopSequencer, ThePositionFollowsTheClockAndTheSoundFollowsThePosition) {
  Rig r;
  const int32_t d = r.seq->music_open(test::piece_of_ms(1000));
  ASSERT_GT(d, 0);
  int32_t length = 0;
  ASSERT_TRUE(r.seq->music_length_ms(d, length));
  EXPECT_EQ(length, 1000);
  EXPECT_EQ(r.take_calls(), (std::vector<std::string>{"load"}));

  r.log.now = 100;
  ASSERT_TRUE(r.seq->music_play(d));  // the output opens and its queue fills
  EXPECT_EQ(r.take_calls(), (std::vector<std::string>{"open 22050 2 16", "render", kWrite0, "render", kWrite1,
                                                      "render", kWrite2, "render", kWrite3}));
  r.log.now = 350;
  EXPECT_EQ(r.position(d), 250);
  EXPECT_EQ(r.seq->pump(), 0);  // nothing finished: nothing rendered
  r.output->finish(1);
  EXPECT_EQ(r.seq->pump(), 0);
  EXPECT_EQ(r.take_calls(), (std::vector<std::string>{"render", kWrite1}));

  // A pause holds the position and starts the sound again from it.
  r.log.now = 400;
  ASSERT_TRUE(r.seq->music_pause(d));
  r.log.now = 5000;
  EXPECT_EQ(r.position(d), 300);
  EXPECT_EQ(r.seq->pump(), 0);
  ASSERT_TRUE(r.seq->music_seek(d, 600));
  EXPECT_EQ(r.position(d), 600);
  EXPECT_EQ(r.take_calls(), (std::vector<std::string>{"reset", "seek 300", "reset", "seek 600"}));
  r.log.now = 6000;
  ASSERT_TRUE(r.seq->music_play(d));
  r.take_calls();

  // A queue that ran dry while the music played: the sound starts again where the position is.
  for (int32_t k = 0; k < DesktopSequencer::kBlocks; k++) r.output->finish(k);
  r.log.now = 6250;
  EXPECT_EQ(r.seq->pump(), 0);
  EXPECT_EQ(r.take_calls(), (std::vector<std::string>{"reset", "seek 850", "render", kWrite0, "render", kWrite1,
                                                      "render", kWrite2, "render", kWrite3}));

  // The end is the clock reaching the length, reported once; the position stays there.
  r.log.now = 6399;
  EXPECT_EQ(r.seq->pump(), 0);
  r.log.now = 6400;
  EXPECT_EQ(r.seq->pump(), d);
  EXPECT_EQ(r.seq->pump(), 0);
  r.log.now = 9000;
  EXPECT_EQ(r.position(d), 1000);
  EXPECT_FALSE(r.seq->playing());

  r.take_calls();
  r.seq->music_close(d);
  EXPECT_EQ(r.take_calls(), (std::vector<std::string>{"reset", "close", "stop"}));
  int32_t ms = 7;
  EXPECT_FALSE(r.seq->music_position_ms(d, ms));
  EXPECT_FALSE(r.seq->music_play(d));
  EXPECT_EQ(ms, 7);
}

TEST(DesktopSequencer, WithoutAnOutputTheMusicStillPlaysAndEndsOnTime) {
  Rig r(false);
  EXPECT_EQ(r.seq->music_open(test::Bytes{'M', 'T', 'h', 'd'}), 0);  // refused by the tempo map
  const int32_t d = r.seq->music_open(test::piece_of_ms(200));
  ASSERT_TRUE(r.seq->music_play(d));
  r.log.now = 150;
  EXPECT_EQ(r.position(d), 150);
  EXPECT_EQ(r.seq->pump(), 0);
  r.log.now = 200;
  EXPECT_EQ(r.seq->pump(), d);
  EXPECT_EQ(r.take_calls(), (std::vector<std::string>{"load", "open 22050 2 16"}));  // nothing rendered
  // Opening another closes the first; ids are not used again.
  const int32_t next = r.seq->music_open(test::piece_of_ms(200));
  EXPECT_NE(next, d);
  EXPECT_FALSE(r.seq->music_seek(d, 10));
}

// The real parts: the example tune rendered by FluidSynth onto SDL's dummy driver, which
// takes blocks at a device's pace, on the steady clock.
TEST(DesktopSequencer, TheExampleTunePlaysOnTheSdlOutput) {
  std::ifstream in(std::string(MOKEL_SOURCE_DIR) + "/examples/music.mid", std::ios::binary);
  const std::vector<uint8_t> tune{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto out = std::make_unique<SdlWaveOutput>();
  SdlWaveOutput* wave = out.get();
  const auto start = std::chrono::steady_clock::now();
  DesktopSequencer seq([] { return make_fluidsynth_renderer(); }, std::move(out), [start] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  });
  const int32_t d = seq.music_open(tune);
  ASSERT_GT(d, 0);
  ASSERT_TRUE(seq.music_play(d));
  int32_t ms = 0;
  for (int k = 0; k < 8; k++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(55));
    EXPECT_EQ(seq.pump(), 0);
  }
  ASSERT_TRUE(seq.music_position_ms(d, ms));
  EXPECT_GE(ms, 8 * 55);
  EXPECT_EQ(wave->driver(), "dummy");
  EXPECT_GE(wave->blocks_written(), DesktopSequencer::kBlocks + 1);  // the device took some, more followed
  EXPECT_GE(wave->blocks_finished(), 1);
  seq.music_close(d);
  EXPECT_FALSE(wave->is_open());
}

}  // namespace
}  // namespace mokel::platform::desktop
