// The CD player's rules in virtual time, on the headless drive with a folder of track files:
// the refresh at most every 18 ticks with positions extrapolated between, track numbers
// wrapped, disc and track seeks, the idle release, the door, and no drive at all.
#include "music/cd_player.h"

#include <gtest/gtest.h>

#include <memory>

#include "cd_fixture.h"
#include "platform/platform.h"

namespace mokel::test {
namespace {

struct CdBackend : platform::Backend {
  RecordingCd cd;
  explicit CdBackend(std::string folder) : cd(std::move(folder)) {}
  const char* name() const override { return "cd"; }
  platform::Parts parts() override { return {.cd_audio = &cd}; }
};

class CdPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_cd(); }
  void TearDown() override {
    reset_cd();
    platform::install(nullptr);
  }
  // A drive with a disc of these tracks (seconds); no tracks: an empty drive; no folder: none.
  RecordingCd& drive(const std::vector<double>& seconds, bool with_folder = true) {
    folder.tracks(seconds);
    auto b = std::make_unique<CdBackend>(with_folder ? folder.path : std::string());
    cd = &b->cd;
    platform::install(std::move(b));
    return *cd;
  }
  // One tick: the drive plays on, then the player's tick.
  void tick(int n = 1) {
    while (n-- > 0) {
      cd->advance(55);
      cd_tick();
    }
  }

  TempFolder folder;
  RecordingCd* cd = nullptr;
  CdPlayer& c = cd_player();
};

void expect_defaults(const CdPlayer& c) {
  EXPECT_FALSE(c.disc_valid);
  EXPECT_EQ(c.first_start, 2000);
  EXPECT_EQ(c.disc_length, 3600000);
  EXPECT_EQ(c.track_count, 1);
  EXPECT_EQ(c.cur_track, 1);
  EXPECT_EQ(c.track_length, 3600000);
  EXPECT_EQ(c.disc_pos, 0);
  EXPECT_EQ(c.track_pos, 0);
  EXPECT_FALSE(c.is_playing);
  EXPECT_FALSE(c.is_paused);
}

// No drive: every query gives the defaults, commands send nothing, and opening is not tried
// again for 54 ticks.
TEST_F(CdPlayerTest, NoDriveGivesTheDefaultsAndBlocksOpeningFor54Ticks) {
  drive({}, false);
  EXPECT_FALSE(cd_refresh_status());
  expect_defaults(c);
  EXPECT_EQ(c.cd_open_block, 54);
  cd_play_track(3);
  cd_door(true);
  EXPECT_EQ(cd->taken(), "");
  tick(53);
  EXPECT_FALSE(cd_refresh_status());
  EXPECT_EQ(cd->opens, 1);
  tick();
  EXPECT_FALSE(cd_refresh_status());
  EXPECT_EQ(cd->opens, 2);
}

TEST_F(CdPlayerTest, AnEmptyDriveHasNoDisc) {
  drive({});
  EXPECT_FALSE(cd_refresh_status());
  expect_defaults(c);
  EXPECT_TRUE(c.cd_device);
}

// Track 1 starts after the 2-second lead-in; the disc is as long as its tracks.
TEST_F(CdPlayerTest, TheDiscIsReadOnce) {
  drive({5, 3, 4});
  EXPECT_TRUE(cd_refresh_status());
  EXPECT_TRUE(c.disc_valid);
  EXPECT_EQ(c.first_start, 2000);
  EXPECT_EQ(c.disc_length, 12000);
  EXPECT_EQ(c.track_count, 3);
  EXPECT_EQ(c.cur_track, 1);
  EXPECT_EQ(c.track_length, 5000);
  EXPECT_EQ(c.disc_pos, 0);
  EXPECT_FALSE(c.is_playing);
  EXPECT_FALSE(c.is_paused);
}

// cd_play 0 on a 12-track disc plays track 12, 13 plays track 1, -12 plays track 12.
TEST_F(CdPlayerTest, PlayWrapsTheTrackNumber) {
  drive(std::vector<double>(12, 1.0));
  for (auto [asked, played] : {std::pair{0, 12}, {13, 1}, {-12, 12}, {5, 5}, {25, 1}}) {
    cd_play_track(asked);
    EXPECT_EQ(cd->taken(), "play " + std::to_string(played) + ":0:0:0") << asked;
    EXPECT_TRUE(cd_refresh_status());
    EXPECT_EQ(c.cur_track, played);
    EXPECT_TRUE(c.is_playing);
    EXPECT_EQ(c.disc_pos, (played - 1) * 1000);
  }
}

// The drive is asked at most every 18 ticks; in between a playing disc's positions move on
// 55 ms a tick, on 16 of them, and the next refresh puts them right.
TEST_F(CdPlayerTest, RefreshEvery18TicksWithPositionsExtrapolated) {
  drive({60, 30});
  cd_play_track(1);
  ASSERT_TRUE(cd_refresh_status());
  const int asked = cd->mode_queries;
  std::vector<int32_t> seen;
  for (int t = 1; t <= 18; ++t) {
    tick();
    cd_refresh_status();
    seen.push_back(c.disc_pos);
    EXPECT_NEAR(c.track_pos, c.disc_pos, 13);  // refreshed, it is read in frames
    EXPECT_EQ(cd->mode_queries, asked + (t == 18 ? 1 : 0)) << t;
  }
  EXPECT_EQ(seen[0], 55);
  EXPECT_EQ(seen[15], 16 * 55);
  EXPECT_EQ(seen[16], 16 * 55);  // the last tick before the refresh does not guess
  EXPECT_EQ(seen[17], 18 * 55);  // refreshed: where the drive is
}

