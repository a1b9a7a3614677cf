/*
 * Builds program images in memory, loads them through load_program, and checks both the value
 * buffers the loader fills and the errors it reports. Most tests describe a ProgramImage, turn it
 * into bytes with write_image, load those bytes through the fixture, and then look at global
 * state: the buffers, list_table() and loaded_program(). Errors reach the tests through
 * record_box, which is installed as the error box and keeps a short text per report. Loaded values
 * may point into the fixture's byte vector, so the loaded state must be reset before those bytes
 * are replaced or freed. A few tests call build_item_table, list_size_of or list_index_of
 * directly, and the last ones load images that are damaged, cut short or read from fixture files.
 */
#include "loader/loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "base/runtime_error.h"
#include "image/byte_cursor.h"
#include "image/image_reader.h"
#include "image/pixel_codec.h"
#include "image/program_image.h"
#include "text/text.h"
#include "values/value_store.h"

namespace mokel {
namespace {

// ---- building item trees ------------------------------------------------------------------

// One item of a tree written as its depth and fields; tree() derives the flags from the depths.
struct Node {
  // Nodes are listed parent first, with its children directly after it one level deeper; top-level
  // items have depth 0.
  int depth;
  int32_t func_code;
  int32_t data_index = -1;
  int32_t name_index = -1;
  int32_t extra_flags = 0;  // e.g. 0x10 to disable
};

// Depths 0, 1, 1, 0 show the derivation: item 0 gets both flags, item 1 gets only kItemHasNext,
// and items 2 and 3 get neither. Extra flags are kept and the derived ones are added to them.
std::vector<ItemRecord> tree(const std::vector<Node>& nodes) {
  std::vector<ItemRecord> out;
  for (size_t i = 0; i < nodes.size(); i++) {
    ItemRecord r;
    r.func_code = nodes[i].func_code;
    r.data_index = nodes[i].data_index;
    // An item without a value keeps the default data_block of ItemRecord; with a value, the block
    // follows from the function code.
    if (nodes[i].data_index >= 0) r.data_block = value_section_of(nodes[i].func_code);
    r.name_index = nodes[i].name_index;
    r.flags = nodes[i].extra_flags;
    // A first child can stand only directly after its parent, so looking at one following node is
    // enough.
    if (i + 1 < nodes.size() && nodes[i + 1].depth > nodes[i].depth) r.flags |= kItemHasChildren;
    // The scan passes over deeper nodes, which are descendants, and ends at the first shallower
    // one. A node of equal depth beyond that point has another parent and is no sibling.
    for (size_t j = i + 1; j < nodes.size() && nodes[j].depth >= nodes[i].depth; j++) {
      if (nodes[j].depth == nodes[i].depth) {
        r.flags |= kItemHasNext;
        break;
      }
    }
    out.push_back(r);
  }
  return out;
}

// Digit items of a numeric constant written as text: "-12.5E3".
std::vector<Node> digits(int depth, const std::string& s) {
  // One node per character, so "12" becomes kFuncNumDigit0 + 1 and kFuncNumDigit0 + 2. Characters
  // other than '-', '.', 'E' and the digits are not checked for and must not be passed. An empty
  // string gives no nodes, which stands for a constant without digit items.
  std::vector<Node> out;
  for (char c : s) {
    int32_t code = c == '-' ? kFuncNumMinus : c == '.' ? kFuncNumPoint
                 : c == 'E' ? kFuncNumExponent : kFuncNumDigit0 + (c - '0');
    out.push_back({depth, code});
  }
  return out;
}

// The left side is taken by value so that several pieces can be chained in one expression. Callers
// must spell out std::vector<Node> before a braced list, because a bare braced list cannot be an
// operand of +.
std::vector<Node> operator+(std::vector<Node> a, const std::vector<Node>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<uint8_t> packed(const std::vector<uint8_t>& pixels, int64_t width) {
  return pack_pixels(pixels, width);
}

// ---- collecting reports ------------------------------------------------------------------

std::vector<std::string>& reports() {
  // record_box is a free function without access to the fixture, so the collected texts live in a
  // static that SetUp and load_bytes clear.
  static std::vector<std::string> r;
  return r;
}

// The box shows "soubor = X<module>" and "řádek = <line>" (code page 1250).
void record_box(std::string_view, std::string_view text, BoxIcon) {
  // The literal is split after \xE1 because a hex escape takes in as many hex digits as follow,
  // and the "de" of "dek" would become part of it.
  static const std::regex pattern("soubor = X(\\S+)\\s+\xF8\xE1" "dek = (-?[0-9]+)");
  std::cmatch m;
  // The view need not end in a zero, which c_str() needs, and the matches in m point into this
  // string, so it has to outlive their use.
  const std::string s(text);
  if (std::regex_search(s.c_str(), m, pattern)) reports().push_back(m[1].str() + " " + m[2].str());
}

// An image with one icon, one map and two sprites, so loading reports nothing by itself.
ProgramImage quiet_image() {
  ProgramImage im;
  im.icons.push_back({packed(std::vector<uint8_t>(kIconPixels, 5), 32)});
  im.maps.push_back(MapRecord{1, 1, {MapCell{0, 0}}});
  SpriteRecord sprite;
  sprite.pictures = {packed(std::vector<uint8_t>(32 * 32, 7), 32)};
  // Two is the number of sprites the loader fills up to, so with this image the sprite buffer
  // holds just what the image gave.
  im.sprites = {sprite, sprite};
  return im;
}


// Gives the tests empty buffers and an empty report list at the start, and owns the bytes the
// loaded values refer to.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_loaded_state();
    internal_error_log().reset();
    reports().clear();
    set_error_box(record_box);
  }
  void TearDown() override {
    reset_loaded_state();  // before the image bytes go: image values point into them
    set_error_box(nullptr);
    internal_error_log().reset();
  }

