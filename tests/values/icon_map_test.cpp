// Icons as .ICO images and platform icons; map parameter words and block copies.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/runtime_error.h"
#include "graphics/palette.h"
#include "image/byte_cursor.h"
#include "platform/backend.h"
#include "platform/null_parts.h"
#include "values/value_store.h"

namespace mokel {
namespace {

// Keeps reports and values from one test out of the next. The value store is emptied before the
// platform is removed, because freeing an icon record destroys its platform icon and that takes
// the display which made it.
class ValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    internal_error_log().reset();
    set_error_box([](std::string_view, std::string_view, BoxIcon) {});
  }
  void TearDown() override {
    value_store().reset();
    platform::install(nullptr);
    set_error_box(nullptr);
    internal_error_log().reset();
  }
};

// ---- .ICO image ------------------------------------------------------------------------------

TEST_F(ValuesTest, IcoImageLayout) {
  Icon icon;
  icon.new_blank();
  icon.set_pixel(1, 0, 5);   // bottom row, second pixel
  icon.set_pixel(31, 31, 7); // top right
  for (int x = 8; x < 16; x++) icon.set_pixel(x, 2, 9);  // a whole mask byte of row 2 opaque
  const std::array<uint8_t, kIcoFileSize> ico = write_ico(icon);
  // The offsets below add up as a 22-byte directory, a 40-byte bitmap header up to 62, 256 colours
  // of 4 bytes up to 1086, 32 x 32 pixel bytes up to 2110, and 32 mask rows of 4 bytes up to 2238.
  // Without the directory that is 2216, the image bytes in the table.
  const uint8_t* p = ico.data();
  struct Field { int offset, size; uint32_t value; const char* what; };
  const Field fields[] = {
      {0, 2, 0, "reserved"}, {2, 2, 1, "type icon"}, {4, 2, 1, "one image"},
      {6, 1, 32, "width"}, {7, 1, 32, "height"}, {8, 1, 0, "256 colours"},
      {10, 2, 0, "planes"}, {12, 2, 0, "bit count"}, {14, 4, 2216, "image bytes"},
      {18, 4, 22, "image offset"}, {22, 4, 40, "header size"}, {26, 4, 32, "bitmap width"},
      {30, 4, 64, "bitmap height: colours and mask"}, {34, 2, 1, "planes"}, {36, 2, 8, "bits"},
      {38, 4, 0, "compression"}, {42, 4, 1024, "image size"}, {46, 4, 0, "rest"},
      {62, 4, 0, "colour 0 all zero"},
  };
  for (const Field& f : fields) {
    const uint32_t v = f.size == 1 ? p[f.offset] : f.size == 2 ? load_le16(p + f.offset) : load_le32(p + f.offset);
    EXPECT_EQ(v, f.value) << f.what;
  }
  const uint32_t c1 = colour_of(1);  // 0x00BBGGRR, stored blue, green, red, 0
  EXPECT_EQ(p[66], (c1 >> 16) & 0xFF);
  EXPECT_EQ(p[67], (c1 >> 8) & 0xFF);
  EXPECT_EQ(p[68], c1 & 0xFF);
  EXPECT_EQ(p[62 + 4 * 222 + 2], colour_of(222) & 0xFF);
  EXPECT_EQ(load_le32(p + 62 + 4 * 223), 0u);  // past the palette
  // Colour plane bottom row first, then the mask: 1 where the pixel is 0, leftmost in bit 7.
  EXPECT_EQ(p[1086 + 0], 0);
  // Pixel (x, y) is byte x + 32 y of the plane, so (1, 0) is byte 1 and (31, 31) is byte 1023.
  EXPECT_EQ(p[1086 + 1], 5);
  EXPECT_EQ(p[1086 + 1023], 7);
  // Pixel x has bit 7 - x % 8 of its mask byte. Pixel 1 clears bit 6, which leaves 0xBF; pixel 31
  // clears bit 0 in the fourth byte of its row, which leaves 0xFE.
  EXPECT_EQ(p[2110], 0xBF);             // row 0: pixel 1 opaque
  EXPECT_EQ(p[2110 + 2 * 4 + 1], 0x00); // row 2, pixels 8 .. 15
  EXPECT_EQ(p[2110 + 127], 0xFE);       // row 31: pixel 31 opaque
  EXPECT_EQ(p[2110 + 5], 0xFF);
}

struct IconLog {
  int made = 0;
  std::vector<intptr_t> destroyed;
  size_t bytes = 0;
  bool reject = false;
};
// A global because the installed backend owns the display, out of the test's reach. It outlives a
// test, so the test that uses it clears it first.
IconLog icon_log;