// cd_position -10 on a 3000-second disc seeks to 2990 s after the first track's start;
// beyond the end it wraps around; while playing it plays from there.
TEST_F(CdPlayerTest, DiscSeeksWrapAround) {
  drive({3000});
  const struct {
    int32_t ms, target;
  } cases[] = {{-10000, 2990000}, {3005000, 5000}, {-6000000, 0}, {1234, 1234}};
  for (const auto& k : cases) {
    cd_seek_disc(k.ms);
    EXPECT_EQ(cd->taken(), "seek " + std::to_string(k.target + 2000)) << k.ms;
    cd_refresh_status();
    EXPECT_EQ(c.disc_pos, k.target) << k.ms;
  }
  cd_play_track(1);
  cd->taken();
  cd_seek_disc(-10000);
  EXPECT_EQ(cd->taken(), "play 2992000");
}

// cd_track_position 61.5 seeks to minute 1, second 1, frame 38 of the current track; the
// position is kept within the track and the frame within its second.
TEST_F(CdPlayerTest, TrackSeeksInTmsf) {
  drive({100, 5});
  const struct {
    int32_t ms;
    const char* sent;
  } cases[] = {{61500, "seek 1:1:1:38"}, {-5, "seek 1:0:0:0"}, {61995, "seek 1:1:1:74"}, {999999, "seek 1:1:39:74"}};
  for (const auto& k : cases) {
    cd_seek_track(k.ms);
    EXPECT_EQ(cd->taken(), k.sent) << k.ms;
  }
  cd_seek_track(61500);
  cd_refresh_status();
  EXPECT_EQ(c.track_pos, 61493);  // 61.506 s is in frame 37: (37 x 1000 + 37) / 75 ms
}

// Track selection beyond the last track wraps around; it plays when the disc plays and only
// moves there otherwise.
TEST_F(CdPlayerTest, SelectingATrackBeyondTheLastWraps) {
  drive({5, 3, 4});
  cd_select_track(5);
  EXPECT_EQ(cd->taken(), "seek 2:0:0:0");
  cd_refresh_status();
  EXPECT_EQ(c.cur_track, 2);
  EXPECT_EQ(c.track_length, 3000);
  EXPECT_TRUE(c.is_paused);  // stopped away from the start counts as paused
  cd_play_track(1);
  cd_select_track(-1);
  EXPECT_EQ(cd->taken(), "play 1:0:0:0, play 2:0:0:0");
}

TEST_F(CdPlayerTest, PauseStopAndResume) {
  drive({5, 3});
  cd_toggle_pause();  // stopped at the start: nothing to pause or resume
  EXPECT_EQ(cd->taken(), "");
  cd_play_track(2);
  tick(3);
  cd_toggle_pause();
  cd_refresh_status();
  EXPECT_TRUE(c.is_paused);
  cd_toggle_pause();
  cd_refresh_status();
  EXPECT_TRUE(c.is_playing);
  cd_stop_rewind();
  EXPECT_EQ(cd->taken(), "play 2:0:0:0, pause, resume, stop, seek 2000");
  cd_refresh_status();
  EXPECT_FALSE(c.is_playing);
  EXPECT_FALSE(c.is_paused);
  EXPECT_EQ(c.disc_pos, 0);
}

// The drive is released 30 ticks after the last command, or 48 after the last refresh.
TEST_F(CdPlayerTest, TheIdleDriveIsReleased) {
  drive({5});
  cd_play_track(1);  // refreshes (18), then 0 after the command
  tick(29);
  EXPECT_TRUE(c.cd_device);
  tick();
  EXPECT_FALSE(c.cd_device);
  EXPECT_FALSE(c.disc_valid);
  cd_refresh_status();
  tick(47);
  EXPECT_TRUE(c.cd_device);
  tick();
  EXPECT_FALSE(c.cd_device);
  tick(500);  // stays released, and the count does not run on
  EXPECT_EQ(c.cd_refresh, -31);
  EXPECT_EQ(c.cd_open_block, -1);
}

// cd_eject without a value opens the door while a disc is known; once a refresh has seen the
// open door (and forgotten the disc) the same command closes it.
TEST_F(CdPlayerTest, EjectOpensThenClosesTheDoor) {
  drive({5, 3});
  cd_refresh_status();
  cd_door(c.disc_valid);
  cd_door(c.disc_valid);  // nothing refreshed yet: the disc is still known
  EXPECT_EQ(cd->taken(), "door open, door open");
  EXPECT_FALSE(cd_refresh_status());
  expect_defaults(c);
  cd_door(c.disc_valid);
  EXPECT_EQ(cd->taken(), "door closed");
  EXPECT_TRUE(cd_refresh_status());
  EXPECT_EQ(c.track_count, 2);
}

// A drive may name the next track while its position still runs on from the current one's
// end: that position stays with the current track.
TEST_F(CdPlayerTest, TheEndOfATrackIsNotTakenForTheNext) {
  drive({60, 30});
  cd_play_track(1);
  cd->tmsf_answer = platform::tmsf(1, 0, 58, 0);
  cd_refresh_status();
  EXPECT_EQ(c.track_pos, 58000);
  c.cd_refresh = 0;
  cd->tmsf_answer = platform::tmsf(2, 0, 59, 0);
  cd_refresh_status();
  EXPECT_EQ(c.cur_track, 1);
  EXPECT_EQ(c.track_pos, 59000);
  c.cd_refresh = 0;
  cd->tmsf_answer = platform::tmsf(2, 0, 1, 0);
  cd_refresh_status();
  EXPECT_EQ(c.cur_track, 2);
  EXPECT_EQ(c.track_length, 30000);
  EXPECT_EQ(c.track_pos, 1000);
}

}  // namespace
}  // namespace mokel::test