  void load(const ProgramImage& image) { load_bytes(write_image(image)); }
  // Loads exactly these bytes (a copy of exactly their size, so reading past them is caught
  // by the address sanitizer).
  void load_bytes(const std::vector<uint8_t>& bytes) {
    // The reset comes before bytes_ is overwritten, because values of an earlier load in the same
    // test may still point into the old bytes.
    reset_loaded_state();
    reports().clear();
    bytes_ = bytes;
    bytes_.shrink_to_fit();
    load_program(bytes_.data(), static_cast<int32_t>(bytes_.size()));
  }

  // Sorted "Module line" texts of what was reported since the last load.
  static std::vector<std::string> reported() {
    // Sorting makes the comparison independent of the order in which the loader finds the errors.
    // Duplicates are kept, so an error reported twice does not pass as one.
    std::vector<std::string> r = reports();
    std::sort(r.begin(), r.end());
    return r;
  }
  // Sorts as text, not by number, to match reported(): "Load 10" comes before "Load 9".
  static std::vector<std::string> load_reports(std::vector<int> lines) {
    std::vector<std::string> r;
    for (int l : lines) r.push_back("Load " + std::to_string(l));
    std::sort(r.begin(), r.end());
    return r;
  }

  // Must stay unchanged as long as anything loaded from it is in use, since a reallocation would
  // leave image pointers dangling.
  std::vector<uint8_t> bytes_;
};

// ---- defaults and values ------------------------------------------------------------------

TEST_F(LoaderTest, MissingMediaGetDefaults) {
  // The first three counts go into the image; the next three are what the buffers must hold
  // afterwards.
  struct Case {
    const char* name;
    int icons, maps, sprites;
    int32_t icon_count, map_count, sprite_count;
    std::vector<int> reports;
  };
  // A missing kind of media gives a default and a report, but a single sprite is quietly filled up
  // to two. With three sprites nothing is added.
  const Case cases[] = {
      {"nothing", 0, 0, 0, 1, 1, 2, {kLoadNoIcons, kLoadNoMaps, kLoadNoSprites}},
      {"one sprite", 1, 1, 1, 1, 1, 2, {}},
      {"three sprites", 2, 2, 3, 2, 2, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramImage im;
    for (int i = 0; i < c.icons; i++) im.icons.push_back({packed(std::vector<uint8_t>(1024, 1), 32)});
    for (int i = 0; i < c.maps; i++) im.maps.push_back(MapRecord{2, 2, std::vector<MapCell>(4)});
    for (int i = 0; i < c.sprites; i++) im.sprites.push_back(SpriteRecord{1, 1, 1, 32, 32, 55, 1000, 8.0, {packed(std::vector<uint8_t>(1024, 3), 32)}});
    load(im);
    EXPECT_EQ(icon_buf().count(), c.icon_count);
    EXPECT_EQ(map_buf().count(), c.map_count);
    EXPECT_EQ(sprite_buf().count(), c.sprite_count);
    EXPECT_EQ(reported(), load_reports(c.reports));
    // Pictures, sounds and music have no defaults, so their buffers stay empty.
    EXPECT_EQ(picture_buf().count() + sound_buf().count() + music_buf().count(), 0);
  }
}

TEST_F(LoaderTest, DefaultMapIsFifteenByTenOfIconZero) {
  load(ProgramImage{});
  const Map& map = map_buf().get(0);
  EXPECT_EQ(map.width(), 15);
  EXPECT_EQ(map.height(), 10);
  const Icon& icon0 = icon_buf().get(0);
  EXPECT_FALSE(icon0.is_empty());  // a new icon of its own, not the shared empty one
  EXPECT_TRUE(map.cell(0, 0).icon.same_record(icon0));
  // Opposite corners are compared by record identity, so a map filled with equal copies of the
  // icon would fail here.
  EXPECT_TRUE(map.cell(14, 9).icon.same_record(icon0));
  // The default sprites show the empty definition.
  EXPECT_TRUE(sprite_buf().get(0).def.is_empty());
  EXPECT_TRUE(sprite_buf().get(1).def.is_empty());
}

TEST_F(LoaderTest, ValuesArriveInImageOrder) {
  ProgramImage im = quiet_image();
  im.reals = {1.5, -2.0, 1e300};
  im.texts = {u"", u"ahoj", u"\u017Dlu\u0165\u4E00"};  // Ž, ť; a CJK unit has no mapping
  // The third byte is neither 0 nor 1 and must load as 1, which shows that the stored byte is not
  // passed on unchanged.
  im.bools = {0, 1, 0x80};
  load(im);
  ASSERT_EQ(real_buf().count(), 3);
  EXPECT_EQ(real_buf().get(2), 1e300);
  ASSERT_EQ(text_buf().count(), 3);
  // An empty text still takes its slot; otherwise the indices of the texts after it would shift.
  EXPECT_EQ(text_buf().get(0).length(), 0);
  EXPECT_EQ(text_buf().get(1), "ahoj");
  // The UTF-16 text becomes code page 1250: 0x8E is the first letter, 0x9D the fourth, and the
  // unit without a mapping turns into a question mark.
  EXPECT_EQ(text_buf().get(2), "\x8Elu\x9D?");
  ASSERT_EQ(logic_buf().count(), 3);
  EXPECT_EQ(logic_buf().get(0), 0);
  EXPECT_EQ(logic_buf().get(1), 1);
  EXPECT_EQ(logic_buf().get(2), 1);
  EXPECT_EQ(reported(), load_reports({}));
}

TEST_F(LoaderTest, MediaPointIntoTheImage) {
  ProgramImage im;
  std::vector<uint8_t> icon_pixels(kIconPixels);
  // 7 does not divide the row width of 32, so neighbouring rows differ and a shifted or repeated
  // row would be noticed.
  for (int i = 0; i < kIconPixels; i++) icon_pixels[i] = uint8_t(i % 7);
  im.icons = {{packed(icon_pixels, 32)}, {packed(std::vector<uint8_t>(1024, 9), 32)}};
  // Cells: icon 1, icon -1 (none), icon 5 (beyond the icons), icon 0.
  im.maps = {MapRecord{2, 2, {{1, 0x11}, {-1, 0x22}, {5, 0x33}, {0, 0xFFFFFFFF}}}};
  std::vector<uint8_t> picture_pixels(3 * 2);
  for (int i = 0; i < 6; i++) picture_pixels[i] = uint8_t(10 + i);
  im.pictures = {PictureRecord{3, 2, packed(picture_pixels, 3)}};
  SpriteRecord sprite{2, 3, 5, 4, 1, 100, -5, 2.5, {}};  // rest_phases above phases
  // The six pictures are 2 phases times 3 directions. Picture p is filled with p + 1, so a pixel
  // tells which picture it came from.
  for (int p = 0; p < 6; p++) sprite.pictures.push_back(packed(std::vector<uint8_t>(4, uint8_t(p + 1)), 4));
  im.sprites = {sprite};
  im.sounds = {SoundRecord{11025, 1, 2, 16, {1, 2, 3, 4}}};
  im.music = {MusicRecord{{'M', 'T', 'h', 'd'}}};
  load(im);
  // Neither the cell naming icon 5 nor the rest phase count of 5 counts as an error: the cell
  // becomes empty and the count is lowered to the 2 phases there are.
  EXPECT_EQ(reported(), load_reports({}));

  Icon icon = icon_buf().get(0);
  // The state has to be read before pixels() is called, because pixels() unpacks the stream.
  EXPECT_EQ(icon.state(), PixelState::Packed);
  EXPECT_EQ(std::memcmp(icon.pixels(), icon_pixels.data(), kIconPixels), 0);

  const Map& map = map_buf().get(0);
  EXPECT_TRUE(map.cell(0, 0).icon.same_record(icon_buf().get(1)));
  EXPECT_TRUE(map.cell(1, 0).icon.is_empty());
  EXPECT_TRUE(map.cell(0, 1).icon.is_empty());
  EXPECT_TRUE(map.cell(1, 1).icon.same_record(icon_buf().get(0)));
  EXPECT_EQ(map.cell(0, 0).cell_param, 0x11u);
  EXPECT_EQ(map.cell(1, 1).cell_param, 0xFFFFFFFFu);

  Picture picture = picture_buf().get(0);
  EXPECT_EQ(picture.state(), PixelState::Packed);
  EXPECT_EQ(picture.width(), 3);
  EXPECT_EQ(picture.height(), 2);
  // Rows follow one another, so pixel (2, 1) is number 1 * 3 + 2 = 5 and holds 10 + 5 = 15.
  EXPECT_EQ(picture.pixel(2, 1), 15);

  // The image holds one sprite; the second entry is the loader's filling.
  ASSERT_EQ(sprite_buf().count(), 2);
  const SpriteDef& def = sprite_buf().get(0).def;
  EXPECT_EQ(def.phases(), 2);
  EXPECT_EQ(def.directions(), 3);
  EXPECT_EQ(def.rest_phases(), 2);
  EXPECT_EQ(def.delay(), 100);
  EXPECT_EQ(def.level(), -5);
  EXPECT_EQ(def.steps(), 2.5);
  EXPECT_EQ(def.picture_at(5).state(), PixelState::Packed);
  EXPECT_EQ(def.picture_at(5).width(), 4);
  // The phases of one direction lie together: 2 * 2 + 1 = 5, and that picture is filled with 6.
  EXPECT_EQ(def.picture(1, 2).pixel(0, 0), 6);  // phase 1 of direction 2 is picture 5

  const Sound& sound = sound_buf().get(0);
  EXPECT_EQ(sound.size(), 4);
  EXPECT_EQ(sound.rate(), 11025);
  EXPECT_EQ(sound.channels(), 2);
  EXPECT_EQ(sound.bits(), 16);
  EXPECT_EQ(sound.record()->ref_count, kImageRefBias + 1);
  // The sample pointer must fall inside bytes_, which proves that the sound was not copied out of
  // the image.
  ASSERT_GE(sound.data(), bytes_.data());
  EXPECT_LT(sound.data(), bytes_.data() + bytes_.size());
  EXPECT_EQ(music_buf().get(0).size(), 4);
  EXPECT_EQ(std::memcmp(music_buf().get(0).data(), "MThd", 4), 0);
}

// ---- item tables -------------------------------------------------------------------------

TEST_F(LoaderTest, ItemTableParentsAndSubtreeSizes) {
  // function { a { x y } b } function { }
  ItemBlock block;
  block.records = tree({{0, 47}, {1, 10}, {2, 11}, {2, 12}, {1, 13}, {0, 47}, {1, 14}});
  block.records[5].flags |= kItemHasNext;  // the last top-level item may claim a next sibling
  build_item_table(block, kSecProgram);
  const int32_t parents[] = {-1, 0, 1, 1, 0, -1, 5};
  // A size counts the item itself, so adding it to an index leads past the subtree: item 1 with
  // size 3 leads to item 4, its next sibling.
  const int32_t sizes[] = {5, 3, 1, 1, 1, 2, 1};
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(block.infos[i].parent, parents[i]) << i;
    EXPECT_EQ(block.infos[i].subtree_size, sizes[i]) << i;
  }
  EXPECT_EQ(reported(), load_reports({}));
}

TEST_F(LoaderTest, UnbalancedTreeIsReportedAndUsedAsBuilt) {
  ItemBlock block;
  block.records = tree({{0, 47}, {1, 10}});
  block.records[1].flags |= kItemHasChildren;  // the last item claims a child that is not there
  build_item_table(block, kSecLocal);
  // The report number is a base plus the section number, so the same fault in another section
  // gives a different line.
  EXPECT_EQ(reported(), load_reports({kLoadTreeBalance + kSecLocal}));
  EXPECT_EQ(block.infos[1].parent, 0);
  // Item 0 counts only itself although item 1 names it as parent. After this report, parents and
  // sizes may disagree.
  EXPECT_EQ(block.infos[0].subtree_size, 1);
}

// A GLOBAL block holding one list whose list_size item has the given digit items.
ProgramImage image_with_list_size(const std::string& size_digits, int32_t name_index = -1) {
  ProgramImage im = quiet_image();
  // The digits sit at depth 2 and so become children of the list_size item. An empty size_digits
  // leaves that item childless, and then its name, if it has one, supplies the size.
  im.global = tree(std::vector<Node>{{0, kFuncList}, {1, kFuncListSize, -1, name_index}} +
                   digits(2, size_digits));
  return im;
}

TEST_F(LoaderTest, ListSizeConstants) {
  // Sizes are rounded and then held between 1 and 1048576. The name "3,5" uses a decimal comma, so
  // it is 3.5 and rounds to 4.
  struct Case { const char* digits; const char16_t* name; int32_t size; };
  const Case cases[] = {
      {"3", nullptr, 3},
      {"0.4", nullptr, 1},          // below 1
      {"2.5", nullptr, 3},          // rounded half up
      {"5000000", nullptr, 1048576},
      {"1E10", nullptr, 1048576},
      {"-", nullptr, 1},            // a lone minus is -1
      {"", u"3,5", 4},              // no digit items: the item's name
      {"", nullptr, 1},             // neither digits nor a name
      {"7", u"99", 7},              // digits win over the name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("digits '") + c.digits + "'");
    ProgramImage im = image_with_list_size(c.digits, c.name ? 0 : -1);
    // This is the image's one text, so name index 0 refers to it.
    if (c.name) im.texts = {c.name};
    load(im);
    ASSERT_EQ(list_table().count(), 1);
    EXPECT_EQ(list_table().get(0).size, c.size);
    EXPECT_EQ(loaded_program().global.infos[0].list_index, 0);
  }
}

TEST_F(LoaderTest, ListSizeLimits) {
  struct Case { double value; int32_t size; };
  // NaN compares false with both limits and cannot be converted to an integer, so it needs its own
  // way to 1. 1048575.5 reaches the upper limit by rounding, while 1048574.49 rounds down and
  // stays below it.
  const Case cases[] = {{NAN, 1}, {-INFINITY, 1}, {INFINITY, 1048576}, {0.999, 1},
                        {1048576.4, 1048576}, {1048575.5, 1048576}, {1048574.49, 1048574}};
  for (const Case& c : cases) EXPECT_EQ(list_size_of(c.value), c.size) << c.value;
}

TEST_F(LoaderTest, DisabledDigitItemsAreSkipped) {
  ProgramImage im = quiet_image();
  im.global = tree({{0, kFuncList},
                    {1, kFuncListSize},
                    {2, kFuncNumDigit0 + 1},
                    {2, kFuncNumDigit0 + 2, -1, -1, 0x80},
                    {2, kFuncNumDigit0 + 3}});
  load(im);
  // The digit 2 drops out without leaving a gap, so 1 and 3 read as 13 and not as 123 or 103.
  EXPECT_EQ(list_table().get(0).size, 13);
}

TEST_F(LoaderTest, GlobalListColumnsSpreadOverConsecutiveSlots) {
  ProgramImage im = quiet_image();
  im.reals = {7.0, 5.0, -1.0, 2.5};
  im.texts = {u"t"};
  // The size item stands after the columns on purpose: the loader must know the size of 4 before
  // it can spread the columns that come earlier. The last number lies outside the list and shows
  // where the subtree ends.
  im.global = tree(std::vector<Node>{{0, kFuncNumber, 0},
                                     {0, kFuncList},
                                     {1, kFuncNumber, 1},
                                     {1, kFuncText, 0},
                                     {1, kFuncListIndex, 2},
                                     {1, kFuncListStep, 3},
                                     {1, kFuncListSize}} +
                   digits(2, "4") + std::vector<Node>{{0, kFuncNumber, 0}});
  load(im);
  const ItemBlock& g = loaded_program().global;
  EXPECT_EQ(g.infos[0].value_index, 0);
  EXPECT_EQ(g.infos[0].list_index, -1);
  // The number column: four new slots, each a copy of 5.0, after the REAL values.
  EXPECT_EQ(g.infos[2].value_index, 4);
  ASSERT_EQ(real_buf().count(), 8);
  for (int i = 4; i < 8; i++) EXPECT_EQ(real_buf().get(i), 5.0);
  // The text column: four copies sharing the loaded text.
  EXPECT_EQ(g.infos[3].value_index, 1);
  ASSERT_EQ(text_buf().count(), 5);
  EXPECT_TRUE(text_buf().get(4).shares_block_with(text_buf().get(0)));
  // Every item of the list's subtree names its entry; the item after it does not.
  for (int i = 1; i <= 7; i++) EXPECT_EQ(g.infos[i].list_index, 0) << i;
  EXPECT_EQ(g.infos[8].list_index, -1);
  EXPECT_EQ(list_table().get(0), (ListInfo{3, 4, 2}));  // -1 on size 4 is 3; 2.5 steps by 2
  EXPECT_EQ(reported(), load_reports({}));
}

TEST_F(LoaderTest, ListIndexAndStepRounding) {
  struct Case { double value; int32_t size; int32_t index; };
  // Halves round away from zero, then the result is wrapped into 0 to size - 1. -2.5 becomes -3,
  // which is 1 on size 4; -0.5 becomes -1, which is 3. A plain C++ remainder would be negative
  // here.
  const Case index_cases[] = {
      {-1, 4, 3}, {5.5, 4, 2}, {2.5, 4, 3}, {-2.5, 4, 1}, {0.49, 4, 0}, {-0.5, 4, 3},
      {1e12, 4, 0}, {NAN, 3, 1},  // outside int32 counts as -2147483648: 1 modulo 3
      {7, 1, 0},
  };
  for (const Case& c : index_cases) {
    EXPECT_EQ(list_index_of(c.value, c.size), c.index) << c.value << " on " << c.size;
  }
  struct Step { double value; int32_t step; };
  // Steps round halves to the even neighbour, unlike sizes and indexes: 2.5 gives 2 but 3.5 gives
  // 4. They are not wrapped by the list size either, so 7 and -9 stay as they are.
  const Step step_cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {7, 7}, {-9, -9}};
  for (const Step& c : step_cases) {
    ProgramImage im = quiet_image();
    im.reals = {c.value};
    im.global = tree({{0, kFuncList}, {1, kFuncListStep, 0}});
    load(im);
    EXPECT_EQ(list_table().get(0).auto_increment, c.step) << c.value;  // taken unchanged
  }
}

