// The text rasteriser: font choice and placement, and the masks it renders, checked against
// reference masks kept as fixtures (tests/graphics/fixtures/text/NAME.txt) so that a change of
// font, FreeType or the rasteriser that moves a pixel shows up. MOKEL_UPDATE_FIXTURES=1
// rewrites the fixtures from what is rendered now (then look at them before committing).
#include "graphics/text_raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mokel::text {
namespace {

// These tests follow a TextRequest along the path it takes to pixels: layout_text turns it into a
// TextLayout for a given mask height, and a FontLibrary renders that layout with the split lines
// into a one-bit Mask. The layout tests compare numbers alone, while the mask tests compare the
// picture with a stored one or measure where its ink lies. The layout height and the mask height
// have to agree, because y counts upwards from the bottom of the mask and the layout's top is
// measured downwards. Successful renders share font_library(); the failure test builds its own
// FontLibrary so that its search directories stay out of the shared one.
constexpr double kPi = 3.14159265358979323846;

// Owns the bits that a BitMask merely points into. Row 0 is the bottom row, as in the request
// coordinates.
struct Mask {
  int32_t w, h;
  std::vector<uint8_t> bits;
  // Starts with no ink, so whatever count() or box() finds was drawn by the renderer. The cast
  // makes the stride times height product a size_t instead of a 32-bit one.
  Mask(int32_t w_, int32_t h_) : w(w_), h(h_), bits(size_t(draw::mask_stride(w_)) * h_, 0) {}
  // Borrows the vector's storage, so the view must not outlive the Mask. Building it on each call
  // keeps it right after a Mask is copied or moved.
  draw::BitMask view() { return {bits.data(), w, h, draw::mask_stride(w)}; }
  bool ink(int32_t x, int32_t y) { return view().bit(x, y); }
  int count() {
    int n = 0;
    for (int32_t y = 0; y < h; y++)
      for (int32_t x = 0; x < w; x++) n += ink(x, y);
    return n;
  }
  // The rows (y from the bottom) and columns that hold ink; false when there is none.
  bool box(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
    // Start values that the first inked pixel replaces on both sides. Without ink they stay as
    // they are, so a caller must not use the box when the result is false. Both ends are
    // inclusive: a single pixel at (5, 7) gives x1 = x2 = 5 and y1 = y2 = 7.
    x1 = y1 = INT32_MAX, x2 = y2 = -1;
    for (int32_t y = 0; y < h; y++)
      for (int32_t x = 0; x < w; x++)
        if (ink(x, y)) x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
    return x2 >= 0;
  }
  std::string art() {
    std::ostringstream s;
    s << w << " x " << h << "\n";
    // Goes from the top row down so that the text picture stands upright although row 0 is the
    // bottom one.
    for (int32_t y = h - 1; y >= 0; y--) {
      for (int32_t x = 0; x < w; x++) s << (ink(x, y) ? '#' : '.');
      s << "\n";
    }
    return s.str();
  }
};

// Works out the line count that split_lines expects, then widens each line to 16-bit characters.
std::vector<std::u16string> lines_of(std::string_view text) {
  std::vector<std::u16string> out;
  int32_t count = 0;
  // The extra i++ steps over the line feed of a pair just counted. Writing i + 1 < size instead of
  // i < size - 1 keeps empty text from wrapping round to a huge bound.
  for (size_t i = 0; i + 1 < text.size(); i++)
    if (text[i] == '\r' && text[i + 1] == '\n') count++, i++;
  // A tail without a closing CR LF is a line of its own: "a\r\nb" has one pair plus the tail, so
  // 2, while "a\r\n" stays at 1 and empty text at 0.
  if (!text.empty() && !(text.size() >= 2 && text.substr(text.size() - 2) == "\r\n")) count++;
  for (std::string_view l : split_lines(text, count)) {
    std::u16string u;
    // Reading the byte as unsigned keeps 0xE9 at U+00E9; through a signed char it would be
    // extended to 0xFFE9.
    for (unsigned char c : l) u += char16_t(c);
    out.push_back(u);
  }
  return out;
}

// Renders `text` for the request into a fresh w x h mask.
Mask render(const TextRequest& r, std::string_view text, int32_t w, int32_t h) {
  Mask m(w, h);
  FontLibrary& lib = font_library();
  // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
  // that returns a Mask. After a failed render the test therefore continues with whatever the mask
  // holds.
  EXPECT_TRUE(lib.render(layout_text(r, h), lines_of(text), m.view())) << lib.error();
  return m;
}

// The default height of -0.5 is the one that selects a stock font, as long as no style, angle or
// width asks for a named one; bold and fixed only choose among the stock fonts.
TextRequest request(int32_t x, int32_t y, double height = -0.5) {
  TextRequest r;
  r.x = x, r.y = y, r.height = height;
  return r;
}

// ---- Layout --------------------------------------------------------------------------------

TEST(TextLayout, StockFontsOfTheDefaultCase) {
  struct Case {
    bool bold, fixed;
    FontFamily family;
    bool face_bold;
    int32_t cell, lower;
  };
  const Case cases[] = {
      {false, false, FontFamily::Sans, false, 13, 3},  // the ANSI variable font
      {true, false, FontFamily::Sans, true, 16, 0},    // the system font
      {false, true, FontFamily::Mono, false, 10, 6},   // the ANSI fixed font
      {true, true, FontFamily::Mono, true, 15, 1},     // the system fixed font
  };
  for (const Case& c : cases) {
    TextRequest r = request(10, 20);
    r.bold = c.bold, r.fixed = c.fixed;
    const TextLayout t = layout_text(r, 100);
    EXPECT_TRUE(t.stock);
    EXPECT_EQ(t.family, c.family);
    EXPECT_EQ(t.bold, c.face_bold);
    EXPECT_EQ(t.cell_height, c.cell);
    EXPECT_EQ(t.line_step, c.cell);
    EXPECT_EQ(t.char_width, 0);
    EXPECT_EQ(t.left, 10);
    // In each case the cell height plus `lower` is 16, so the bottom of the cell rests on y
    // whichever font is chosen. For the variable font top is 100 - 20 - 16 + 3 = 67, and 67 + 13 =
    // 80, which is 20 up from the bottom.
    EXPECT_EQ(t.top, 100 - 20 - 16 + c.lower);
  }
}

TEST(TextLayout, NamedFontsAndTheirWidths) {
  struct Case {
    const char* what;
    double height, width_factor, angle;
    bool bold, italic, serif, fixed, underline;
    bool stock;
    FontFamily family;
    int32_t cell, char_width, escapement;
  };
  // The cell is 32 pixels per unit of height with the sign dropped, so -0.5 gives 16. The
  // escapement is in tenths of a degree: 0.1 radians is 5.73 degrees, hence 57, and a full turn
  // comes back to 0, which is why it still counts as unturned. `what` only labels failures.
  const Case cases[] = {
      {"one field", 1, 1, 0, false, false, false, false, false, false, FontFamily::Sans, 32, 13, 0},
      {"negative height", -1, 1, 0, false, false, false, false, false, false, FontFamily::Sans, 32, 13, 0},
      {"bold sans", 1, 1, 0, true, false, false, false, false, false, FontFamily::Sans, 32, 13, 0},
      {"serif", 1, 2, 0, false, false, true, false, false, false, FontFamily::Serif, 32, 24, 0},
      {"serif bold", 1, 2, 0, true, false, true, false, false, false, FontFamily::Serif, 32, 25, 0},
      {"fixed", 1, 1, 0, false, false, false, true, false, false, FontFamily::Mono, 32, 18, 0},
      {"fixed italic", 1, 1, 0, false, true, false, true, false, false, FontFamily::Mono, 32, 17, 0},
      {"fixed bold", 1, 1, 0, true, false, false, true, false, false, FontFamily::Mono, 32, 17, 0},
      {"width factor by its size", 1, -2, 0, false, false, false, false, false, false, FontFamily::Sans, 32, 26, 0},
      {"a quarter turn", 1, 1, kPi / 2, false, false, false, false, false, false, FontFamily::Sans, 32, 13, 900},
      {"default height, italic", -0.5, 1, 0, false, true, false, false, false, false, FontFamily::Sans, 16, 6, 0},
      {"default height, underline", -0.5, 1, 0, false, false, false, false, true, false, FontFamily::Sans, 16, 6, 0},
      {"default height, serif", -0.5, 1, 0, false, false, true, false, false, false, FontFamily::Serif, 16, 6, 0},
      {"default height, turned", -0.5, 1, 0.1, false, false, false, false, false, false, FontFamily::Sans, 16, 6, 57},
      {"default height, wider", -0.5, 1.5, 0, false, false, false, false, false, false, FontFamily::Sans, 16, 10, 0},
      {"a full turn keeps the stock font", -0.5, 1, 2 * kPi, false, false, false, false, false, true, FontFamily::Sans, 13, 0, 0},
      {"height 0", 0, 1, 0, false, false, false, false, false, false, FontFamily::Sans, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TextRequest r = request(0, 0, c.height);
    r.width_factor = c.width_factor, r.angle = c.angle;
    r.bold = c.bold, r.italic = c.italic, r.serif = c.serif, r.fixed = c.fixed, r.underline = c.underline;
    const TextLayout t = layout_text(r, 64);
    EXPECT_EQ(t.stock, c.stock) << c.what;
    EXPECT_EQ(t.family, c.family) << c.what;
    EXPECT_EQ(t.cell_height, c.cell) << c.what;
    EXPECT_EQ(t.char_width, c.char_width) << c.what;
    EXPECT_EQ(t.escapement, c.escapement) << c.what;
  }
}

TEST(TextLayout, PlacementFollowsTheAngle) {
  TextRequest r = request(100, 40, 1);  // L = 32
  r.angle = kPi / 2;
  TextLayout t = layout_text(r, 480);
  // (x, y) is the bottom left corner of the cell, while left and top give its upper left corner.
  // After a quarter turn the cell's top points left, so that corner moves 32 pixels left to 68 and
  // stays level with y.
  EXPECT_EQ(t.left, 100 - 32);
  EXPECT_EQ(t.top, 480 - 40 - 0);
  r.angle = kPi / 6;  // L sin g = 16, L cos g = 27.7
  t = layout_text(r, 480);
  // The sine of the double nearest to pi / 6 falls just short of one half, so truncation gives 15
  // where rounding would give 16.
  EXPECT_EQ(t.left, 100 - 15) << "trunc(32 sin 30°) = trunc(15.99...)";
  EXPECT_EQ(t.top, 480 - 40 - 27);
  // The remainder keeps its sign, so a clockwise quarter turn stays -900 and is not turned into
  // 2700. Three half turns are 5400 tenths, which leaves 1800. NaN counts as INT32_MIN, whose
  // remainder is -848.
  EXPECT_EQ(escapement_of(-kPi / 2), -900);
  EXPECT_EQ(escapement_of(3 * kPi), 1800);
  EXPECT_EQ(escapement_of(std::nan("")), INT32_MIN % 3600);
  // Enormous heights and widths are limited; nothing overflows.
  r.height = 1e300, r.width_factor = 1e300, r.angle = 1e300;
  t = layout_text(r, 480);
  EXPECT_EQ(t.cell_height, kMaxCellHeight);
  EXPECT_EQ(t.char_width, kMaxCharWidth);
}

TEST(TextLayout, LinesSplitAtCrLf) {
  struct Case {
    std::string text;
    int32_t count;
    std::vector<std::string> lines;
  };
  // A closing CR LF adds no empty line after it, and a lone CR or LF is ordinary text. The last
  // case passes its length explicitly because a string built from the bare literal would end at
  // the zero byte.
  const Case cases[] = {
      {"", 0, {}},
      {"a", 1, {"a"}},
      {"a\r\n", 1, {"a"}},
      {"a\r\nb", 2, {"a", "b"}},
      {"\r\n\r\n", 2, {"", ""}},
      {"a\rb\nc", 1, {"a\rb\nc"}},
      {std::string("a\0b", 3), 1, {std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) {
    const auto got = split_lines(c.text, c.count);
    // Has to stop the test on a mismatch, as the loop below indexes c.lines by the size of `got`.
    ASSERT_EQ(got.size(), c.lines.size()) << c.text;
    for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], c.lines[i]) << c.text;
  }
}

// ---- Masks against the fixtures ------------------------------------------------------------

std::string fixture_path(const std::string& name) {
  return std::string(MOKEL_SOURCE_DIR) + "/tests/graphics/fixtures/text/" + name + ".txt";
}

// Returns void because ASSERT_TRUE needs that. A missing fixture ends only this function, and the
// calling test goes on with its own checks.
void expect_fixture(const std::string& name, Mask& m) {
  const std::string art = m.art(), path = fixture_path(name);
  // Any value switches to writing, even 0, since only the presence of the variable is tested.
  // Nothing is compared in that mode.
  if (std::getenv("MOKEL_UPDATE_FIXTURES")) {
    std::ofstream(path) << art;
    return;
  }
  std::ifstream in(path);
  ASSERT_TRUE(in.good()) << "missing fixture " << path << " (MOKEL_UPDATE_FIXTURES=1 writes it)";
  std::stringstream want;
  want << in.rdbuf();
  // The comparison is exact, including the size line and the final newline, so a fixture edited by
  // hand must keep both.
  EXPECT_EQ(art, want.str()) << "the mask of " << name << " moved; rendered now:\n" << art;
}

// `name` is both the fixture's file name and the failure label, so it must differ from those of
// the other fixtures. The flags are filled by position; reordering them changes the meaning of the
// rows below.
struct MaskCase {
  const char* name;
  const char* text;
  double height;
  bool bold, italic, underline, strike_out, serif, fixed;
};

TEST(TextMask, ALetterInEachStyle) {
  const MaskCase cases[] = {
      {"stock_variable", "Ab", -0.5, false, false, false, false, false, false},
      {"stock_fixed", "Ab", -0.5, false, false, false, false, false, true},
      {"stock_system", "Ab", -0.5, true, false, false, false, false, false},
      {"sans_regular", "A", 0.75, false, false, false, false, false, false},
      {"sans_bold", "A", 0.75, true, false, false, false, false, false},
      {"sans_italic", "A", 0.75, false, true, false, false, false, false},
      {"sans_underline", "A", 0.75, false, false, true, false, false, false},
      {"sans_strike_out", "A", 0.75, false, false, false, true, false, false},
      {"serif_regular", "A", 0.75, false, false, false, false, true, false},
      {"mono_regular", "A", 0.75, false, false, false, false, false, true},
  };
  for (const MaskCase& c : cases) {
    TextRequest r = request(2, 3, c.height);
    r.bold = c.bold, r.italic = c.italic, r.underline = c.underline;
    r.strike_out = c.strike_out, r.serif = c.serif, r.fixed = c.fixed;
    Mask m = render(r, c.text, 32, 32);
    expect_fixture(c.name, m);
    // Whatever the font, the ink lies in the cell above (x, y) and starts near x.
    int32_t x1, y1, x2, y2;
    // Stops here when nothing was drawn, because the bounds would hold only their start values.
    ASSERT_TRUE(m.box(x1, y1, x2, y2)) << c.name;
    const int32_t cell = layout_text(r, 32).cell_height;
    EXPECT_GE(y1, 3) << c.name;
    // y2 is the last inked row, hence the strict comparison: at height 0.75 the cell is 24 pixels
    // and the ink may reach row 26.
    EXPECT_LT(y2, 3 + cell) << c.name;
    EXPECT_LE(x1, 4) << c.name;
  }
}

TEST(TextMask, StylesAddWhatTheySay) {
  Mask regular = render(request(2, 3, 0.75), "A", 32, 32);
  TextRequest r = request(2, 3, 0.75);
  r.bold = true;
  Mask bold = render(r, "A", 32, 32);
  EXPECT_GT(bold.count(), regular.count() + 10);
  // Underline: a full run of ink below the baseline; strike-out: one across the letter.
  r = request(2, 3, 0.75);
  r.underline = true;
  Mask under = render(r, "A", 32, 32);
  r.underline = false, r.strike_out = true;
  Mask strike = render(r, "A", 32, 32);
  int32_t x1, y1, x2, y2;
  // The plain letter's box serves as the yardstick for both decorated masks, which are rendered at
  // the same place and size.
  regular.box(x1, y1, x2, y2);
  // Leaves out the two outermost columns of the letter, so a line that falls a pixel short at
  // either end still counts as full.
  const auto full_row = [&](Mask& m, int32_t y) {
    for (int32_t x = x1 + 1; x < x2; x++)
      if (!m.ink(x, y)) return false;
    return true;
  };
  bool under_run = false, strike_run = false;
  // The plain letter has no ink in these rows, so a full run here can only come from the
  // underline.
  for (int32_t y = 0; y < y1; y++) under_run = under_run || full_row(under, y);
  // The crossbar of the A may itself fill a row, so rows already full in the plain letter do not
  // count. Three rows at the top and bottom are left out to keep the search within the letter's
  // middle.
  for (int32_t y = y1 + 3; y < y2 - 3; y++) strike_run = strike_run || (full_row(strike, y) && !full_row(regular, y));
  EXPECT_TRUE(under_run) << under.art();
  EXPECT_TRUE(strike_run) << strike.art();
}

TEST(TextMask, ARotatedLine) {
  TextRequest r = request(20, 4, 0.5);  // L = 16, turned a quarter: the text runs upwards
  r.angle = kPi / 2;
  Mask m = render(r, "Hi", 24, 40);
  expect_fixture("rotated_quarter", m);
  int32_t x1, y1, x2, y2;
  ASSERT_TRUE(m.box(x1, y1, x2, y2));
  // With the cell's top pointing left, its 16 pixels of height lie to the left of x = 20, and the
  // text advances upwards from y = 4.
  EXPECT_GE(x1, 20 - 16);
  EXPECT_LE(x2, 20);
  EXPECT_GE(y1, 4);
  EXPECT_GT(y2 - y1, x2 - x1) << "taller than wide";
}

TEST(TextMask, TwoLinesOneLineHeightApart) {
  Mask both = render(request(2, 20), "Ab\r\nAb", 24, 40);
  expect_fixture("two_lines", both);
  Mask first = render(request(2, 20), "Ab", 24, 40);
  // Drawing the second line alone at y = 7 gives the other half of the expected picture; the
  // combined mask must equal the two joined pixel by pixel, so neither line may disturb the other.
  Mask second = render(request(2, 20 - 13), "Ab", 24, 40);
  // The second line is the first moved down by the stock font's 13-pixel line height.
  for (int32_t y = 0; y < 40; y++)
    for (int32_t x = 0; x < 24; x++) EXPECT_EQ(both.ink(x, y), first.ink(x, y) || second.ink(x, y)) << x << "," << y;
  int32_t x1, y1, x2, y2;
  first.box(x1, y1, x2, y2);
  EXPECT_GE(y1, 20);
  EXPECT_LT(y2, 20 + 13);
}

// ---- Failures and odd input ----------------------------------------------------------------

TEST(TextMask, AMissingFontIsAMessageNotACrash) {
  // A separate library, since changing the search directories of the shared one would affect every
  // later test in the process.
  FontLibrary lib;
  lib.set_search_dirs({"/nonexistent/fonts"});
  Mask m(32, 32);
  EXPECT_FALSE(lib.render(layout_text(request(0, 0), 32), lines_of("A"), m.view()));
  EXPECT_NE(lib.error().find("LiberationSans-Regular.ttf"), std::string::npos) << lib.error();
  EXPECT_NE(lib.error().find("/nonexistent/fonts"), std::string::npos) << lib.error();
  // A failed render must leave the mask untouched.
  EXPECT_EQ(m.count(), 0);
  // A file that is there but no font.
  lib.set_search_dirs({std::string(MOKEL_SOURCE_DIR) + "/tests/graphics/fixtures/not-a-font"});
  // Uses the same library again, so new search directories have to take effect after an earlier
  // failure.
  EXPECT_FALSE(lib.render(layout_text(request(0, 0), 32), lines_of("A"), m.view()));
  EXPECT_NE(lib.error().find("could not be read"), std::string::npos) << lib.error();
}

TEST(TextMask, AnyCharacterAndAnyPlacementIsSafe) {
  std::u16string every;
  for (int c = 0; c < 256; c++) every += char16_t(c);
  // Adds a code that is no character and half of a surrogate pair, neither of which is valid text
  // on its own.
  every += u"\xFFFF\xD800";
  Mask m(64, 64);
  for (bool fixed : {false, true}) {
    TextRequest r = request(0, 40, 0.5);
    r.fixed = fixed;
    // Passes the string as a span of one line without copying it. Both fonts draw into the same
    // mask, so the ink check after the loop shows that at least one of them drew.
    EXPECT_TRUE(font_library().render(layout_text(r, 64), {&every, 1}, m.view()));
  }
  EXPECT_GT(m.count(), 0);
  // Far away, huge, squeezed, turned by odd angles: nothing to draw, no time spent, no crash.
  const TextRequest odd[] = {
      {INT32_MIN, INT32_MIN, 0.3, 1e9, 1, false, false, true, true, false, false},
      {INT32_MAX, 0, 1, 0.5, 1e12, true, true, true, true, true, false},
      {0, 0, std::nan(""), std::nan(""), std::nan(""), false, false, false, false, false, false},
      {10, 10, -7, 0.2, 0, false, false, false, false, false, true},
  };
  for (const TextRequest& r : odd) {
    Mask o(64, 64);
    // Having nothing to draw counts as success; false is expected only when a font cannot be used.
    EXPECT_TRUE(font_library().render(layout_text(r, 64), {&every, 1}, o.view()));
  }
  // Many lines, most of them below the mask.
  std::vector<std::u16string> many(20000, u"xy");
  Mask o(64, 64);
  // At 13 pixels a line the sixth line starts at y = 60 - 65 = -5 and still reaches into the mask,
  // while the seventh and all later ones lie wholly below it.
  EXPECT_TRUE(font_library().render(layout_text(request(0, 60), 64), many, o.view()));
}

}  // namespace
}  // namespace mokel::text
