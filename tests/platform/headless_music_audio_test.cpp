// The headless recording with music: the renderer's pieces laid where the music plays, the
// wave device's blocks added over them with saturation, silent stretches left out, and the
// file whole after every change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../music/midi_builder.h"
#include "platform/headless/audio_timeline.h"
#include "platform/headless/headless_platform.h"

namespace mokel::platform {
namespace {

namespace fs = std::filesystem;

// Renders frame f after a load or seek to ms as (f0 + f, -(f0 + f)), f0 the frame of ms, so
// a recording shows which frame of the music lies where.
class CountingRenderer : public MidiRenderer {
 public:
  bool midi_load(std::span<const uint8_t>) override {
    calls.push_back("load");
    next_ = 0;
    loaded_ = true;
    return true;
  }
  void midi_seek(int32_t ms) override {
    calls.push_back("seek " + std::to_string(ms));
    next_ = recording_frame(ms);
  }
  void midi_render(int16_t* out, int32_t frames) override {
    for (int32_t f = 0; f < frames; f++, next_++) {
      out[2 * f] = static_cast<int16_t>(loaded_ ? next_ : 0);
      out[2 * f + 1] = static_cast<int16_t>(loaded_ ? -next_ : 0);
    }
    rendered += frames;
  }
  void midi_stop() override {
    calls.push_back("stop");
    loaded_ = false;
  }
  bool midi_audible() const override { return audible; }

  bool audible = true;
  std::vector<std::string> calls;
  int64_t rendered = 0;

