// The desktop backend's CD part: libcdio's table of contents and subchannel positions turned
// into the CD part's positions, the computer's drive when there is none (nothing opened
// before the CD player asks, then no disc), and the folder drive in real time.
#include "platform/desktop/cdio_drive.h"

#include <cdio/cdio.h>
#include <cdio/mmc.h>
#include <gtest/gtest.h>

#include <vector>

#include "../../music/cd_fixture.h"
#include "music/cd_player.h"
#include "platform/desktop/desktop_platform.h"
#include "platform/platform.h"

namespace mokel::platform::desktop {
namespace {

struct TocCase {
  const char* what;
  std::vector<int32_t> lsn;
  int32_t lead_out;
  std::vector<int32_t> starts_ms, lengths_ms;
  int32_t disc_ms;
};

TEST(CdioToc, StartsAndLengthsAfterTheLeadIn) {
  const TocCase cases[] = {
      {"pressed disc: track 1 at LSN 0 = 2 s", {0, 13500, 33000}, 45000, {2000, 182000, 442000},
       {180000, 260000, 160000}, 600000},
      {"one-frame track: frames round to the nearest ms", {0, 1}, 76, {2000, 2013}, {13, 1000}, 1013},
      {"track 1 after a hidden track", {33}, 783, {2440}, {10000}, 10000},
      {"a 79-minute disc", {0}, 79 * 4500, {2000}, {79 * 60000}, 79 * 60000},
  };
  for (const TocCase& c : cases) {
    SCOPED_TRACE(c.what);
    CdToc toc;
    ASSERT_TRUE(cd_toc_from_lsn(c.lsn, c.lead_out, toc));
    ASSERT_EQ(toc.track_count(), static_cast<int32_t>(c.lsn.size()));
    for (int32_t t = 1; t <= toc.track_count(); ++t) {
      EXPECT_EQ(toc.start_ms(t), c.starts_ms[t - 1]) << "track " << t;
      EXPECT_EQ(toc.length_ms(t), c.lengths_ms[t - 1]) << "track " << t;
    }
    EXPECT_EQ(toc.disc_length_ms(), c.disc_ms);
    EXPECT_EQ(toc.lead_out, c.lead_out + kCdLeadInFrames);
  }
}

TEST(CdioToc, RefusesWhatIsNotATableOfContents) {
  std::vector<int32_t> rising(100);
  for (size_t i = 0; i < rising.size(); ++i) rising[i] = static_cast<int32_t>(i * 10);
  const struct {
    const char* what;
    std::vector<int32_t> lsn;
    int32_t lead_out;
  } bad[] = {
      {"no tracks", {}, 1000},
      {"a start before the disc (CDIO_INVALID_LSN)", {0, -45301}, 1000},
      {"two tracks at one start", {0, 500, 500}, 1000},
      {"starts going back", {0, 600, 300}, 1000},
      {"lead-out at the last start", {0, 500}, 500},
      {"lead-out before the disc", {0}, -45301},
      {"more than 99 tracks", rising, 2000},
      {"beyond 100 minutes", {0}, 100 * 4500 + 1},
  };
  for (const auto& c : bad) {
    CdToc toc;
    toc.starts = {7};
    EXPECT_FALSE(cd_toc_from_lsn(c.lsn, c.lead_out, toc)) << c.what;
    EXPECT_EQ(toc.starts, std::vector<int32_t>{7}) << c.what << ": the old table is kept";
  }
}

// Positions between frames, TMSF words and ms, on the pressed three-track disc.
TEST(CdioToc, TmsfWordsAndFrames) {
  CdToc toc;
  ASSERT_TRUE(cd_toc_from_lsn(std::vector<int32_t>{0, 13500, 33000}, 45000, toc));
  const struct {
    int32_t frame;
    uint32_t word;
  } at[] = {
      {0, tmsf(1, 0, 0, 0)},         // the lead-in counts as the start of track 1
      {150, tmsf(1, 0, 0, 0)},
      {13649, tmsf(1, 2, 59, 74)},   // the last frame of track 1
      {13650, tmsf(2, 0, 0, 0)},
      {13650 + 61 * 75 + 38, tmsf(2, 1, 1, 38)},
      {45150, tmsf(3, 2, 40, 0)},    // the lead-out: the end of the last track
      {99999, tmsf(3, 2, 40, 0)},
  };
  for (const auto& c : at) EXPECT_EQ(toc.tmsf_at(c.frame), c.word) << "frame " << c.frame;
  EXPECT_EQ(toc.frame_of(tmsf(2, 1, 1, 38)), 13650 + 61 * 75 + 38);
  EXPECT_EQ(toc.frame_of(tmsf(1, 0, 0, 0)), 150);
  EXPECT_EQ(toc.frame_of(tmsf(3, 99, 0, 0)), 45150) << "held at the lead-out";
  EXPECT_EQ(toc.frame_of(tmsf(0, 0, 0, 0)), -1);
  EXPECT_EQ(toc.frame_of(tmsf(4, 0, 0, 0)), -1);

  for (int64_t f = 0; f < 30000; ++f) ASSERT_EQ(cd_ms_to_frames(cd_frames_to_ms(f)), f) << "frame " << f;
  EXPECT_EQ(cd_ms_to_frames(2000), 150);
  EXPECT_EQ(cd_ms_to_frames(61500 % 1000), 38);  // the frame a seek to 61.5 s within a track asks
}

TEST(CdioToc, ModesOfTheAudioStatus) {
  EXPECT_EQ(cd_mode_of_audio_status(CDIO_MMC_READ_SUB_ST_PLAY), CdMode::Playing);
  EXPECT_EQ(cd_mode_of_audio_status(CDIO_MMC_READ_SUB_ST_PAUSED), CdMode::Paused);
  for (uint8_t s : {CDIO_MMC_READ_SUB_ST_INVALID, CDIO_MMC_READ_SUB_ST_COMPLETED, CDIO_MMC_READ_SUB_ST_ERROR,
                    CDIO_MMC_READ_SUB_ST_NO_STATUS})
    EXPECT_EQ(cd_mode_of_audio_status(s), CdMode::Stopped) << int(s);
}

// A drive that is not there: opening fails and every call reports nothing, without a crash.
TEST(CdioDrive, ADeviceThatIsNotThere) {
  CdioDrive d("/nonexistent/mokel-cd");
  EXPECT_EQ(d.open_attempts(), 0);
  EXPECT_FALSE(d.cd_open());
  EXPECT_EQ(d.open_attempts(), 1);
  CdMode mode{};
  int32_t ms = 0;
  uint32_t word = 0;
  EXPECT_FALSE(d.cd_mode(mode));
  EXPECT_FALSE(d.cd_position_ms(ms));
  EXPECT_FALSE(d.cd_position_tmsf(word));
  EXPECT_FALSE(d.cd_length_ms(ms));
  EXPECT_FALSE(d.cd_track_count(ms));
  EXPECT_FALSE(d.cd_track_start_ms(1, ms));
  EXPECT_FALSE(d.cd_play_tmsf(tmsf(1, 0, 0, 0)));
  EXPECT_FALSE(d.cd_play_ms(2000));
  EXPECT_FALSE(d.cd_resume());
  EXPECT_FALSE(d.cd_seek_ms(2000));
  EXPECT_FALSE(d.cd_pause());
  EXPECT_FALSE(d.cd_stop());
  EXPECT_FALSE(d.cd_door(true));
  d.cd_close();
  EXPECT_EQ(ms, 0);
}

class DesktopCdTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_cd(); }
  void TearDown() override {
    reset_cd();
    install(nullptr);
  }
};