// A display that numbers the icons it makes and logs the ones destroyed.
class IconDisplay : public platform::NullDisplay {
 public:
  void* make_icon(std::span<const uint8_t> ico) override {
    icon_log.bytes = ico.size();
    if (icon_log.reject) return nullptr;
    // Counting from 1 gives distinct handles that are not null, since null is the answer for a
    // failed creation.
    return reinterpret_cast<void*>(static_cast<intptr_t>(++icon_log.made));
  }
  void destroy_icon(void* h) override { icon_log.destroyed.push_back(reinterpret_cast<intptr_t>(h)); }
};
class IconBackend : public platform::Backend {
 public:
  const char* name() const override { return "icons"; }
  platform::Parts parts() override { return {.display = &display_}; }

 private:
  IconDisplay display_;
};

TEST_F(ValuesTest, PlatformIconIsCachedUntilThePixelsChange) {
  icon_log = {};
  Icon icon;
  icon.new_blank();
  EXPECT_EQ(platform_icon(icon), nullptr);  // no platform: no icon, nothing cached
  platform::install(std::make_unique<IconBackend>());
  void* h = platform_icon(icon);
  EXPECT_NE(h, nullptr);
  EXPECT_EQ(icon_log.bytes, size_t{kIcoFileSize});
  EXPECT_EQ(platform_icon(icon), h);
  EXPECT_EQ(icon_log.made, 1);

  Icon shared = icon;
  shared.set_pixel(0, 0, 3);  // a private copy: the original keeps its icon
  EXPECT_TRUE(icon_log.destroyed.empty());
  EXPECT_EQ(platform_icon(icon), h);
  icon.set_pixel(0, 0, 4);    // the only holder changes its pixels: its icon goes
  EXPECT_EQ(icon_log.destroyed, std::vector<intptr_t>{1});
  EXPECT_NE(platform_icon(icon), h);
  icon = Icon();              // freeing the record destroys the icon made for it
  EXPECT_EQ(icon_log.destroyed, (std::vector<intptr_t>{1, 2}));

  icon_log.reject = true;
  // shared left the common record at its own set_pixel, so no handle is cached and the display is
  // asked. Its refusal must leave the record without one.
  EXPECT_EQ(platform_icon(shared), nullptr);
  EXPECT_EQ(shared.record()->icon_handle, nullptr);
}

// ---- Map parameter words ---------------------------------------------------------------------

TEST_F(ValuesTest, CellParameterFields) {
  // A case stores value in the numbered field of before and expects after. Fields 1, 2 and 3
  // occupy bits 0 to 9, 10 to 19 and 20 to 26, with five flags above them. The value is rounded
  // and then cut to the field's width: 1030 is 1024 + 6, so 10 bits keep 6.
  struct Case { uint32_t before; int field; double value; uint32_t after; const char* what; };
  const Case cases[] = {
      {0, 1, 1030, 6, "1030 in a 10-bit field keeps its low bits"},
      {0, 1, 1024, 0, "1024 gives 0"},
      {0, 1, -1, 1023, "-1 gives all ones"},
      {0xF8000000u, 3, -1, 0xFFF00000u, "-1 into cell_num3 gives 127, flags unchanged"},
      {0xFFFFFFFFu, 2, 0, 0xFFF003FFu, "the other bits keep their values"},
      {0, 2, 2.5, 2u << 10, "rounded to even"},
      {0, 3, 128, 0, "cell_num3 is 7 bits wide"},
  };
  for (const Case& c : cases) {
    const CellNumberField f = cell_number_field(c.field);
    const uint32_t v = with_cell_number(c.before, f, c.value);
    EXPECT_EQ(v, c.after) << c.what;
  }
  EXPECT_EQ(cell_number(0xFFFFFFFFu, kCellNum1), 1023u);
  EXPECT_EQ(cell_number(0xFFFFFFFFu, kCellNum3), 127u);
  EXPECT_EQ(cell_number(3u << 10, kCellNum2), 3u);
  uint32_t p = 0;
  // Flag n sits in bit 26 + n, so flags 1 and 5 set bits 27 and 31, which gives 0x88000000.
  p = with_cell_flag(p, 1, true);
  p = with_cell_flag(p, 5, true);
  EXPECT_EQ(p, 0x88000000u);
  EXPECT_TRUE(cell_flag(p, 5));
  EXPECT_FALSE(cell_flag(p, 2));
  EXPECT_EQ(with_cell_flag(p, 1, false), 0x80000000u);
  EXPECT_EQ(with_cell_flag(p, 6, true), p);  // no such flag
}

// ---- copy_region -----------------------------------------------------------------------------

