// Icons, pictures and sprites through the program's input and output files: the readers at a
// position, their failures, and a program that writes all four media to one file and reads them
// back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "core/runtime.h"
#include "files/media_file_rows.h"
#include "files_fixture.h"
#include "media/bmp_runtime.h"
#include "media/bmp_writer.h"
#include "media/ico_file.h"
#include "media/sprite_file.h"

namespace mokel {
namespace {

// w x h pixels, bottom row first: a pattern of palette indexes with transparent pixels.
std::vector<uint8_t> pattern(int w, int h, int seed) {
  std::vector<uint8_t> px(size_t(w * h));
  // A pixel is 0, transparent, where i + seed is a multiple of 11; the others take values from 1
  // to 222 that go up once every three pixels. With seed 1, pixel 0 is 2 and pixel 10 is 0.
  // Another seed shifts the pattern, so mixed-up pictures are noticed.
  for (size_t i = 0; i < px.size(); i++) px[i] = (i + seed) % 11 == 0 ? 0 : uint8_t((i / 3 + seed) % 222 + 1);
  return px;
}

Icon icon_of(const std::vector<uint8_t>& px) {
  Icon icon;
  icon.new_blank();
  icon.set_pixels(px.data());
  return icon;
}
Picture picture_of(int w, int h, const std::vector<uint8_t>& px) {
  Picture p;
  // The size has to be set first: set_pixels gets no length, and px must hold w * h bytes.
  p.new_blank(w, h);
  p.set_pixels(px.data());
  return p;
}
std::vector<uint8_t> pixels_of(Picture p) {
  return {p.pixels(), p.pixels() + p.pixel_count()};
}

class MediaFiles : public test::FilesTest {};

TEST_F(MediaFiles, EachReadsAtThePositionAndMovesPastWhatItRead) {
  const std::vector<uint8_t> junk = {1, 2, 3, 4, 5};
  Icon icon = icon_of(pattern(32, 32, 1));
  const auto ico = write_ico(icon);
  const std::vector<uint8_t> px = pattern(19, 7, 2);
  const std::vector<uint8_t> bmp = media::write_bmp(19, 7, px);
  std::vector<uint8_t> file = junk;
  file.insert(file.end(), ico.begin(), ico.end());
  file.insert(file.end(), bmp.begin(), bmp.end());
  // One byte follows the picture: the reader has to find the end of the BMP from its own data, and
  // not take the rest of the file.
  file.push_back(9);
  put("media.bin", file);
  read_from("T:\\media.bin");
  files_state().input.pos = 5;

  Icon back;
  ASSERT_TRUE(read_icon_input(back));
  EXPECT_EQ(files_state().input.pos, 5 + kIcoFileSize);
  EXPECT_EQ(0, std::memcmp(back.pixels(), icon.pixels(), kIconPixels));
  Picture picture;
  ASSERT_TRUE(read_picture_input(picture));
  EXPECT_EQ(files_state().input.pos, static_cast<int32_t>(file.size() - 1));
  EXPECT_EQ(picture.width(), 19);
  EXPECT_EQ(pixels_of(picture), px);
  EXPECT_FALSE(files_state().file_error);
}

TEST_F(MediaFiles, AFailedReadLeavesTheValueThePositionAndSetsTheError) {
  Icon icon = icon_of(pattern(32, 32, 3));
  const auto ico = write_ico(icon);
  std::vector<uint8_t> file(ico.begin(), ico.end());
  file[2] = 2;  // a cursor, not an icon
  put("bad.bin", file);
  put("empty.bin", {});
  for (const char* name : {"T:\\bad.bin", "T:\\empty.bin", "T:\\missing.bin", ""}) {
    read_from(name);
    // A position other than 0 shows that a failed read leaves it alone instead of setting it back
    // to the start.
    files_state().input.pos = 1;
    Icon i = icon;
    Picture p = picture_of(2, 2, {1, 2, 3, 4});
    SpriteDef s;
    s.new_def(2, 3);
    // The definition is copied before the reads, so a reader that changes its target and then
    // fails is caught below.
    const SpriteDef s_before = s;
    // The flag is cleared before each reader, since it stays set and an earlier failure would
    // otherwise count for the next.
    files_state().file_error = false;
    EXPECT_FALSE(read_icon_input(i)) << name;
    EXPECT_TRUE(files_state().file_error);
    files_state().file_error = false;
    EXPECT_FALSE(read_picture_input(p)) << name;
    EXPECT_TRUE(files_state().file_error);
    files_state().file_error = false;
    EXPECT_FALSE(read_sprite_input(s)) << name;
    EXPECT_TRUE(files_state().file_error);
    EXPECT_EQ(files_state().input.pos, 1) << name;
    EXPECT_TRUE(i.same_record(icon));
    EXPECT_EQ(p.width(), 2);
    EXPECT_TRUE(s.same_record(s_before));
  }
}

TEST_F(MediaFiles, WrittenMediaReadBack) {
  write_to("T:\\out.bin");
  ASSERT_TRUE(open_output());
  Icon icon = icon_of(pattern(32, 32, 4));
  Picture picture = picture_of(300, 3, pattern(300, 3, 5));
  SpriteDef sprite;
  sprite.new_def(2, 3);
  sprite.set_delay(110);
  // Each of the 2 x 3 pictures has its own seed, so pictures read back in the wrong order do not
  // match.
  for (int64_t i = 0; i < sprite.picture_count(); i++) sprite.set_picture(i, picture_of(5, 4, pattern(5, 4, int(i))));
  write_icon_output(icon);
  write_picture_output(picture);
  write_sprite_output(sprite);
  // One the file cannot hold: nothing written, the error set.
  const int32_t end = files_state().output.pos;
  // end is the position after the three good records. The refused sprite must leave it there, and
  // reading the three back must arrive at the same place.
  SpriteDef too_many;
  too_many.new_def(4000, 1);
  write_sprite_output(too_many);
  EXPECT_EQ(files_state().output.pos, end);
  EXPECT_TRUE(files_state().file_error);
  close_files();

  read_from("T:\\out.bin");
  Icon icon2;
  Picture picture2;
  SpriteDef sprite2;
  // The records are read in the order they were written, each starting where the one before
  // stopped. The flag is still set from the refused sprite, so the return values are what shows
  // success here.
  ASSERT_TRUE(read_icon_input(icon2));
  ASSERT_TRUE(read_picture_input(picture2));
  ASSERT_TRUE(read_sprite_input(sprite2));
  EXPECT_EQ(files_state().input.pos, end);
  EXPECT_EQ(0, std::memcmp(icon2.pixels(), icon.pixels(), kIconPixels));
  EXPECT_EQ(pixels_of(picture2), pixels_of(picture));
  ASSERT_EQ(sprite2.picture_count(), 6);
  EXPECT_EQ(sprite2.delay(), 110);
  for (int64_t i = 0; i < 6; i++) EXPECT_EQ(pixels_of(sprite2.picture_at(i)), pattern(5, 4, int(i))) << i;
}

// ---- A program -------------------------------------------------------------------------------

// The program writes an icon, a picture, a sprite and music to media.bin, reads the four back
// and writes what it read to again.bin; the test reads both files.
constexpr const char* kProgram = R"(picture coin = file "coin.bmp"
background sky = file "sky.bmp"
sprite hero = sprite 2 1 rest=1 delay=110 level=1000 steps=8
  file "hero0.bmp"
  file "hero1.bmp"
music song = midi 4D546864000000060000000100604D54726B0000000400FF2F00
program
  picture coin2
  background sky2
  sprite hero2
  music song2
  file_create "T:\\media.bin"
  file_write_name "T:\\media.bin"
  icon_file coin
  picture_file sky
  sprite_file hero
  music_file song
  file_read_name "T:\\media.bin"
  coin2 = (icon_file)
  sky2 = (picture_file)
  hero2 = (sprite_file)
  song2 = (music_file)
  if (file_error)
    return_code 1
  else
    file_create "T:\\again.bin"
    file_write_name "T:\\again.bin"
    icon_file coin2
    picture_file sky2
    sprite_file hero2
    music_file song2
    coin2 = (icon_file)
    if (file_error)
      return_code 7
)";

TEST_F(MediaFiles, AProgramWritesMediaToAFileAndReadsThemBack) {
  const std::vector<uint8_t> coin = pattern(32, 32, 6), sky = pattern(40, 24, 7);
  const std::vector<uint8_t> hero[2] = {pattern(8, 8, 8), pattern(8, 8, 9)};
  put("coin.bmp", media::write_bmp(32, 32, coin));
  put("sky.bmp", media::write_bmp(40, 24, sky));
  put("hero0.bmp", media::write_bmp(8, 8, hero[0]));
  put("hero1.bmp", media::write_bmp(8, 8, hero[1]));
  AsmResult a = assemble_text(kProgram, "media.mks", dir_);
  ASSERT_TRUE(a.ok) << a.diagnostics;
  RunRequest r;
  r.image = std::move(a.image);
  r.program_path = "media.mok";
  r.seed = 1;
  // T: is mapped to the test's folder, so what the program writes to media.bin on that drive is
  // what get("media.bin") reads.
  r.files.drives.push_back({'T', dir_});
  // 7: the reads succeeded, and reading past the end of media.bin at the end failed.
  EXPECT_EQ(run_program(r), 7u);
  reset_runtime_state();

  const std::vector<uint8_t> file = get("media.bin");
  // Equal files mean that all four media were written the same way again after being read, so
  // taking media.bin apart below is enough for both.
  EXPECT_EQ(get("again.bin"), file);
  std::array<uint8_t, media::kIcoIconPixels> icon{};
  media::SpanSource src(file);
  const media::IcoRead ico = media::read_ico(src, icon);
  ASSERT_TRUE(ico.ok);
  EXPECT_EQ(std::vector<uint8_t>(icon.begin(), icon.end()), coin);
  // From here the file is taken apart step by step, each part starting where the one before ended.
  // The picture reader gets the sprite and the music behind the BMP as well and must stop by
  // itself.
  const std::span<const uint8_t> rest = std::span(file).subspan(size_t(ico.end));
  media::IndexedPicture picture;
  ASSERT_TRUE(media::read_bmp_picture(rest, picture));
  EXPECT_EQ(picture.width, 40);
  EXPECT_EQ(picture.pixels, sky);
  SpriteDef sprite;
  // bmp_extent gives the length of the BMP at the front of rest, which is where the sprite begins.
  const int64_t bmp_end = media::bmp_extent(rest);
  const media::SpriteFileRead s = media::read_sprite(rest.subspan(size_t(bmp_end)), sprite);
  ASSERT_EQ(s.status, media::SpriteFileStatus::Whole);
  ASSERT_EQ(sprite.picture_count(), 2);
  EXPECT_EQ(sprite.delay(), 110);
  for (int i = 0; i < 2; i++) EXPECT_EQ(pixels_of(sprite.picture_at(i)), hero[i]) << i;
  const std::span<const uint8_t> music = rest.subspan(size_t(bmp_end + s.consumed));
  // The music is the last thing in the file, so its size also shows that nothing follows: 14 bytes
  // of header chunk, 8 of track header and 4 for the end-of-track event, as in the program's midi
  // line.
  EXPECT_EQ(music.size(), 26u);
  EXPECT_EQ(0, std::memcmp(music.data(), "MThd", 4));
}

}  // namespace
}  // namespace mokel
