// The tempo map of MIDI files: lengths with tempo changes, ms <-> tick conversion, the event
// forms (running status, system exclusive, meta events), and damaged files, which are
// refused or counted up to their last whole event.
#include "media/midi_tempo.h"

#include <gtest/gtest.h>

#include "midi_builder.h"

namespace mokel::test {
namespace {

using media::MidiTiming;
using media::read_midi_timing;

MidiTiming timing_of(const Bytes& b) {
  MidiTiming t;
  std::string error;
  EXPECT_TRUE(read_midi_timing(b, t, error)) << error;
  return t;
}

// 480 ticks a quarter: 960 ticks at 0.5 s a quarter (1000 ms), 960 at 0.25 s (500 ms), 960 at
// 1 s (2000 ms): 3500 ms.
Bytes three_tempos() {
  return smf(0, 480, {track({tempo(0, 500000), ev(0, {0x90, 60, 100}), tempo(960, 250000), tempo(960, 1000000),
                             ev(960, {0x80, 60, 0}), end_of_track(0)})});
}

TEST(MidiTempo, LengthFollowsEveryTempoChange) {
  const MidiTiming t = timing_of(three_tempos());
  EXPECT_TRUE(t.whole);
  EXPECT_EQ(t.end_tick, 2880);
  EXPECT_DOUBLE_EQ(t.length_ms(), 3500);
  EXPECT_EQ(t.length_ms_limited(86400000), 3500);
  EXPECT_EQ(t.length_ms_limited(3000), 3000);
}

TEST(MidiTempo, TicksAndMillisecondsConvertBothWays) {
  const MidiTiming t = timing_of(three_tempos());
  struct Case {
    int64_t tick;
    double ms;
  } cases[] = {{0, 0}, {480, 500}, {960, 1000}, {1440, 1250}, {1920, 1500}, {2400, 2500}, {2880, 3500}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(t.ms_of_tick(c.tick), c.ms) << c.tick;
    EXPECT_EQ(t.tick_of_ms(c.ms), c.tick) << c.ms;
  }
  EXPECT_EQ(t.tick_of_ms(1250.5), 1440);  // the tick playing at that time
  EXPECT_EQ(t.tick_of_ms(-5), 0);
  EXPECT_DOUBLE_EQ(t.ms_of_tick(-5), 0);
  EXPECT_DOUBLE_EQ(t.ms_of_tick(3360), 4500);  // past the end the last tempo holds
}

// Format 1: the tempo map is in track 0, the longest track decides the length; a tempo change
// in another track counts as well.
TEST(MidiTempo, FormatOneTakesTempoFromEveryTrackAndTheLongestTrack) {
  const Bytes b = smf(1, 480, {track({tempo(0, 1000000), end_of_track(480)}),
                               track({ev(0, {0x90, 60, 100}), tempo(960, 500000), ev(960, {0x80, 60, 0}),
                                      end_of_track(0)})});
  const MidiTiming t = timing_of(b);
  EXPECT_EQ(t.format, 1);
  EXPECT_EQ(t.tracks, 2);
  EXPECT_EQ(t.end_tick, 1920);
  EXPECT_DOUBLE_EQ(t.length_ms(), 2000 + 1000);
}

// Running status, a system exclusive message and its escape form, meta events of every
// length, a program change (one data byte) running on: all skipped correctly, so the timing
// of the events after them is right.
TEST(MidiTempo, RunningStatusSysexAndMetaEvents) {
  const Bytes b = smf(0, 500, {track({
                                  ev(0, {0xFF, 0x03, 0x04, 'S', 'o', 'n', 'g'}),  // track name
                                  ev(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}),
                                  ev(0, {0x90, 60, 100}),
                                  ev(100, {62, 100}),   // running status: note on
                                  ev(100, {64, 100}),
                                  ev(0, {0xC0, 5}),     // program change, one data byte
                                  ev(100, {6}),         // running on it
                                  ev(100, {0xF7, 0x02, 0x01, 0x02}),
                                  ev(100, {0xFF, 0x7F, 0x81, 0x00}),  // a 128-byte sequencer event...
                              })});
  // ... whose data follows here.
  Bytes with_data = b;
  with_data.insert(with_data.end(), 128, 0x55);
  with_data.insert(with_data.end(), {0x00, 0xFF, 0x2F, 0x00});
  const uint32_t size = uint32_t(with_data.size() - 22);
  for (int i = 0; i < 4; ++i) with_data[18 + i] = uint8_t(size >> (24 - 8 * i));
  const MidiTiming t = timing_of(with_data);
  EXPECT_TRUE(t.whole);
  EXPECT_EQ(t.end_tick, 500);
  EXPECT_DOUBLE_EQ(t.length_ms(), 500);
}

TEST(MidiTempo, RmidAndSmpteTime) {
  EXPECT_DOUBLE_EQ(timing_of(rmid(three_tempos())).length_ms(), 3500);
  // 25 frames a second, 40 ticks a frame: 1 ms a tick whatever the tempo says.
  const MidiTiming t = timing_of(smf(0, 0xE728, {track({tempo(0, 250000), end_of_track(3000)})}));
  EXPECT_DOUBLE_EQ(t.length_ms(), 3000);
  EXPECT_EQ(t.tick_of_ms(1500), 1500);
}

TEST(MidiTempo, RefusedFilesSayWhy) {
  Bytes bad_head = three_tempos();
  bad_head[7] = 5;  // header chunk of 5 bytes
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"no header", Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"short header", bad_head},
      {"format 2", smf(2, 480, {track({end_of_track(0)})})},
      {"division 0", smf(0, 0, {track({end_of_track(0)})})},
      {"unknown SMPTE rate", smf(0, 0xE528, {track({end_of_track(0)})})},
      {"no track announced", header(0, 0, 480)},
      {"no MTrk chunk", [] {
         Bytes b = header(0, 1, 480);
         append(b, {'X', 'T', 'r', 'k', 0, 0, 0, 0});
         return b;
       }()},
      {"RMID without data", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D'}},
      {"empty", Bytes{}},
  };
  for (const auto& c : cases) {
    MidiTiming t;
    std::string error;
    EXPECT_FALSE(read_midi_timing(c.bytes, t, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// Cut anywhere, the file is refused (no whole track header left) or gives the length of the
// events that are whole, never more than the whole file's, and says it was cut.
TEST(MidiTempo, TruncatedAtEveryByte) {
  const Bytes full = three_tempos();
  const double full_ms = timing_of(full).length_ms();
  for (size_t n = 0; n < full.size(); ++n) {
    const Bytes cut(full.begin(), full.begin() + std::ptrdiff_t(n));
    MidiTiming t;
    std::string error;
    const bool ok = read_midi_timing(cut, t, error);
    if (n < 22) {
      EXPECT_FALSE(ok) << n;
      continue;
    }
    ASSERT_TRUE(ok) << n << ": " << error;
    EXPECT_FALSE(t.whole) << n;
    EXPECT_LE(t.length_ms(), full_ms) << n;
  }
  // Cut inside the last note-off: the length is that of the events before it (the last
  // tempo change at tick 1920, 1500 ms).
  const Bytes cut(full.begin(), full.end() - 5);
  const MidiTiming t = timing_of(cut);
  EXPECT_EQ(t.end_tick, 1920);
  EXPECT_DOUBLE_EQ(t.length_ms(), 1500);
}

TEST(MidiTempo, LyingTrackLengths) {
  const Bytes events_too_long = smf(0, 500, {track({ev(0, {0x90, 60, 100}), ev(700, {0x80, 60, 0}),
                                                    end_of_track(0)}, 1000)});
  MidiTiming t = timing_of(events_too_long);  // claims more than there is: read to the end
  EXPECT_FALSE(t.whole);
  EXPECT_DOUBLE_EQ(t.length_ms(), 700);

  // Claims less: the track ends inside the note-off (at byte 6 of its events), so it ends
  // at the note-on; the rest is no chunk of any use.
  const Bytes too_short = smf(0, 500, {track({ev(0, {0x90, 60, 100}), ev(700, {0x80, 60, 0}),
                                               end_of_track(0)}, 6)});
  t = timing_of(too_short);
  EXPECT_FALSE(t.whole);
  EXPECT_EQ(t.end_tick, 0);

  // A second track that is announced but missing.
  Bytes missing = smf(0, 500, {track({end_of_track(300)})});
  missing[11] = 2;
  t = timing_of(missing);
  EXPECT_FALSE(t.whole);
  EXPECT_DOUBLE_EQ(t.length_ms(), 300);
}

// Broken events end the track at the last whole event: a data byte with no status to run on
// (running status is cancelled by meta events), a sysex longer than the track, a delta time
// of five bytes, a status byte that has no place in a file. A zero tempo is ignored.
TEST(MidiTempo, BrokenEventsEndTheTrack) {
  const struct {
    const char* what;
    Bytes track;
    int64_t end_tick;
  } cases[] = {
      {"no running status after meta",
       track({ev(0, {0x90, 60, 100}), ev(100, {0xFF, 0x01, 0x00}), ev(100, {62, 100}), end_of_track(0)}), 100},
      {"sysex past the end", track({ev(50, {0x90, 60, 100}), ev(100, {0xF0, 0x7F, 1, 2})}), 50},
      {"five-byte delta", track({ev(10, {0x90, 60, 100}), Bytes{0x81, 0x81, 0x81, 0x81, 0x01, 0x80, 60, 0}}), 10},
      {"system common byte", track({ev(20, {0x90, 60, 100}), ev(10, {0xF2, 0, 0}), end_of_track(0)}), 20},
      {"delta without event", track({ev(20, {0x90, 60, 100}), Bytes{0x10}}), 20},
  };
  for (const auto& c : cases) {
    Bytes b = header(0, 1, 500);
    append(b, c.track);
    const MidiTiming t = timing_of(b);
    EXPECT_FALSE(t.whole) << c.what;
    EXPECT_EQ(t.end_tick, c.end_tick) << c.what;
  }
  const MidiTiming t = timing_of(smf(0, 500, {track({tempo(0, 0), end_of_track(1000)})}));
  EXPECT_TRUE(t.whole);
  EXPECT_DOUBLE_EQ(t.length_ms(), 1000);
}

}  // namespace
}  // namespace mokel::test
