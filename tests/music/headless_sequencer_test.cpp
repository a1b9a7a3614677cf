// The headless sequencer: length from the tempo map, 55 ms a tick while playing, the end
// reported once, devices that are closed answer nothing, ids are not reused.
#include "platform/headless/headless_sequencer.h"

#include <gtest/gtest.h>

#include "midi_builder.h"

namespace mokel::test {
namespace {

TEST(HeadlessSequencer, PlaysInNominalTicksAndReportsTheEndOnce) {
  platform::HeadlessSequencer seq;
  const Bytes song = piece_of_ms(120);
  const int32_t d = seq.music_open(song);
  ASSERT_GT(d, 0);
  int32_t ms = -1;
  ASSERT_TRUE(seq.music_length_ms(d, ms));
  EXPECT_EQ(ms, 120);
  EXPECT_EQ(seq.advance(55), 0);  // not playing yet
  ASSERT_TRUE(seq.music_play(d));
  EXPECT_EQ(seq.advance(55), 0);
  ASSERT_TRUE(seq.music_pause(d));
  EXPECT_EQ(seq.advance(55), 0);
  seq.music_position_ms(d, ms);
  EXPECT_EQ(ms, 55);
  seq.music_play(d);
  EXPECT_EQ(seq.advance(55), 0);
  EXPECT_EQ(seq.advance(55), d);  // 165 ms: stopped at the length
  EXPECT_EQ(seq.advance(55), 0);
  seq.music_position_ms(d, ms);
  EXPECT_EQ(ms, 120);
  EXPECT_FALSE(seq.playing());
  ASSERT_TRUE(seq.music_seek(d, 500));
  seq.music_position_ms(d, ms);
  EXPECT_EQ(ms, 120);
}

TEST(HeadlessSequencer, RefusedFilesAndClosedDevices) {
  platform::HeadlessSequencer seq;
  EXPECT_EQ(seq.music_open(Bytes{}), 0);
  EXPECT_EQ(seq.music_open(smf(2, 480, {track({end_of_track(0)})})), 0);
  const int32_t first = seq.music_open(piece_of_ms(100));
  const int32_t second = seq.music_open(piece_of_ms(100));  // closes the first
  EXPECT_NE(first, second);
  int32_t ms = 7;
  EXPECT_FALSE(seq.music_position_ms(first, ms));
  EXPECT_FALSE(seq.music_play(first));
  EXPECT_EQ(ms, 7);
  seq.music_close(second);
  EXPECT_FALSE(seq.music_length_ms(second, ms));
  EXPECT_FALSE(seq.music_play(0));
}

}  // namespace
}  // namespace mokel::test
