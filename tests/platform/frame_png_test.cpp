/*
 * Writes small palette-indexed pictures as PNG files and decodes them again to compare format,
 * size, palette and pixels with the source buffer. It also checks that bad paths and empty sizes
 * are refused, and how a tick count becomes a file name. Scratch files go to the temp folder with
 * the process id in their names, so parallel runs don't collide.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/png_read.h"
#include "graphics/palette.h"
#include "platform/headless/frame_png.h"

namespace mokel::platform {
namespace {

std::string temp_path(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name)).string();
}

TEST(FramePng, WritesTheIndexesTopRowFirstWithTheStandardPalette) {
  const int32_t w = 37, h = 5;
  std::vector<uint8_t> bottom_up(w * h);  // as the scene keeps it: row 0 is the bottom
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) bottom_up[y * w + x] = static_cast<uint8_t>((x * 7 + y * 50) % 256);
  // The pitch is the signed step from one row to the next. For bottom-up, first is at offset 4 *
  // 37 = 148 and row 4 is at 148 - 4 * 37 = 0, the buffer's start.
  struct Case { const char* name; const uint8_t* first; int32_t pitch; };
  const Case cases[] = {
      {"bottom-up.png", bottom_up.data() + (h - 1) * w, -w},  // from the top row, going down
      {"top-down.png", bottom_up.data(), w},                  // the same bytes read as top-down
  };
  for (const Case& c : cases) {
    const std::string path = temp_path(c.name);
    std::string error;
    ASSERT_TRUE(write_frame_png(path, c.first, w, h, c.pitch, error)) << error;
    const test::PngFile rb = test::read_png(path);
    // Removed before the checks, since a failing ASSERT returns at once and would leave the file
    // behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(rb.ok) << c.name;
    EXPECT_EQ(rb.color_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(rb.bit_depth, 8);
    ASSERT_EQ(rb.width, static_cast<uint32_t>(w));
    ASSERT_EQ(rb.height, static_cast<uint32_t>(h));
    ASSERT_EQ(rb.palette.size(), 256u);
    for (int i = 0; i < 256; i++) {
      // Red is in the low byte, then green, then blue.
      const uint32_t c32 = colour_of(i);
      ASSERT_EQ(rb.palette[i].red, c32 & 0xFF) << i;
      ASSERT_EQ(rb.palette[i].green, (c32 >> 8) & 0xFF) << i;
      ASSERT_EQ(rb.palette[i].blue, (c32 >> 16) & 0xFF) << i;
    }
    for (int32_t r = 0; r < h; r++)
      for (int32_t x = 0; x < w; x++)
        ASSERT_EQ(rb.pixels[r * w + x], c.first[r * c.pitch + x]) << c.name << " row " << r << " col " << x;
  }
}

TEST(FramePng, FailuresAreReportedNotWritten) {
  uint8_t px[4] = {1, 2, 3, 4};
  std::string error;
  // The process id prefix lands on the folder's name here, and the missing folder makes the write
  // fail.
  EXPECT_FALSE(write_frame_png(temp_path("no-such-dir/frame.png"), px, 2, 2, 2, error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  EXPECT_FALSE(write_frame_png(temp_path("empty.png"), px, 0, 2, 2, error));
  EXPECT_FALSE(std::filesystem::exists(temp_path("empty.png")));
}

TEST(FramePng, FileNamesCountTicksInSixDigits) {
  EXPECT_EQ(frame_file_name("out", 42), "out/frame-000042.png");
  // Six digits are a minimum: a longer count keeps all its digits, and a trailing slash is not
  // doubled.
  EXPECT_EQ(frame_file_name("out/", 1234567), "out/frame-1234567.png");
}

}  // namespace
}  // namespace mokel::platform