TEST_F(LoaderTest, NestedAndDisabledLists) {
  ProgramImage im = quiet_image();
  // Items 0 to 2 are the outer list with its size, 3 to 5 the inner list, and 6 to 8 the disabled
  // one.
  im.global = tree(std::vector<Node>{{0, kFuncList}, {1, kFuncListSize}} + digits(2, "2") +
                   std::vector<Node>{{1, kFuncList}, {2, kFuncListSize}} + digits(3, "9") +
                   std::vector<Node>{{0, kFuncList, -1, -1, 0x10}, {1, kFuncListSize}} +
                   digits(2, "5"));
  load(im);
  // The inner list belongs to the outer one and makes no entry; the disabled one makes none.
  ASSERT_EQ(list_table().count(), 1);
  // The outer list keeps its own size of 2; the 9 further down belongs to the inner list and must
  // not replace it.
  EXPECT_EQ(list_table().get(0).size, 2);
  EXPECT_EQ(loaded_program().global.infos[3].list_index, 0);
  EXPECT_EQ(loaded_program().global.infos[6].list_index, -1);
}

TEST_F(LoaderTest, LocalNumberingCountsFromTheEnd) {
  struct Case {
    const char* name;
    std::vector<Node> local;
    // Runs in parallel with local_index: the entry at position k there is the number expected for
    // the item at position k here.
    std::vector<int> items;          // items to check
    std::vector<int32_t> local_index;
  };
  // A number is the count of slots of the same type from the item to the end of its function, its
  // own included. In the second case item 6 is 1, the column at item 3 adds 4 slots and gets 5,
  // and item 1 gets 6. Items without a value get -1.
  const Case cases[] = {
      {"three numbers",
       {{0, kFuncFunction}, {1, kFuncNumber, 0}, {1, kFuncNumber, 0}, {1, kFuncNumber, 0}},
       {1, 2, 3},
       {3, 2, 1}},
      {"the second a list column of size 4",
       std::vector<Node>{{0, kFuncFunction}, {1, kFuncNumber, 0}, {1, kFuncList},
                         {2, kFuncNumber, 0}, {2, kFuncListSize}} +
           digits(3, "4") + std::vector<Node>{{1, kFuncNumber, 0}},
       {1, 3, 6},
       {6, 5, 1}},
      {"types are counted apart; items without a value are not counted",
       {{0, kFuncFunction}, {1, kFuncIparam}, {2, kFuncCommandLine}, {1, kFuncText, 0},
        {1, kFuncNumber, 0}, {1, kFuncText, 0}, {1, kFuncNumber}},
       {2, 3, 4, 5, 6},
       {-1, 2, 1, 1, -1}},
      {"each function counts on its own",
       {{0, kFuncFunction}, {1, kFuncNumber, 0}, {1, kFuncNumber, 0}, {0, kFuncFunction},
        {1, kFuncNumber, 0}},
       {1, 2, 4},
       {2, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramImage im = quiet_image();
    im.reals = {1.0};
    im.texts = {u"x"};
    im.local = tree(c.local);
    load(im);
    for (size_t k = 0; k < c.items.size(); k++) {
      EXPECT_EQ(loaded_program().local.infos[c.items[k]].local_index, c.local_index[k])
          << "item " << c.items[k];
    }
    // Local lists are templates: no column is spread over the buffers.
    EXPECT_EQ(real_buf().count(), 1);
  }
}

TEST_F(LoaderTest, LocalListsAreNumberedFromTheEndOfTheTable) {
  ProgramImage im = quiet_image();
  im.reals = {1.0};
  im.local = tree(std::vector<Node>{{0, kFuncFunction},
                                    {1, kFuncList},
                                    {2, kFuncNumber, 0},
                                    {2, kFuncListSize}} +
                  digits(3, "3") +
                  std::vector<Node>{{1, kFuncNumber, 0}, {1, kFuncList}, {2, kFuncNumber, 0}});
  load(im);
  const ItemBlock& l = loaded_program().local;
  ASSERT_EQ(list_table().count(), 2);
  EXPECT_EQ(list_table().get(0).size, 3);
  // The table keeps the lists in image order while these numbers run backwards: with two lists,
  // number 2 is entry 0 and number 1 is entry 1. Items outside a list have -1.
  const int32_t list_numbers[] = {-1, 2, 2, 2, 2, -1, 1, 1};
  for (int i = 0; i < 8; i++) EXPECT_EQ(l.infos[i].local_list_index, list_numbers[i]) << i;
  // Numbers from the end: item 7 (1 slot), item 5 (1), item 2 (a column of 3).
  EXPECT_EQ(l.infos[7].local_index, 1);
  EXPECT_EQ(l.infos[5].local_index, 2);
  // The column's 3 slots come on top of the 2 counted after it, which makes 5.
  EXPECT_EQ(l.infos[2].local_index, 5);
}

TEST_F(LoaderTest, SpriteItemsAddressTheirSprite) {
  ProgramImage im = quiet_image();
  im.global = tree({{0, kFuncSprite, 1},
                    {1, 250},
                    {1, 251},
                    {0, kFuncNumber, 0},
                    {0, kFuncSprite, 0},
                    {1, kFuncSprite, 1},
                    {2, 252}});
  load(im);
  const ItemBlock& g = loaded_program().global;
  // Items below a sprite carry no value of their own and take the index of the nearest sprite
  // above them: item 6 takes 1 from item 5, not 0 from item 4. The number at item 3 keeps its own
  // index.
  const int32_t values[] = {1, 1, 1, 0, 0, 1, 1};
  for (int i = 0; i < 7; i++) EXPECT_EQ(g.infos[i].value_index, values[i]) << i;
}

// ---- damaged images ----------------------------------------------------------------------

// The offset of section k inside the written image.
int64_t section_offset(const std::vector<uint8_t>& bytes, int k) {
  // The position is looked up in the written bytes, so the tests do not depend on how long the
  // sections before it are.
  return ImageReader(bytes.data(), static_cast<int64_t>(bytes.size())).section_start(k);
}
// Overwrites four bytes in place without a range check, so the image keeps its length and the
// caller must stay inside it.
void put32(std::vector<uint8_t>& bytes, int64_t at, uint32_t v) { store_le32(bytes.data() + at, v); }
// Directory entries follow the header back to back, and the record count lies 4 bytes into an
// entry.
int64_t directory_count(int k) { return kImageHeaderSize + k * kSectionEntrySize + 4; }

TEST_F(LoaderTest, DamagedSectionsStopWithoutReadingPastThem) {
  ProgramImage base = quiet_image();
  base.reals = {1, 2};
  base.texts = {u"ab", u"cd"};
  // A second map shows that reading stops at a damaged record: once the size of the first is
  // wrong, the start of the next is unknown, and both are lost.
  base.maps.push_back(MapRecord{1, 1, {MapCell{0, 0}}});
  base.pictures = {PictureRecord{2, 2, packed({1, 2, 3, 4}, 2)}};
  base.sounds = {SoundRecord{22050, 1, 1, 8, {128, 128}}};
  base.music = {MusicRecord{{1, 2, 3}}};

  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture and find their places from the
    // bytes alone.
    void (*damage)(std::vector<uint8_t>&);
    std::vector<int> reports;
    int32_t reals, texts, maps, pictures, sprites, sounds, music;
  };
  // kLoadSizeCheck tells that a section's bytes and records do not match, and kLoadCountCheck that
  // the number of records loaded differs from the directory's count. A count that is too low
  // therefore gives just the first: one text is announced and one is loaded, with bytes left over.
  const Case cases[] = {
      {"count above the records", [](std::vector<uint8_t>& b) { put32(b, directory_count(kSecReal), 3); },
       {kLoadSizeCheck + kSecReal, kLoadCountCheck + kSecReal}, 2, 2, 2, 1, 2, 1, 1},
      {"negative count", [](std::vector<uint8_t>& b) { put32(b, directory_count(kSecReal), uint32_t(-1)); },
       {kLoadSizeCheck + kSecReal, kLoadCountCheck + kSecReal}, 0, 2, 2, 1, 2, 1, 1},
      {"count below the records", [](std::vector<uint8_t>& b) { put32(b, directory_count(kSecText), 1); },
       {kLoadSizeCheck + kSecText}, 2, 1, 2, 1, 2, 1, 1},  // bytes left over
      {"text length past the section", [](std::vector<uint8_t>& b) {
         // The first text takes 4 bytes of length and 2 units of 2 bytes, so the length of the
         // second lies at offset 8. The first text is still loaded.
         put32(b, section_offset(b, kSecText) + 8, 0x7FFFFFFF); },
       {kLoadSizeCheck + kSecText, kLoadCountCheck + kSecText}, 2, 1, 2, 1, 2, 1, 1},
      {"map cells past the section", [](std::vector<uint8_t>& b) {
         // 100000 by 100000 cells are 10 000 000 000, more than 32 bits can hold, so a 32-bit
         // product would wrap and could look like a size that fits.
         put32(b, section_offset(b, kSecMap), 100000);
         put32(b, section_offset(b, kSecMap) + 4, 100000); },
       {kLoadSizeCheck + kSecMap, kLoadCountCheck + kSecMap, kLoadNoMaps}, 2, 2, 1, 1, 2, 1, 1},
      {"picture without a size", [](std::vector<uint8_t>& b) {
         put32(b, section_offset(b, kSecBackgrnd), 0); },
       {kLoadPictureSize}, 2, 2, 2, 1, 2, 1, 1},
      {"picture larger than its stream", [](std::vector<uint8_t>& b) {
         // The stream holds 4 pixels while the size asks for 900 million. The picture is reported
         // but keeps its place, so the indices of other pictures would not move.
         put32(b, section_offset(b, kSecBackgrnd), 30000);
         put32(b, section_offset(b, kSecBackgrnd) + 4, 30000); },
       {kLoadPictureSize}, 2, 2, 2, 1, 2, 1, 1},
      {"sprite with a huge picture grid", [](std::vector<uint8_t>& b) {
         put32(b, section_offset(b, kSecSprite), 100000);
         put32(b, section_offset(b, kSecSprite) + 4, 100000); },
       {kLoadSizeCheck + kSecSprite, kLoadCountCheck + kSecSprite, kLoadNoSprites}, 2, 2, 2, 1, 2, 1, 1},
      {"sprite picture length past the section", [](std::vector<uint8_t>& b) {
         // kLoadNoSprites is not expected here, unlike in the case above: the sprite stays despite
         // its cut picture, and one more is filled in to make two.
         put32(b, section_offset(b, kSecSprite) + 32, 0x10000000); },
       {kLoadSizeCheck + kSecSprite, kLoadCountCheck + kSecSprite}, 2, 2, 2, 1, 2, 1, 1},
      {"negative sound length", [](std::vector<uint8_t>& b) {
         put32(b, section_offset(b, kSecSound), uint32_t(-2)); },
       {kLoadSoundFields, kLoadSizeCheck + kSecSound, kLoadCountCheck + kSecSound}, 2, 2, 2, 1, 2, 0, 1},
      {"three channels", [](std::vector<uint8_t>& b) { b[section_offset(b, kSecSound) + 10] = 3; },
       {kLoadSoundFields}, 2, 2, 2, 1, 2, 1, 1},
      {"negative music length", [](std::vector<uint8_t>& b) {
         put32(b, section_offset(b, kSecMusic), uint32_t(-1)); },
       {kLoadMusicLength, kLoadSizeCheck + kSecMusic, kLoadCountCheck + kSecMusic}, 2, 2, 2, 1, 2, 1, 0},
      {"item count above the records", [](std::vector<uint8_t>& b) { put32(b, directory_count(kSecProgram), 5); },
       {kLoadSizeCheck + kSecProgram, kLoadCountCheck + kSecProgram}, 2, 2, 2, 1, 2, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The image is written afresh for each case, so damage does not add up.
    std::vector<uint8_t> bytes = write_image(base);
    c.damage(bytes);
    load_bytes(bytes);
    EXPECT_EQ(reported(), load_reports(c.reports));
    // Damage in one section must not reach the others, so the counts of all kinds are checked and
    // not just that of the damaged one.
    EXPECT_EQ(real_buf().count(), c.reals);
    EXPECT_EQ(text_buf().count(), c.texts);
    EXPECT_EQ(map_buf().count(), c.maps);
    EXPECT_EQ(picture_buf().count(), c.pictures);
    EXPECT_EQ(sprite_buf().count(), c.sprites);
    EXPECT_EQ(sound_buf().count(), c.sounds);
    EXPECT_EQ(music_buf().count(), c.music);
    // Whatever was loaded can be used: unpacking reads only inside the image.
    for (int32_t i = 0; i < picture_buf().count(); i++) Picture(picture_buf().get(i)).pixels();
  }
}

TEST_F(LoaderTest, AnImageCutAnywhereLoadsWhatItHolds) {
  ProgramImage im = quiet_image();
  im.reals = {1, 2, 3};
  im.texts = {u"abc", u""};
  im.bools = {1, 0};
  im.pictures = {PictureRecord{4, 4, packed(std::vector<uint8_t>(16, 3), 4)}};
  im.sounds = {SoundRecord{22050, 1, 1, 8, {1, 2, 3}}};
  im.music = {MusicRecord{{9, 9}}};
  im.global = tree({{0, kFuncList}, {1, kFuncNumber, 0}, {1, kFuncListSize, -1, 0}});
  im.local = tree({{0, kFuncFunction}, {1, kFuncSprite, 0}, {2, 250}});
  im.program = tree({{0, kFuncFunction}, {1, 6}, {2, 7}});
  const std::vector<uint8_t> whole = write_image(im);
  // Runs from an empty image up to the full length, so cuts fall inside the header, the directory,
  // the length fields and the data alike.
  for (size_t cut = 0; cut <= whole.size(); cut++) {
    load_bytes(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
    // The defaults must fill in for whatever the cut removed: one icon, one map and two sprites at
    // least. ASSERT ends the test at the first cut that fails and prints its length.
    ASSERT_GE(icon_buf().count(), 1) << cut;
    ASSERT_GE(map_buf().count(), 1) << cut;
    ASSERT_GE(sprite_buf().count(), 2) << cut;
    for (int32_t i = 0; i < icon_buf().count(); i++) Icon(icon_buf().get(i)).pixels();
    for (int32_t i = 0; i < picture_buf().count(); i++) Picture(picture_buf().get(i)).pixels();
  }
  // The whole image loads without a report.
  load_bytes(whole);
  EXPECT_EQ(reported(), load_reports({}));
  EXPECT_EQ(loaded_program().program.count(), 3);
}

}  // namespace
}  // namespace mokel

namespace mokel {
namespace {

std::vector<uint8_t> fixture(const char* name) {
  std::string path = std::string(MOKEL_SOURCE_DIR) + "/tests/loader/fixtures/" + name;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::vector<uint8_t> bytes;
  // A file that cannot be opened gives an empty vector, which the caller has to tell apart from an
  // image by its size.
  if (!f) return bytes;
  // An int, because a char could not tell the byte 0xFF from EOF.
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return bytes;
}

// A side below 1 is corrected to 1, and the record then holds no cells or pictures: a few
// bytes asking for 0 x 200 000 000 must not become a grid of 200 million entries.
TEST_F(LoaderTest, AGridWithASideBelowOneCannotGrowHugeWhenCorrected) {
  struct Case { const char* file; int32_t section; };
  const Case cases[] = {{"map-side-below-one.mok", kSecMap},
                        {"sprite-count-below-one.mok", kSecSprite},
                        {"map-size-past-the-image.mok", kSecMap}};  // a MAP size far past the bytes there are
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = fixture(c.file);
    // Loading an empty image would pass the size limits below, so a missing fixture has to stop
    // the test here.
    ASSERT_GT(bytes.size(), 500u) << c.file;
    load_bytes(bytes);
    std::vector<std::string> r = reported();
    // Looks for this one report instead of comparing the whole list, so further reports from the
    // same file are allowed.
    EXPECT_NE(std::find(r.begin(), r.end(), "Load " + std::to_string(kLoadSizeCheck + c.section)), r.end())
        << c.file;
    for (int32_t i = 0; i < map_buf().count(); i++) EXPECT_LE(map_buf().get(i).cell_count(), 1000) << c.file;
    for (int32_t i = 0; i < sprite_buf().count(); i++) {
      const SpriteDef& d = sprite_buf().get(i).def;
      // Widened before multiplying, so that a huge grid cannot wrap around to a small number and
      // pass the limit.
      EXPECT_LE(int64_t{d.phases()} * d.directions(), 1000) << c.file;
    }
  }
}

}  // namespace
}  // namespace mokel