// The desktop backend on a computer without a CD drive: no device is tried until the first CD
// call, then the CD player sees no disc, its queries give the defaults and its commands do
// nothing; the drive is not tried again while the failed open blocks it.
TEST_F(DesktopCdTest, NoDriveIsTriedOnlyWhenAskedAndReportsNoDisc) {
  if (char* found = cdio_get_default_device(nullptr)) {
    free(found);
    GTEST_SKIP() << "this computer has a CD drive";
  }
  auto owned = std::make_unique<DesktopPlatform>();
  DesktopPlatform* p = owned.get();
  EXPECT_FALSE(p->cd().uses_folder());
  EXPECT_EQ(p->parts().cd_audio, &p->cd().drive());
  install(std::move(owned));
  EXPECT_EQ(p->cd().drive().open_attempts(), 0) << "nothing opened before the first CD call";

  cd_play_track(3);
  EXPECT_EQ(p->cd().drive().open_attempts(), 1);
  EXPECT_FALSE(cd_refresh_status());
  cd_seek_disc(10000);
  cd_toggle_pause();
  cd_door(true);
  const CdPlayer& c = cd_player();
  EXPECT_FALSE(c.cd_device);
  EXPECT_FALSE(c.disc_valid);
  EXPECT_EQ(c.track_count, 1);
  EXPECT_EQ(c.disc_length, 3600000);
  EXPECT_EQ(c.cur_track, 1);
  EXPECT_EQ(c.disc_pos, 0);
  EXPECT_FALSE(c.is_playing);
  for (int i = 0; i < 50; ++i) cd_tick();
  cd_play_track(1);
  EXPECT_EQ(p->cd().drive().open_attempts(), 1) << "not tried again while the failed open blocks it";
}

// With a folder the desktop backend's drive is the headless folder drive, moved on by the
// backend's clock.
TEST_F(DesktopCdTest, AFolderIsTheFolderDriveInRealTime) {
  test::TempFolder folder;
  folder.tracks({5, 3});
  DesktopOptions options;
  options.cd_folder = folder.path;
  DesktopPlatform p(options);
  ASSERT_TRUE(p.cd().uses_folder());
  CdAudio* cd = p.parts().cd_audio;
  ASSERT_EQ(cd, &p.cd().part());
  EXPECT_EQ(p.cd().drive().open_attempts(), 0);

  ASSERT_TRUE(cd->cd_open());
  int32_t n = 0, at = 0;
  ASSERT_TRUE(cd->cd_track_count(n));
  EXPECT_EQ(n, 2);
  ASSERT_TRUE(cd->cd_play_tmsf(tmsf(2, 0, 0, 0)));
  p.cd().tick(10000);  // the first tick only notes the clock
  ASSERT_TRUE(cd->cd_position_ms(at));
  EXPECT_EQ(at, 7000);
  p.cd().tick(11500);
  ASSERT_TRUE(cd->cd_position_ms(at));
  EXPECT_EQ(at, 8500);
  p.cd().tick(20000);  // past the end of the disc: it stops there
  ASSERT_TRUE(cd->cd_position_ms(at));
  EXPECT_EQ(at, 10000);
  CdMode mode{};
  ASSERT_TRUE(cd->cd_mode(mode));
  EXPECT_EQ(mode, CdMode::Stopped);
}

}  // namespace
}  // namespace mokel::platform::desktop