// A map whose cell (x, y) carries base + x + 10 y.
Map numbered_map(int32_t w, int32_t h, uint32_t base) {
  Map m;
  m.new_map(w, h);
  // Cells lie row by row from row 0. Up to a width of 10 the words differ from cell to cell, so a
  // test can tell where a copied cell came from.
  MapCellValue* cells = m.writable_cells();
  for (int32_t y = 0; y < h; y++) {
    for (int32_t x = 0; x < w; x++) cells[x + y * w].cell_param = base + x + 10 * y;
  }
  return m;
}

std::vector<uint32_t> params(const Map& m) {
  std::vector<uint32_t> v;
  // Reads through the record and not through writable_cells(), so that collecting the words cannot
  // split a record shared by two maps.
  for (int64_t i = 0; i < m.cell_count(); i++) v.push_back(m.record()->cells[i].cell_param);
  return v;
}

// Clipping moves both positions together. With dx = -1, source column 0 would land on column -1
// and is dropped, so 101 and 102 come to columns 0 and 1. With dx = 2 and sx = -1, src has no
// column -1, so its column 0 lands on column 3.
TEST_F(ValuesTest, CopyRegionClipsToBothMaps) {
  // dst 4 x 3 holds 0 + x + 10y (row 0 first); src 3 x 2 holds 100 + x + 10y.
  struct Case { int32_t dx, dy, sx, sy, w, h; std::vector<uint32_t> expect; const char* what; };
  const int32_t all = kCopyRegionAll;
  const Case cases[] = {
      {0, 0, 0, 0, all, all, {100, 101, 102, 3, 110, 111, 112, 13, 20, 21, 22, 23}, "as far as the maps reach"},
      {-1, 0, 0, 0, all, 1, {101, 102, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23},
       "negative dx: the source column landing on column 0 comes first"},
      {1, 1, 0, 1, 2, 5, {0, 1, 2, 3, 10, 110, 111, 13, 20, 21, 22, 23}, "a block above the top of src: only its rows"},
      {2, 0, -1, 0, all, all, {0, 1, 2, 100, 10, 11, 12, 110, 20, 21, 22, 23},
       "negative sx moves the destination on"},
      {3, 2, 0, 0, all, all, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 100}, "clipped to the top right cell"},
      {0, -1, 0, 0, all, all, {110, 111, 112, 3, 10, 11, 12, 13, 20, 21, 22, 23}, "negative dy: the source row landing on row 0 first"},
      {-4, 0, 0, 0, all, all, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23}, "dx far left: the source position passes src"},
      {4, 0, 0, 0, all, all, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23}, "dx at dst's width"},
      {0, 0, 3, 0, all, all, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23}, "sx at src's width"},
      {0, 0, 0, 0, 0, 1, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23}, "w of 0"},
      {INT32_MIN, INT32_MIN, INT32_MIN, 0, INT32_MAX, INT32_MAX, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23},
       "extreme numbers do not overflow"},
      {0, 0, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23},
       "an extreme source position"},
  };
  const Map src = numbered_map(3, 2, 100);
  for (const Case& c : cases) {
    Map dst = numbered_map(4, 3, 0);
    // before shares the record of dst. A copy that moves cells must therefore give dst a record of
    // its own, and one clipped to nothing must leave the two sharing.
    const Map before = dst;
    copy_region(dst, c.dx, c.dy, src, c.sx, c.sy, c.w, c.h);
    EXPECT_EQ(params(dst), c.expect) << c.what;
    EXPECT_EQ(params(before), params(numbered_map(4, 3, 0))) << c.what << ": the old value changed";
    EXPECT_EQ(dst.same_record(before), params(dst) == params(before)) << c.what << ": copied only when cells move";
  }
  EXPECT_EQ(internal_error_log().count, 0);
}

TEST_F(ValuesTest, CopyRegionWithinOneMapReadsTheOldCells) {
  Icon icon;
  icon.new_blank();
  Map m = numbered_map(4, 1, 0);
  m.set_cell(0, 0, icon, 0);
  // Source and destination are one record, and the block overlaps itself. Copying from left to
  // right in place would carry cell 0's word into all four cells, so the cells must be read as
  // they were before the call.
  copy_region(m, 1, 0, m, 0, 0, kCopyRegionAll, kCopyRegionAll);
  EXPECT_EQ(params(m), (std::vector<uint32_t>{0, 0, 1, 2}));  // not 0, 0, 0, 0
  // The icon travels with the parameter word, and cell 2 gets the empty icon that cell 1 had.
  EXPECT_TRUE(m.cell(1, 0).icon.same_record(icon));
  EXPECT_TRUE(m.cell(2, 0).icon.is_empty());
}

}  // namespace
}  // namespace mokel
