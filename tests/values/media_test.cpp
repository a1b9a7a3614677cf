/*
 * Checks the media values kept as counted, shared records (icons, pictures, maps, sprite
 * definitions, sounds and music) and the buffers that hold them. Copying a value adds a holder to
 * its record, and a write through a shared handle first moves the writer to a record of its own.
 * Values built from image bytes leave those bytes unchanged when they are unpacked or written. Bad
 * sizes are raised to a usable minimum and reported in the error log, which the tests compare and
 * then clear.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "base/runtime_error.h"
#include "image/byte_cursor.h"
#include "image/pixel_codec.h"
#include "values/value_store.h"

namespace mokel {
namespace {

class MediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    internal_error_log().reset();
    set_error_box([](std::string_view, std::string_view, BoxIcon) {});  // reports are checked
  }
  void TearDown() override {
    value_store().reset();
    set_error_box(nullptr);
    internal_error_log().reset();
  }
  // Expects exactly one report since the log was last cleared, then clears it so that the next
  // check counts from zero. It has to follow the reporting step directly, before another step can
  // add to the count.
  static void expect_report(const char* module, int line) {
    EXPECT_EQ(internal_error_log().count, 1);
    EXPECT_EQ(internal_error_log().last_file, module);
    EXPECT_EQ(internal_error_log().last_line, line);
    internal_error_log().reset();
  }
};

// A packed record as the image holds it: the length word, then the stream.
std::vector<uint8_t> packed_record(const std::vector<uint8_t>& pixels, int64_t width) {
  std::vector<uint8_t> stream = pack_pixels(pixels, width);
  std::vector<uint8_t> record(4 + stream.size());
  store_le32(record.data(), static_cast<uint32_t>(stream.size()));
  std::memcpy(record.data() + 4, stream.data(), stream.size());
  return record;
}

std::vector<uint8_t> ramp(int64_t n) {
  std::vector<uint8_t> v(n);
  // Values run from 1 to 200 and start over. No pixel is 0, so a zero found later comes from a
  // fill.
  for (int64_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>(1 + i % 200);
  return v;
}

TEST_F(MediaTest, ImageIconStaysPackedUntilUsedAndKeepsTheImageUntouched) {
  const std::vector<uint8_t> pixels = ramp(kIconPixels);
  std::vector<uint8_t> record = packed_record(pixels, 32);
  const std::vector<uint8_t> original = record;

  Icon icon = Icon::from_image(record.data(), 0, 0);  // icons ignore the size
  EXPECT_EQ(icon.state(), PixelState::Packed);
  // The bias marks a record still backed by the image; the number of handles is what lies above
  // it.
  EXPECT_EQ(icon.record()->ref_count, kImageRefBias + 1);
  EXPECT_EQ(icon.width(), 32);
  {
    Icon copy = icon;  // a copy shares the packed record
    EXPECT_TRUE(copy.same_record(icon));
    EXPECT_EQ(icon.record()->ref_count, kImageRefBias + 2);
  }
  ASSERT_EQ(std::memcmp(icon.pixels(), pixels.data(), kIconPixels), 0);
  // Unpacking drops the bias: from now on the count is the number of handles.
  EXPECT_EQ(icon.state(), PixelState::Unclassified);
  EXPECT_EQ(icon.record()->ref_count, 1);

  Icon second = Icon::from_image(record.data(), 32, 32);
  Icon shared = second;
  second.set_pixel(3, 4, 99);  // copy-on-write out of the packed record
  EXPECT_EQ(second.pixel(3, 4), 99);
  EXPECT_EQ(shared.pixel(3, 4), pixels[3 + 4 * 32]);
  // A count of 1 shows two things: second has let go of this record, and the record no longer
  // carries the bias.
  EXPECT_EQ(shared.record()->ref_count, 1);
  EXPECT_EQ(record, original);
  EXPECT_EQ(internal_error_log().count, 0);
}

TEST_F(MediaTest, DamagedStreamIsReportedAndZeroFilled) {
  const std::vector<uint8_t> pixels = ramp(kIconPixels);
  std::vector<uint8_t> record = packed_record(pixels, 32);
  store_le32(record.data(), 40);  // the stream claims only its first 40 bytes
  Icon icon = Icon::from_image(record.data(), 32, 32);
  const uint8_t* p = icon.pixels();
  expect_report("BufIcon", 23);
  EXPECT_EQ(p[0], pixels[0]);
  // Undamaged, the last pixel would be 1 + 1023 % 200 = 24, so 0 shows that the part past the cut
  // was filled.
  EXPECT_EQ(p[kIconPixels - 1], 0);
}

TEST_F(MediaTest, PictureCopyOnWriteAndEmptyValue) {
  Picture empty;
  EXPECT_TRUE(empty.is_empty());
  EXPECT_EQ(empty.width(), 32);
  EXPECT_EQ(empty.pixel(0, 0), 0);

  Picture a;
  a.new_blank(3, 2);
  EXPECT_FALSE(a.is_empty());
  a.set_pixel(2, 1, 7);  // top right: x + y * width = 5
  EXPECT_EQ(a.pixels()[5], 7);
  Picture b = a;
  b.set_pixel(0, 0, 9);
  EXPECT_FALSE(a.same_record(b));
  EXPECT_EQ(a.pixel(0, 0), 0);
  EXPECT_EQ(b.pixel(2, 1), 7);
  // Outside: reads 0, writes nothing and keep the record shared.
  Picture c = a;
  // The range check has to come before the copy-on-write step; otherwise these lost writes would
  // still split c from a.
  c.set_pixel(3, 0, 1);
  c.set_pixel(-1, 0, 1);
  EXPECT_EQ(c.pixel(0, 2), 0);
  EXPECT_TRUE(c.same_record(a));
  // Writing into a default value never touches the shared empty record.
  Picture d;
  d.set_pixel(0, 0, 5);
  EXPECT_EQ(Picture().pixel(0, 0), 0);
  EXPECT_EQ(internal_error_log().count, 0);

  Picture bad;
  bad.new_blank(0, 4);
  expect_report("BufPic", 22);
  EXPECT_EQ(bad.width(), 1);
  EXPECT_EQ(bad.height(), 4);
}

TEST_F(MediaTest, ClassificationIsCachedUntilPixelsChange) {
  struct Case { std::vector<uint8_t> pixels; PixelState state; };
  // Index 0 is the transparent one: nothing but zeros, no zeros, and a mix give the three classes.
  const Case cases[] = {
      {{0, 0, 0, 0}, PixelState::Transparent},
      {{1, 2, 3, 4}, PixelState::Opaque},
      {{1, 0, 3, 4}, PixelState::Partial},
  };
  for (const Case& c : cases) {
    Picture p;
    p.new_blank(2, 2);
    p.set_pixels(c.pixels.data());
    // state() reports the stored class without working it out; classify() computes and stores it.
    EXPECT_EQ(p.state(), PixelState::Unclassified);
    EXPECT_EQ(p.classify(), c.state);
    EXPECT_EQ(p.state(), c.state);
    Picture copy = p;
    copy.make_unique();
    EXPECT_EQ(copy.state(), c.state);  // a copy shows the same pixels
    // The class is dropped without a look at the new pixel: {1, 2, 3, 4} stays opaque with 5 in
    // front, yet it becomes unclassified.
    copy.set_pixel(0, 0, 5);
    EXPECT_EQ(copy.state(), PixelState::Unclassified);
  }
}

TEST_F(MediaTest, SetPixelsThroughAColourMap) {
  std::array<uint8_t, 256> remap{};
  for (int j = 0; j < 256; j++) remap[j] = static_cast<uint8_t>(255 - j);
  const uint8_t src[4] = {0, 1, 2, 255};
  Picture p;
  p.new_blank(2, 2);
  Picture shared = p;
  p.set_pixels(src, remap);
  // Source 0 becomes remap[0] = 255, so the map applies to transparent pixels too.
  EXPECT_EQ(p.pixel(0, 0), 255);
  EXPECT_EQ(p.pixel(1, 1), 0);
  EXPECT_EQ(shared.pixel(0, 0), 0);
}

TEST_F(MediaTest, HandleBuffersShareRecordsAndReleaseThem) {
  IconBuf& buf = icon_buf();
  Icon icon;
  icon.new_blank();
  EXPECT_EQ(buf.append_value(icon), 0);
  // Returns the index of the first new element. With icon itself and four elements, the record
  // then has 5 holders.
  EXPECT_EQ(buf.append_copies(0, 3), 1);
  EXPECT_EQ(buf.count(), 4);
  EXPECT_EQ(icon.record()->ref_count, 5);
  for (int i = 0; i < 4; i++) EXPECT_TRUE(buf.get(i).same_record(icon));
  // Copying an index that does not exist appends an empty element without a report.
  EXPECT_EQ(buf.append_copy_of(99), 4);
  EXPECT_TRUE(buf.get(4).is_empty());
  EXPECT_TRUE(buf.get(-1).is_empty());
  EXPECT_EQ(internal_error_log().count, 0);

  buf.at(5).new_blank();  // a write through a bad index is reported and lost
  expect_report("BufIcon", 60);
  EXPECT_TRUE(buf.at(5).is_empty());
  // at() cannot know that the element is just read here, so a report from this access is cleared
  // too.
  internal_error_log().reset();
  EXPECT_EQ(buf.count(), 5);

  // Drops the empty element 4 and element 3, which shares the icon, so the count goes from 5 to 4.
  buf.remove_last(2);
  EXPECT_EQ(icon.record()->ref_count, 4);
  buf.remove_last(0);
  EXPECT_EQ(buf.count(), 3);

  IconBuf other;
  other.assign_from(buf);
  EXPECT_EQ(other.count(), 3);
  // The 4 holders so far plus the 3 elements copied; clearing buf then takes its own 3 away.
  EXPECT_EQ(icon.record()->ref_count, 7);
  buf.clear();
  EXPECT_EQ(icon.record()->ref_count, 4);
  // An element appended from the buffer itself survives the growth that the append causes.
  for (int i = 0; i < kHandleBufStep - 3; i++) other.append_default();
  EXPECT_EQ(other.count(), other.capacity());
  other.append_value(other.get(0));
  EXPECT_TRUE(other.get(kHandleBufStep).same_record(icon));
  EXPECT_EQ(internal_error_log().count, 0);
}

TEST_F(MediaTest, MapCellsAndCopyOnWrite) {
  Icon icon;
  icon.new_blank();
  Map map;
  map.new_map(3, 2);
  map.set_cell(2, 1, icon, 0x1234);
  EXPECT_EQ(map.writable_cells()[5].cell_param, 0x1234u);  // (2, 1) is entry 5 at width 3
  EXPECT_TRUE(map.cell(2, 1).icon.same_record(icon));
  EXPECT_TRUE(map.cell(0, 0).icon.is_empty());
  // Outside: the empty cell; writes ignored.
  EXPECT_TRUE(map.cell(3, 0).icon.is_empty());
  EXPECT_TRUE(map.cell(0, -1).icon.is_empty());
  map.set_cell(-1, 0, icon, 1);

  Map copy = map;
  copy.set_cell(0, 0, icon, 7);
  EXPECT_FALSE(copy.same_record(map));
  EXPECT_EQ(map.cell(0, 0).cell_param, 0u);
  EXPECT_TRUE(map.cell(0, 0).icon.is_empty());
  EXPECT_EQ(copy.cell(2, 1).cell_param, 0x1234u);  // the copy keeps the other cells
  EXPECT_EQ(internal_error_log().count, 0);

  Map bad;
  bad.new_map(4, 0);
  expect_report("BufMap", 22);
  EXPECT_EQ(bad.width(), 4);
  EXPECT_EQ(bad.height(), 1);

  EXPECT_EQ(append_new_map(map_buf(), 15, 10, icon), 0);
  const Map& scene = map_buf().get(0);
  EXPECT_EQ(scene.cell_count(), 150);
  // This is entry 14 + 9 * 15 = 149, the last of 150, so the icon here shows that the fill reached
  // the end.
  EXPECT_TRUE(scene.cell(14, 9).icon.same_record(icon));
}

TEST_F(MediaTest, SpriteDefinitionsAndSlots) {
  SpriteDef def;
  EXPECT_TRUE(def.is_empty());
  EXPECT_EQ(def.picture_count(), 1);
  def.new_def(5, 4);
  EXPECT_EQ(def.rest_phases(), 1);
  EXPECT_EQ(def.delay(), 55);
  EXPECT_EQ(def.level(), 1000);
  EXPECT_EQ(def.steps(), 8.0);
  Picture p;
  p.new_blank(2, 2);
  // Pictures lie direction by direction: with five phases, 2 + 3 * 5 = 17.
  def.set_picture(17, p);  // phase 2 of direction 3
  EXPECT_TRUE(def.picture(2, 3).same_record(p));
  EXPECT_TRUE(def.picture(5, 0).is_empty());
  def.set_rest_phases(9);
  EXPECT_EQ(def.rest_phases(), 5);

  SpriteDef other = def;
  other.set_level(-3);  // copy-on-write: the first definition keeps its level
  EXPECT_EQ(def.level(), 1000);
  EXPECT_TRUE(other.picture(2, 3).same_record(p));

  SpriteDef bad;
  bad.new_def(0, 2);
  expect_report("BufSprt", 22);
  EXPECT_EQ(bad.phases(), 1);
  EXPECT_EQ(bad.directions(), 2);

  // Copies of a slot are new slots sharing the definition, not its screen state.
  Sprite slot;
  slot.def = def;
  slot.visible = 1;
  slot.pos_x = 4;
  SpriteBuf& sprites = sprite_buf();
  // append_value() keeps the whole slot, screen state included. append_copies() takes over the
  // definition and leaves the rest at a new slot's values, such as next_phase -1.
  sprites.append_value(slot);
  EXPECT_EQ(sprites.get(0).visible, 1);
  EXPECT_EQ(sprites.append_copies(0, 2), 1);
  for (int i = 1; i <= 2; i++) {
    EXPECT_TRUE(sprites.get(i).def.same_record(def));
    EXPECT_EQ(sprites.get(i).visible, 0);
    EXPECT_EQ(sprites.get(i).pos_x, 0.0);
    EXPECT_EQ(sprites.get(i).next_phase, -1);
  }
  EXPECT_TRUE(sprites.get(7).def.is_empty());
}

TEST_F(MediaTest, ImageSoundsAndMusicCopyBeforeAnyChange) {
  std::vector<uint8_t> samples = {1, 2, 3, 4, 5, 6};
  const std::vector<uint8_t> original = samples;
  Sound s = Sound::from_image(samples.data(), 6, 11025, 1, 2, 16);
  EXPECT_EQ(s.record()->ref_count, kImageRefBias + 1);
  EXPECT_EQ(s.data(), samples.data());
  EXPECT_EQ(s.rate(), 11025);
  EXPECT_EQ(s.channels(), 2);
  // writable() has to copy first, since the bytes belong to the image. The result is an ordinary
  // record with a plain count of 1.
  SoundData* own = s.writable();
  EXPECT_NE(own->data, samples.data());
  own->data[0] = 77;
  EXPECT_EQ(samples, original);
  EXPECT_EQ(own->ref_count, 1);
  s.resize(8);
  EXPECT_EQ(s.size(), 8);
  EXPECT_EQ(s.data()[0], 77);
  EXPECT_EQ(s.data()[5], 6);

  Sound fresh;
  EXPECT_TRUE(fresh.is_empty());
  EXPECT_EQ(fresh.rate(), 22050);
  EXPECT_EQ(fresh.bits(), 8);
  // A negative size is reported and taken as 0, yet the value counts as made and is no longer the
  // empty one.
  fresh.new_sound(-4);
  expect_report("BufSnd", 22);
  EXPECT_EQ(fresh.size(), 0);
  EXPECT_FALSE(fresh.is_empty());

  Music m = Music::from_image(samples.data(), 6);
  Music shared = m;
  m.writable_data()[1] = 50;
  EXPECT_EQ(shared.data(), samples.data());
  EXPECT_EQ(m.data()[1], 50);
  EXPECT_EQ(samples, original);
  Music neg;
  neg.new_music(-1);
  expect_report("BufMus", 22);
  EXPECT_EQ(neg.size(), 0);
}

}  // namespace
}  // namespace mokel