 private:
  int64_t next_ = 0;
  bool loaded_ = false;
};

struct Frame {
  int16_t left, right;
  bool operator==(const Frame&) const = default;
};

class RecordingFile {
 public:
  RecordingFile() : path_(fs::temp_directory_path() / ("mokel-music-audio-" + std::to_string(::getpid()) + ".wav")) {}
  ~RecordingFile() { fs::remove(path_); }
  std::string path() const { return path_.string(); }
  // The samples, after checking that the head's sizes match the file.
  std::vector<Frame> frames() const {
    std::ifstream in(path_, std::ios::binary);
    const std::vector<uint8_t> w{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_GE(w.size(), 44u);
    if (w.size() < 44) return {};
    const uint32_t data = w[40] | (w[41] << 8) | (w[42] << 16) | (uint32_t(w[43]) << 24);
    EXPECT_EQ(data, w.size() - 44);
    std::vector<Frame> out;
    for (size_t at = 44; at + 4 <= w.size(); at += 4)
      out.push_back({static_cast<int16_t>(w[at] | (w[at + 1] << 8)), static_cast<int16_t>(w[at + 2] | (w[at + 3] << 8))});
    return out;
  }

 private:
  fs::path path_;
};

std::vector<uint8_t> block_of(int32_t frames, int16_t left, int16_t right) {
  std::vector<uint8_t> b;
  for (int32_t f = 0; f < frames; f++)
    for (int16_t v : {left, right}) {
      b.push_back(static_cast<uint8_t>(v & 0xFF));
      b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
  return b;
}

void ticks(HeadlessPlatform& p, int n) {
  Message m;
  for (int k = 0; k < n; k++) p.wait_message(m);
}

Frame music(int64_t f) { return {static_cast<int16_t>(f), static_cast<int16_t>(-f)}; }

TEST(HeadlessMusicAudio, MusicIsRecordedWhereItPlaysAndSoundsAreAddedOverIt) {
  RecordingFile file;
  auto renderer = std::make_shared<CountingRenderer>();
  HeadlessOptions o;
  o.audio_path = file.path();
  o.music_renderer = renderer;
  HeadlessPlatform p(o);
  p.start_timer(543, 55);
  HeadlessSequencer& seq = p.headless_sequencer();
  const int32_t d = seq.music_open(test::piece_of_ms(2000));
  ASSERT_TRUE(seq.music_play(d));
  ticks(p, 3);  // 165 ms of music: frames 0 .. 3637
  std::vector<Frame> w = file.frames();
  ASSERT_EQ(w.size(), 3638u);
  EXPECT_EQ(w[0], music(0));
  EXPECT_EQ(w[3637], music(3637));

  // A loud block starts where time is now, past the music so far, and the next tick's music
  // is added over it, as far as 16 bits go.
  ASSERT_TRUE(p.wave_open(22050, 2, 16));
  const std::vector<uint8_t> loud = block_of(100, 32000, -32000);
  ASSERT_TRUE(p.wave_write(0, loud.data(), static_cast<int32_t>(loud.size())));
  EXPECT_EQ(file.frames().size(), 3738u);  // whole at once, before the music reaches it
  ticks(p, 1);                             // frames 3638 .. 4850
  w = file.frames();
  ASSERT_EQ(w.size(), 4851u);
  EXPECT_EQ(w[3638], (Frame{32767, -32768}));
  EXPECT_EQ(w[3737], (Frame{32767, -32768}));
  EXPECT_EQ(w[3738], music(3738));
  EXPECT_EQ(w[4850], music(4850));

  // Paused for two ticks: nothing plays, and the silence is left out of the file. The block
  // written then is followed by the music going on from where it paused.
  seq.music_pause(d);
  ticks(p, 2);
  EXPECT_EQ(file.frames().size(), 4851u);
  const std::vector<uint8_t> soft = block_of(50, 7, 7);
  ASSERT_TRUE(p.wave_write(1, soft.data(), static_cast<int32_t>(soft.size())));
  seq.music_play(d);
  ticks(p, 1);
  w = file.frames();
  ASSERT_EQ(w.size(), 4851u + 1212u);
  EXPECT_EQ(w[4851], (Frame{4851 + 7, -4851 + 7}));
  EXPECT_EQ(w[4900], (Frame{4900 + 7, -4900 + 7}));
  EXPECT_EQ(w[4901], music(4901));

  // A seek moves the renderer; a close stops it.
  seq.music_seek(d, 1000);
  seq.music_close(d);
  EXPECT_EQ(renderer->calls, (std::vector<std::string>{"load", "seek 1000", "stop"}));
  ticks(p, 2);
  EXPECT_EQ(file.frames().size(), 4851u + 1212u);
}

// Without a recording, or without a soundfont, the renderer is never asked for anything.
TEST(HeadlessMusicAudio, WithoutARecordingOrASoundfontNothingIsRendered) {
  for (const bool recording : {false, true}) {
    RecordingFile file;
    auto renderer = std::make_shared<CountingRenderer>();
    renderer->audible = !recording;
    HeadlessOptions o;
    if (recording) o.audio_path = file.path();
    o.music_renderer = renderer;
    HeadlessPlatform p(o);
    p.start_timer(543, 55);
    const int32_t d = p.headless_sequencer().music_open(test::piece_of_ms(2000));
    p.headless_sequencer().music_play(d);
    ticks(p, 5);
    EXPECT_TRUE(renderer->calls.empty()) << recording;
    EXPECT_EQ(renderer->rendered, 0) << recording;
    if (recording) {
      EXPECT_TRUE(file.frames().empty());
    }
  }
}

TEST(HeadlessMusicAudio, TheTimelineKeepsTimeOrderAndLeavesOutWhatNeverSounded) {
  RecordingFile file;
  WaveRecorder rec;
  std::string error;
  ASSERT_TRUE(rec.open(file.path(), error)) << error;
  AudioTimeline t(rec);
  auto piece = [](int32_t frames, int16_t v) { return std::vector<int16_t>(2 * static_cast<size_t>(frames), v); };
  t.add(0, piece(10, 1).data(), 10);
  t.add(20, piece(10, 3).data(), 10);
  EXPECT_EQ(file.frames().size(), 20u);  // the hole is not in the file
  t.add(10, piece(10, 2).data(), 10);    // fills it: what came after moves on
  std::vector<Frame> w = file.frames();
  ASSERT_EQ(w.size(), 30u);
  EXPECT_EQ(w[9], (Frame{1, 1}));
  EXPECT_EQ(w[10], (Frame{2, 2}));
  EXPECT_EQ(w[29], (Frame{3, 3}));

  t.settle(25);
  t.add(22, piece(6, 10).data(), 6);  // the part before 25 is final
  w = file.frames();
  EXPECT_EQ(w[24], (Frame{3, 3}));
  EXPECT_EQ(w[25], (Frame{13, 13}));
  EXPECT_EQ(w[27], (Frame{13, 13}));
  EXPECT_EQ(w[28], (Frame{3, 3}));
  t.settle(40);
  t.add(50, piece(5, 4).data(), 5);  // after a silence: straight after the last sound
  w = file.frames();
  ASSERT_EQ(w.size(), 35u);
  EXPECT_EQ(w[30], (Frame{4, 4}));
}

}  // namespace
}  // namespace mokel::platform
