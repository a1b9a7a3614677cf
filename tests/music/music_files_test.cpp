// Music in the program's files: read by its own extent at the input position, refused with
// the position kept and the error flag set, written byte for byte.
#include "music/music_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "cd_fixture.h"
#include "files/file_access.h"
#include "files/paths.h"
#include "midi_builder.h"
#include "platform/headless/headless_platform.h"

namespace mokel::test {
namespace {

// Drive T: is a temporary folder on the headless backend's files.
class MusicFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::install(std::make_unique<platform::HeadlessPlatform>());
    reset_files();
    path_state().drives.folders['T' - 'A'] = dir.path;
    path_state().current = ProgramPath{'T', {}};
    path_state().current_known = true;
  }
  void TearDown() override {
    reset_files();
    reset_paths();
    platform::install(nullptr);
  }
  void put(const Bytes& b) const {
    std::ofstream f(dir.path + "/m.bin", std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  static void read_at(int32_t pos) {
    files_state().input.name = Text("m.bin");
    files_state().input.pos = pos;
  }
  static Bytes bytes_of(const Music& m) { return Bytes(m.data(), m.data() + m.size()); }

  TempFolder dir;
};

Bytes with_junk(const Bytes& music) {
  Bytes b{1, 2, 3};
  append(b, music);
  append(b, {9, 9, 9, 9});
  return b;
}

TEST_F(MusicFilesTest, ReadsTheFileByItsOwnExtent) {
  const Bytes midi = smf(1, 480, {track({tempo(0, 400000), end_of_track(10)}), track({end_of_track(960)})});
  for (const Bytes& m : {midi, rmid(midi)}) {
    put(with_junk(m));
    read_at(3);
    Music music;
    ASSERT_TRUE(read_music_file(music));
    EXPECT_EQ(bytes_of(music), m);
    EXPECT_EQ(files_state().input.pos, 3 + int32_t(m.size()));
    EXPECT_FALSE(files_state().file_error);
  }
}

// 0 or 1001 tracks, a track header that is not "MTrk", a track longer than the file, a file
// that ends inside the header, something else: refused, the position and the music unchanged.
TEST_F(MusicFilesTest, RefusedFilesLeaveEverythingAsItWas) {
  Bytes many = header(1, 1001, 480);
  for (int i = 0; i < 1001; ++i) append(many, track({end_of_track(0)}));
  Bytes not_mtrk = smf(0, 480, {track({end_of_track(0)})});
  not_mtrk[14] = 'X';
  Bytes too_long = smf(0, 480, {track({end_of_track(0)})});
  too_long[21] = 0x40;
  Bytes riff_not_rmid = rmid(smf(0, 480, {track({end_of_track(0)})}));
  riff_not_rmid[8] = 'W';
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"no tracks", [] {
         Bytes b = header(0, 0, 480);
         append(b, track({end_of_track(0)}));
         return b;
       }()},
      {"1001 tracks", many},
      {"not MTrk", not_mtrk},
      {"track past the end", too_long},
      {"cut inside the header", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}},
      {"RIFF but not RMID", riff_not_rmid},
      {"text", Bytes(40, 'a')},
  };
  for (const auto& c : cases) {
    put(with_junk(c.bytes));
    read_at(3);
    files_state().file_error = false;
    Music music;
    music.new_music(2);
    const MusicData* before = music.record();
    EXPECT_FALSE(read_music_file(music)) << c.what;
    EXPECT_TRUE(files_state().file_error) << c.what;
    EXPECT_EQ(files_state().input.pos, 3) << c.what;
    EXPECT_EQ(music.record(), before) << c.what;
  }
}

TEST_F(MusicFilesTest, WritesTheBytesAsTheyAre) {
  const Bytes midi = piece_of_ms(300);
  Music music;
  music.new_music(int32_t(midi.size()));
  std::copy(midi.begin(), midi.end(), music.writable_data());
  files_state().output.name = Text("out.mid");
  write_music_file(music);
  write_music_file(Music());  // the empty music writes nothing
  close_files();
  std::ifstream f(dir.path + "/out.mid", std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()), midi);
}

}  // namespace
}  // namespace mokel::test
