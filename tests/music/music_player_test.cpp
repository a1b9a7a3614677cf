// The music player's rules in virtual time, against a sequencer fake that plays 55 ms a tick
// and records what it is asked.
#include "music/music_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/null_parts.h"
#include "platform/platform.h"

namespace mokel {
namespace {

struct FakeSequencer : platform::Backend, platform::NullSequencer {
  int32_t length = 10000;   // what the length query answers
  bool open_ok = true, play_ok = true, position_ok = true;
  bool stuck = false;       // plays without moving (a device that hangs)
  bool notifies = true;     // sends the end notification
  int32_t device = 0, next_device = 7;
  int32_t pos = 0;
  bool playing = false;
  int opens = 0;
  std::vector<std::string> calls;

  const char* name() const override { return "fake sequencer"; }
  platform::Parts parts() override { return {.sequencer = this}; }

  int32_t music_open(std::span<const uint8_t>) override {
    calls.push_back("open");
    opens++;
    if (!open_ok) return 0;
    pos = 0;
    playing = false;
    return device = next_device++;
  }
  void music_close(int32_t d) override {
    calls.push_back("close");
    if (d == device) device = 0, playing = false;
  }
  bool music_length_ms(int32_t, int32_t& ms) override {
    ms = length;
    return true;
  }
  bool music_position_ms(int32_t, int32_t& ms) override {
    if (position_ok) ms = pos;
    return position_ok;
  }
  bool music_seek(int32_t, int32_t ms) override {
    calls.push_back("seek " + std::to_string(ms));
    pos = std::clamp(ms, 0, length);
    return true;
  }
  bool music_play(int32_t) override {
    calls.push_back("play");
    playing = play_ok;
    return play_ok;
  }
  bool music_pause(int32_t) override {
    calls.push_back("pause");
    playing = false;
    return true;
  }
};

class MusicPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_music();
    auto fake = std::make_unique<FakeSequencer>();
    seq = fake.get();
    platform::install(std::move(fake));
    uint8_t bytes[20] = {'M', 'T', 'h', 'd'};
    song.new_music(20);
    std::copy(bytes, bytes + 20, song.writable_data());
  }
  void TearDown() override {
    reset_music();
    platform::install(nullptr);
  }

  // One tick: the device plays on, the player's tick runs, then the device's end
  // notification (if it reached the end) arrives as the message after the tick's own.
  void tick() {
    bool ended = false;
    if (seq->playing && !seq->stuck) {
      seq->pos = std::min(seq->pos + 55, seq->length);
      ended = seq->pos == seq->length;
      if (ended) seq->playing = false;
    }
    music_tick();
    if (ended && seq->notifies) music_end_message(seq->device);
  }
  void ticks(int n) {
    while (n-- > 0) tick();
  }
  std::string calls() {
    std::string s;
    for (const std::string& c : seq->calls) s += (s.empty() ? "" : ", ") + c;
    seq->calls.clear();
    return s;
  }

  FakeSequencer* seq = nullptr;
  Music song;
  MusicPlayer& p = music_player();
};

TEST_F(MusicPlayerTest, StartOpensAndPlays) {
  music_start(song, false);
  EXPECT_EQ(calls(), "open, play");
  EXPECT_TRUE(p.music_open);
  EXPECT_FALSE(p.music_paused);
  EXPECT_EQ(p.music_length, 10000);
  ticks(10);
  EXPECT_EQ(p.music_pos, 550);
}

// music_position 30 with nothing open, then music_play: the music starts at 30 s.
TEST_F(MusicPlayerTest, PositionSetBeforeTheStartApplies) {
  seq->length = 60000;
  music_seek(30000);
  EXPECT_EQ(p.music_pos, 30000);
  EXPECT_EQ(calls(), "");
  music_start(song, false);
  EXPECT_EQ(calls(), "open, seek 30000, play");
  tick();
  EXPECT_EQ(p.music_pos, 30055);
}

// music_pause true with nothing open, then music_play: opened, positioned, still paused; the
// position does not move while paused; toggling plays from there.
TEST_F(MusicPlayerTest, PauseSetBeforeTheStartHoldsTheMusic) {
  music_toggle();
  EXPECT_TRUE(p.music_paused);
  music_seek(1000);
  music_start(song, false);
  EXPECT_EQ(calls(), "open, seek 1000");
  EXPECT_TRUE(p.music_open);
  EXPECT_TRUE(p.music_paused);
  ticks(20);
  EXPECT_EQ(p.music_pos, 1000);
  music_toggle();
  EXPECT_EQ(calls(), "play");
  ticks(2);
  EXPECT_EQ(p.music_pos, 1110);
}

TEST_F(MusicPlayerTest, SeekLimitsAndPausesAroundTheMove) {
  const struct {
    int32_t ms, expected;
  } cases[] = {{-5000, 0}, {0, 0}, {4000, 4000}, {9999, 9999}, {10000, 9999}, {INT32_MIN, 0}, {INT32_MAX, 9999}};
  music_start(song, false);
  calls();
  for (const auto& c : cases) {
    music_seek(c.ms);
    EXPECT_EQ(p.music_pos, c.expected) << c.ms;
    EXPECT_EQ(calls(), "pause, seek " + std::to_string(c.expected) + ", play") << c.ms;
  }
  // With nothing open the limit is the 24 hours of "no music".
  music_close();
  music_seek(INT32_MAX);
  EXPECT_EQ(p.music_pos, 86399999);
}

// A looping piece that ends starts again from 0 on the same device, on the tick after the
// notification.
TEST_F(MusicPlayerTest, LoopRestartsFromZeroWithoutReopening) {
  seq->length = 1000;
  music_start(song, true);
  calls();
  ticks(19);  // 1045 ms: the device reached the end in this tick and notified
  EXPECT_TRUE(p.music_ended);
  EXPECT_EQ(calls(), "");
  tick();
  EXPECT_FALSE(p.music_ended);
  EXPECT_EQ(calls(), "seek 0, play");
  EXPECT_EQ(seq->opens, 1);
  EXPECT_TRUE(p.music_open);
  EXPECT_FALSE(p.music_paused);
  ticks(2);
  EXPECT_EQ(p.music_pos, 110);
}

TEST_F(MusicPlayerTest, EndWithoutLoopClosesOnTheNextTick) {
  seq->length = 1000;
  music_start(song, false);
  ticks(19);
  EXPECT_TRUE(p.music_open);  // notified, not handled yet
  tick();
  EXPECT_FALSE(p.music_open);
  EXPECT_EQ(p.device, 0);
  EXPECT_EQ(p.music_length, kMusicMaxMs);
  EXPECT_EQ(p.music_pos, 0);
  EXPECT_EQ(seq->device, 0);  // the device was closed
}

// A second notification before the tick handles the first ends at once. A notification
// belongs to its device: starting other music forgets one not handled yet, and one for a
// device closed meanwhile is ignored.
TEST_F(MusicPlayerTest, EndNotifications) {
  music_start(song, true);
  calls();
  music_end_notify();
  music_end_notify();
  EXPECT_EQ(calls(), "seek 0, play");  // the device has stopped by itself: no pause
  EXPECT_TRUE(p.music_ended);

  const int32_t old = p.device;
  music_start(song, false);
  EXPECT_FALSE(p.music_ended);
  tick();
  EXPECT_TRUE(p.music_open);
  music_end_message(old);
  EXPECT_FALSE(p.music_ended);
  music_end_message(p.device);
  EXPECT_TRUE(p.music_ended);
}

// A device that stops at the end without notifying is found 73 ticks later, but only within
// 20 ms of the end.
TEST_F(MusicPlayerTest, StalledDeviceIsEndedWithin20msOfTheEnd) {
  for (int32_t stop_at : {9981, 9980}) {
    SCOPED_TRACE(stop_at);
    music_start(song, false);
    seq->stuck = true;
    seq->pos = stop_at;
    tick();  // the position moved there: not a stall yet
    ticks(72);
    EXPECT_TRUE(p.music_open);
    tick();
    EXPECT_EQ(p.music_open, stop_at == 9980);
    ticks(100);
    EXPECT_EQ(p.music_open, stop_at == 9980);
    music_close();
    seq->stuck = false;
  }
}

TEST_F(MusicPlayerTest, FailedOpenIgnoresStartsFor91Ticks) {
  seq->open_ok = false;
  music_start(song, false);
  EXPECT_FALSE(p.music_open);
  EXPECT_EQ(p.retry_ticks, kMusicRetryTicks);
  seq->open_ok = true;
  ticks(90);
  music_start(song, false);
  EXPECT_EQ(seq->opens, 1);
  tick();
  music_start(song, false);
  EXPECT_EQ(seq->opens, 2);
  EXPECT_TRUE(p.music_open);
}

TEST_F(MusicPlayerTest, FailedPlayStaysPausedAndIsRetried90TicksLater) {
  seq->play_ok = false;
  music_start(song, false);
  EXPECT_EQ(calls(), "open, play");
  EXPECT_TRUE(p.music_open);
  EXPECT_TRUE(p.music_paused);
  seq->play_ok = true;
  ticks(89);
  EXPECT_EQ(calls(), "");
  tick();
  EXPECT_EQ(calls(), "play");
  EXPECT_FALSE(p.music_paused);
  EXPECT_EQ(p.retry_ticks, -1);
}

TEST_F(MusicPlayerTest, LengthIsLimitedAndAFailedPositionQueryKeepsTheLast) {
  for (auto [answer, length] : {std::pair{0, 1}, {-7, 1}, {86400001, kMusicMaxMs}, {1234, 1234}}) {
    seq->length = answer;
    music_start(song, false);
    EXPECT_EQ(p.music_length, length) << answer;
  }
  seq->length = 10000;
  music_start(song, false);
  ticks(4);
  seq->position_ok = false;
  ticks(4);
  EXPECT_EQ(p.music_pos, 220);
}

// Closing keeps the pause state and a position set while closed; closing an open device
// forgets its position.
TEST_F(MusicPlayerTest, CloseKeepsThePauseState) {
  music_start(song, false);
  ticks(3);
  music_toggle();
  music_close();
  EXPECT_TRUE(p.music_paused);
  EXPECT_EQ(p.music_pos, 0);
  EXPECT_EQ(calls(), "open, play, pause, close");
}

}  // namespace
}  // namespace mokel
