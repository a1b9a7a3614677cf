// What the assembler makes of source text: the three trees, the references between them, the
// value sections and the defaults it fills in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "asm/source_model.h"
#include "asm_fixtures.h"
#include "graphics/palette.h"
#include "image/pixel_codec.h"
#include "media/sprite_file.h"

namespace mokel::testing {
namespace {

// Expands packed pixels into one palette number per byte so that a test can compare plain lists. n
// is the total pixel count and w the row length, such as 1024 and 32 for an icon. The result
// starts with the bottom row, so pixel x of row y sits at y * w + x.
std::vector<uint8_t> unpack(const std::vector<uint8_t>& packed, int64_t n, int64_t w) {
  std::vector<uint8_t> px(static_cast<size_t>(n));
  unpack_pixels(px.data(), n, packed, w);
  return px;
}

// Returns the position of the first IMPORT name equal to name, or -1 when the table lacks it. An
// item that points at a real entry can't equal -1, so a missing name fails the caller's
// comparison.
int32_t import_index(const ProgramImage& im, const char* name) {
  for (size_t i = 0; i < im.imports.size(); ++i)
    if (im.imports[i] == name) return static_cast<int32_t>(i);
  return -1;
}

// The source declares no parameters, yet LOCAL gains the input and output groups with command_line
// and return_code. Those five items come first, so the first variable a main function declares
// lands at LOCAL item 5.
TEST(Assembler, MainFunctionIsDeclaredInAllThreeTrees) {
  Built b = build("program \"Hi\"\n  console_on\n");
  // This must stop the test, not just record a failure: after a failed assembly the trees are
  // empty and the indexing below would run past their ends.
  ASSERT_TRUE(b.ok) << b.diagnostics;
  const ProgramImage& im = b.image;
  EXPECT_EQ(shape(im.global), "function");
  EXPECT_EQ(shape(im.local), "function(iparam(command_line) oparam(return_code))");
  EXPECT_EQ(shape(im.program), "function(console_on)");
  // GLOBAL names LOCAL item 0 and carries the caption; LOCAL item 0 names its body.
  EXPECT_EQ(im.global[0].data_block, kSecLocal);
  EXPECT_EQ(im.global[0].data_index, 0);
  EXPECT_EQ(text_of(im, im.global[0].name_index), "Hi");
  EXPECT_EQ(im.local[0].data_block, kSecProgram);
  EXPECT_EQ(im.local[0].data_index, 0);
  EXPECT_EQ(im.local[2].data_block, -1);  // command_line has no data
  // Tree bits from the structure; bit 2 on the last item of every sibling run.
  std::vector<int32_t> local_flags, program_flags;
  for (const ItemRecord& r : im.local) local_flags.push_back(r.flags);
  for (const ItemRecord& r : im.program) program_flags.push_back(r.flags);
  // 0x01 marks an item with children, 0x02 one with a following sibling, 0x04 the last of its run.
  // `iparam` has a child and is followed by `oparam`, giving 0x03; `oparam` has a child and ends
  // its run, giving 0x05.
  EXPECT_EQ(local_flags, (std::vector<int32_t>{0x05, 0x03, 0x04, 0x05, 0x04}));
  EXPECT_EQ(program_flags, (std::vector<int32_t>{0x05, 0x04}));
  // IMPORT: built-in names in order of first use; each item points at its own name.
  EXPECT_EQ(im.imports, (std::vector<std::string>{"function", "iparam", "command_line", "oparam", "return_code",
                                                  "console_on"}));
  for (const auto* tree : {&im.global, &im.local, &im.program})
    for (const ItemRecord& r : *tree) {
      EXPECT_EQ(r.ref_block, kSecImport);
      // The expected position is looked up by name, so this check doesn't depend on the table's
      // order. It needs codes that func_by_code knows, because the result is dereferenced.
      EXPECT_EQ(r.ref_index, import_index(im, func_by_code(r.func_code)->name));
    }
  // The entries are numbered 0 to 222, so the size has to hold before the last one is read below.
  ASSERT_EQ(im.palette.size(), 223u);
  EXPECT_EQ(im.palette[0], 0x0095228Cu);  // the key colour as blue, green, red, 0
  EXPECT_EQ(im.palette[211], 0x00FFFFFFu);
  EXPECT_EQ(im.palette[222], 0u);
}

// The name g is declared twice on purpose, globally and inside main, and helper is nested in add,
// so one program covers hiding, nested calls and the use of an outer function's variables.
TEST(Assembler, FunctionsReferencesAndArguments) {
  Built b = build(R"(number g = 1
function add
  in number a
  out number r
  number tmp
  function helper
    tmp = a
  helper
  r = (sum a g)
program
  number g
  add
    a = g
)");
  ASSERT_TRUE(b.ok) << b.diagnostics;
  const ProgramImage& im = b.image;
  // GLOBAL keeps the source order, which makes add item 1 and main item 2. LOCAL and PROGRAM put
  // main first instead, although add is written before it.
  EXPECT_EQ(shape(im.global), "number function function");
  EXPECT_EQ(shape(im.local),
            "function(iparam(command_line) oparam(return_code) number) "
            "function(iparam(number) oparam(number) number function(iparam oparam))");
  // Bodies in the order of their declarations: main, add, helper.
  EXPECT_EQ(shape(im.program),
            "function(function(number(number))) function(function number(sum(number number))) "
            "function(number(number))");
  // LOCAL positions counted from 0 in preorder over the shape above: main takes 0 to 5, add starts
  // at 6 with its iparam at 7 and a at 8, then oparam 9, r 10, tmp 11 and helper 12. PROGRAM is
  // split as main 0 to 3, add 4 to 9 and helper 10 to 12.
  const int32_t main_g = 5, add_decl = 6, a = 8, tmp = 11, helper = 12;
  EXPECT_EQ(im.global[1].data_block, kSecLocal);
  EXPECT_EQ(im.global[1].data_index, add_decl);
  EXPECT_EQ(im.local[add_decl].data_index, 4);   // add's body follows main's two items
  EXPECT_EQ(im.local[helper].data_index, 10);    // helper's body comes last
  // main: `add` calls the GLOBAL item; the argument names add's parameter; its value reads
  // main's own local g, which hides the global one.
  EXPECT_EQ(im.program[1].ref_block, kSecGlobal);
  EXPECT_EQ(im.program[1].ref_index, 1);
  EXPECT_EQ(im.program[2].ref_block, kSecLocal);
  EXPECT_EQ(im.program[2].ref_index, a);
  EXPECT_EQ(im.program[3].ref_block, kSecLocal);
  EXPECT_EQ(im.program[3].ref_index, main_g);
  // add: a nested function is called through its LOCAL declaration; the global g by GLOBAL.
  EXPECT_EQ(im.program[5].ref_block, kSecLocal);
  EXPECT_EQ(im.program[5].ref_index, helper);
  // Items 6 to 9 are r, sum, a and g, so the operands of the sum are 8 and 9.
  EXPECT_EQ(im.program[8].ref_index, a);
  EXPECT_EQ(im.program[9].ref_block, kSecGlobal);
  // add declares no g of its own, so the name resolves to GLOBAL item 0 here, unlike in main.
  EXPECT_EQ(im.program[9].ref_index, 0);
  // helper works on add's frame.
  EXPECT_EQ(im.program[11].ref_block, kSecLocal);
  // helper's own declaration holds just empty parameter groups; tmp and a resolve to LOCAL items
  // that belong to add.
  EXPECT_EQ(im.program[11].ref_index, tmp);
  EXPECT_EQ(im.program[12].ref_index, a);
}

TEST(Assembler, NamesAndValuesArePlacedInItemOrderAfterStandaloneValues) {
  Built b = build(R"(value text = "first"
text t = "two"
number n = 4.5
program "P"
  console_write "lit"
  console_write t
)");
  ASSERT_TRUE(b.ok) << b.diagnostics;
  const ProgramImage& im = b.image;
  std::vector<std::string> texts;
  for (size_t i = 0; i < im.texts.size(); ++i) texts.push_back(text_of(im, static_cast<int32_t>(i)));
  // The standalone value takes record 0 although it is no item. Then each item adds its name
  // before its text value: t and "two", then n, whose 4.5 goes to the reals, then the caption and
  // the literal.
  EXPECT_EQ(texts, (std::vector<std::string>{"first", "t", "two", "n", "P", "lit"}));
  EXPECT_EQ(im.reals, std::vector<double>{4.5});
  EXPECT_EQ(im.global[0].name_index, 1);
  EXPECT_EQ(im.global[0].data_block, kSecText);
  EXPECT_EQ(im.global[0].data_index, 2);
  EXPECT_EQ(im.global[1].data_block, kSecReal);
  EXPECT_EQ(im.global[1].data_index, 0);
  // A literal becomes an item of its own below console_write, and its text is stored as that
  // item's name, not as its data. Items 0 to 2 are the function, the first console_write and this
  // constant.
  EXPECT_EQ(im.program[2].func_code, source::kFuncTextConst);
  EXPECT_EQ(im.program[2].name_index, 5);
}

// `value picture blank` creates a record but no item, so GLOBAL item 0 is n, item 3 is icon and
// item 4 is same.
TEST(Assembler, DeclarationsWithoutValueGetDefaultsAndSharedValuesReuseTheirRecord) {
  Built b = build(R"(value picture blank
number n
text t
logic l = 7
picture icon
picture same = blank
background bg
map m
sprite s
sound snd
music mus
program
)");
  ASSERT_TRUE(b.ok) << b.diagnostics;
  const ProgramImage& im = b.image;
  ASSERT_EQ(im.reals.size(), 1u);
  EXPECT_EQ(im.reals[0], 0.0);
  // 0.0 and -0.0 compare equal, so the sign needs a check of its own.
  EXPECT_FALSE(std::signbit(im.reals[0]));
  EXPECT_EQ(text_of(im, im.global[1].data_index), "");
  // A logic value is kept as the written byte and isn't reduced to 1.
  EXPECT_EQ(im.bools, std::vector<uint8_t>{7});
  ASSERT_EQ(im.icons.size(), 2u);  // blank and icon; `same` shares blank's record
  EXPECT_EQ(im.global[4].data_index, 0);
  // blank is a standalone value and takes record 0, so the default made for icon comes second.
  EXPECT_EQ(im.global[3].data_index, 1);
  EXPECT_EQ(unpack(im.icons[1].packed, 1024, 32), std::vector<uint8_t>(1024, 0));
  EXPECT_EQ(im.pictures[0].width, 32);
  EXPECT_EQ(unpack(im.pictures[0].packed, 1024, 32), std::vector<uint8_t>(1024, 0));
  EXPECT_EQ(im.maps[0].width, 15);
  EXPECT_EQ(im.maps[0].height, 10);
  // A default map has 15 * 10 = 150 cells, so 149 is the last one; -1 stands for a cell without an
  // icon.
  EXPECT_EQ(im.maps[0].cells[149].icon, -1);
  EXPECT_EQ(im.sprites[0].phases, 1);
  // One phase needs at least one picture, so the default sprite brings a picture record along.
  EXPECT_EQ(im.sprites[0].pictures.size(), 1u);
  EXPECT_EQ(im.sounds[0].rate, 22050);
  EXPECT_TRUE(im.sounds[0].data.empty());
  EXPECT_TRUE(im.music[0].data.empty());
}

// Values that a careless conversion would alter: a negative zero, NaN payloads, an unpaired
// surrogate, and a map parameter above the signed 32-bit range.
TEST(Assembler, ExactValueForms) {
  Built b = build(R"(number a = -0
number b = nan(0x7ff8000000000001)
number c = 1e300
text t = "tab\t\u{1F600}\u{D800}"
background bg = packed 2 1 0300aa
sound s = pcm rate=8000 channels=2 bits=16 format=3 01020304
music m = midi 4d546864
map grid = map 2 2
  . 5:0x80000000
  7 .
sprite sp = sprite 1 2 rest=3 width=3 height=7 delay=0 level=-5 steps=0x7ff8000000000002
  packed 01
  packed
program
)");
  ASSERT_TRUE(b.ok) << b.diagnostics;
  const ProgramImage& im = b.image;
  uint64_t bits;
  // A NaN is unequal even to itself, so the payload can only be checked by comparing the raw bits.
  std::memcpy(&bits, &im.reals[1], 8);
  EXPECT_EQ(bits, 0x7ff8000000000001ull);
  EXPECT_TRUE(std::signbit(im.reals[0]));
  EXPECT_EQ(im.reals[2], 1e300);
  std::u16string expected = u"tab\t";
  // U+1F600 lies beyond 16 bits and takes two units: 0x1F600 - 0x10000 = 0xF600, whose upper ten
  // bits give 0xD83D and lower ten 0xDE00. The lone 0xD800 stays one unit and isn't replaced.
  expected += {char16_t{0xD83D}, char16_t{0xDE00}, char16_t{0xD800}};
  EXPECT_EQ(im.texts[im.global[3].data_index], expected);
  EXPECT_EQ(im.pictures[0].width, 2);
  EXPECT_EQ(im.pictures[0].packed, (std::vector<uint8_t>{0x03, 0x00, 0xAA}));
  EXPECT_EQ(im.sounds[0].rate, 8000);
  EXPECT_EQ(im.sounds[0].channels, 2);
  EXPECT_EQ(im.sounds[0].bits, 16);
  EXPECT_EQ(im.sounds[0].format, 3);
  EXPECT_EQ(im.sounds[0].data.size(), 4u);
  EXPECT_EQ(im.music[0].data.size(), 4u);
  // Map rows are written top row first: the first line is row 1.
  ASSERT_EQ(im.maps[0].cells.size(), 4u);
  // Cell x of row y is at y * 2 + x. The second source line is row 0 and fills cells 0 and 1 with
  // 7 and an empty cell; the first is row 1 and fills 2 and 3.
  EXPECT_EQ(im.maps[0].cells[0].icon, 7);
  EXPECT_EQ(im.maps[0].cells[2].icon, -1);
  EXPECT_EQ(im.maps[0].cells[3].icon, 5);
  EXPECT_EQ(im.maps[0].cells[3].param, 0x80000000u);
  const SpriteRecord& sp = im.sprites[0];
  EXPECT_EQ(sp.rest_phases, 3);
  EXPECT_EQ(sp.width, 3);
  EXPECT_EQ(sp.height, 7);
  EXPECT_EQ(sp.level, -5);
  std::memcpy(&bits, &sp.steps, 8);
  EXPECT_EQ(bits, 0x7ff8000000000002ull);
  // 1 * 2 pictures are required, and a bare `packed` counts as one with no bytes.
  EXPECT_EQ(sp.pictures, (std::vector<std::vector<uint8_t>>{{0x01}, {}}));
}

// A number literal becomes one item per character below num, so the shape shows exactly what was
// written: 12.5 gives four children, and .5 starts with the point without gaining a leading zero.
TEST(Assembler, NumberAndTextConstants) {
  struct Case {
    const char* literal;
    const char* shape;
  };
  const Case cases[] = {
      {"12.5", "function(wait(num(num_1 num_2 num_point num_5)))"},
      {"-3e2", "function(wait(num(num_minus num_3 num_exponent num_2)))"},
      {".5", "function(wait(num(num_point num_5)))"},
      {"0", "function(wait(num(num_0)))"},
  };
  for (const Case& c : cases) {
    Built b = build(std::string("program\n  wait ") + c.literal + "\n");
    ASSERT_TRUE(b.ok) << c.literal << ": " << b.diagnostics;
    EXPECT_EQ(shape(b.image.program), c.shape) << c.literal;
  }
  // Giving num a name directly leaves it without digit items and keeps the text as written, comma
  // included.
  Built b = build("program\n  wait (num [name=\"3,5\"])\n  console_write \"Ahoj\"\n");
  ASSERT_TRUE(b.ok) << b.diagnostics;
  EXPECT_EQ(shape(b.image.program), "function(wait(num) console_write(text_const))");
  // Items in preorder are function 0, wait 1, num 2, console_write 3 and text_const 4.
  EXPECT_EQ(text_of(b.image, b.image.program[2].name_index), "3,5");
  EXPECT_EQ(text_of(b.image, b.image.program[4].name_index), "Ahoj");
}

// Short forms must expand to the same items as the long ones. A part with no lines is left out:
// `while true` gets no while_body, and an empty first branch gets no if_then.
TEST(Assembler, ShortFormsOfStructures) {
  struct Case {
    const char* body;
    const char* shape;
  };
  const Case cases[] = {
      {"while (less 1 2)\n    wait", "while(while_cond(less(num(num_1) num(num_2))) while_body(wait))"},
      {"while true", "while(while_cond(true))"},
      {"repeat 3\n    wait\n    break", "repeat(repeat_count(num(num_3)) while_body(wait break))"},
      {"if true\n    wait\n  else if false\n    break\n  else\n    return",
       "if(if_cond(true) if_then(wait) if_else(if(if_cond(false) if_then(break) if_else(return))))"},
      {"if true\n  else\n    return", "if(if_cond(true) if_else(return))"},
      // The explicit form with parameters by their short names gives the same items.
      {"@while\n    cond: true\n    body:\n      wait", "while(while_cond(true) while_body(wait))"},
      {"draw_line (width: 2) (x1: 0)", "draw_line(draw_point_width(num(num_2)) draw_line_x1(num(num_0)))"},
      {"draw_line\n    draw_point_width 2", "draw_line(draw_point_width(num(num_2)))"},
      {"group\n    wait\n  wait", "group(wait) wait"},
  };
  for (const Case& c : cases) {
    // Two spaces go before the first line of the body alone, so later lines in a case carry their
    // full indentation: four spaces for a child, two for a sibling.
    Built b = build(std::string("program\n  ") + c.body + "\n");
    ASSERT_TRUE(b.ok) << c.body << ": " << b.diagnostics;
    EXPECT_EQ(shape(b.image.program), std::string("function(") + c.shape + ")") << c.body;
  }
}

// GLOBAL numbering includes the list's settings: list 0, list_size 1, its digits 2 and 3,
// list_index 4, list_step 5, score 6, who 7, hero 8 and the main function 9.
TEST(Assembler, ListsAndMemberCommands) {
  Built b = build(R"(list scores size 10 index -1 step 2
  number score = 3
  text who
sprite hero
program
  scores.list_index = 0
  hero.sprite_x = 2
  wait score
)");
  ASSERT_TRUE(b.ok) << b.diagnostics;
  const ProgramImage& im = b.image;
  EXPECT_EQ(shape(im.global), "list(list_size(num_1 num_0) list_index list_step number text) sprite function");
  // The size is spelled with digit items, while index and step have no children and point at a
  // real record.
  EXPECT_EQ(im.global[4].data_block, kSecReal);
  EXPECT_EQ(im.reals[im.global[4].data_index], -1.0);
  EXPECT_EQ(im.reals[im.global[5].data_index], 2.0);
  EXPECT_EQ(im.reals[im.global[6].data_index], 3.0);
  EXPECT_EQ(shape(im.program), "function(list_index(num(num_0)) sprite_x(num(num_2)) wait(number))");
  // A member command keeps its own code and uses its reference for the object before the dot, in
  // place of the IMPORT entry a plain built-in gets.
  EXPECT_EQ(im.program[1].ref_block, kSecGlobal);
  EXPECT_EQ(im.program[1].ref_index, 0);  // the list item
  EXPECT_EQ(im.program[4].ref_index, 8);  // the sprite
  EXPECT_EQ(im.program[8].ref_index, 6);  // the column
}

// Written attributes replace the computed fields one by one; whatever isn't named keeps its usual
// value.
TEST(Assembler, AttributesOverrideWhatTheTextImplies) {
  Built b = build(R"(program
  wait [disabled]
  wait [flags=0xE3]
  @9999
  wait [ref=none data=6:9 icon=4 name=@12]
  colour [icon=dot]
  wait [name="hello"]
value picture dot
)");
  ASSERT_TRUE(b.ok) << b.diagnostics;
  const std::vector<ItemRecord>& p = b.image.program;
  EXPECT_EQ(p[1].flags, 0x12);  // disabled, has next
  // The low three bits are recomputed: 0xE3 without 0x07 is 0xE0, and 0x02 for the following
  // sibling makes 0xE2.
  EXPECT_EQ(p[2].flags, 0xE2);  // the tree bits still come from the structure
  EXPECT_EQ(p[3].func_code, 9999);
  EXPECT_EQ(p[3].ref_block, -1);  // an unknown code has no IMPORT entry
  // A plain wait would point at IMPORT; ref=none suppresses that.
  EXPECT_EQ(p[4].ref_block, -1);
  EXPECT_EQ(p[4].data_block, 6);
  EXPECT_EQ(p[4].data_index, 9);
  EXPECT_EQ(p[4].icon_index, 4);
  // @12 stores the index itself, while the quoted name further down adds a text and stores where
  // it went.
  EXPECT_EQ(p[4].name_index, 12);
  // dot is declared after the program, so icon names are resolved across the whole source.
  EXPECT_EQ(p[5].icon_index, 0);
  EXPECT_EQ(text_of(b.image, p[6].name_index), "hello");
  EXPECT_EQ(p[6].flags, 0x04);
}

TEST(Assembler, ExplicitSectionsAreTakenAsWritten) {
  Built b = build(R"(import "wait" "function"
palette 00010203 0A0B0C0D
class 2 0102
struc 0 ff
program
  wait
  console_on
)");
  ASSERT_TRUE(b.ok) << b.diagnostics;
  const ProgramImage& im = b.image;
  // Names the items need but the table lacks are added at its end.
  EXPECT_EQ(im.imports, (std::vector<std::string>{"wait", "function", "iparam", "command_line", "oparam",
                                                  "return_code", "console_on"}));
  // The written order wins over first use: wait keeps entry 0 and function entry 1, although the
  // function item comes first in the tree.
  EXPECT_EQ(im.program[0].ref_index, 1);
  EXPECT_EQ(im.program[1].ref_index, 0);
  // The two written colours replace the default table of 223.
  EXPECT_EQ(im.palette, (std::vector<uint32_t>{0x00010203, 0x0A0B0C0D}));
  // The count is read from the source and isn't derived from the bytes: `struc 0 ff` pairs a count
  // of 0 with one byte.
  EXPECT_EQ(im.class_section.count, 2);
  EXPECT_EQ(im.class_section.bytes, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(im.struc_section.bytes, (std::vector<uint8_t>{0xFF}));
}

// With `tree` sections the assembler adds nothing around the records: no main function is
// required, and the function in LOCAL gets no parameter groups.
TEST(Assembler, RecordTreesAreTakenFieldByField) {
  Built b = build(R"(value number = 2
tree global
tree local
  function [flags=0x1 ref=0:0 data=4:0]
    @77 [flags=0x90 ref=3:5 data=6:0 icon=-7 name=@3]
tree program
  function [flags=0x26]
)");
  ASSERT_TRUE(b.ok) << b.diagnostics;
  const ProgramImage& im = b.image;
  ASSERT_EQ(im.local.size(), 2u);
  // The fields are flags, reference block and index, data block and index, icon, name and code.
  // 0x90 is stored without 0x04, although the item is the last of its run.
  EXPECT_EQ(im.local[1], (ItemRecord{0x90, 3, 5, 6, 0, -7, 3, 77}));
  EXPECT_EQ(im.program[0].flags, 0x26);
  EXPECT_EQ(im.program[0].ref_block, -1);
  EXPECT_TRUE(im.global.empty());
  // function occurs in two trees but is entered once, and @77 adds no name.
  EXPECT_EQ(im.imports, std::vector<std::string>{"function"});
}

// The sources name files without a folder, and build passes the temporary folder against which
// they are found.
TEST(Assembler, MediaFromFiles) {
  TempDir dir;
  // Icon: the top row is red, the bottom-left pixel is the key colour, the rest transparent.
  std::vector<uint32_t> argb(32 * 32, 0x00000000);
  for (int x = 0; x < 32; ++x) argb[x] = 0xFFFF0000;
  // The array starts with the top row, so index 31 * 32 is the bottom-left pixel, which becomes
  // pixel 0 once unpacked.
  argb[31 * 32] = 0xFF95228C;
  dir.write("icon.png", png_file(32, 32, argb));
  // Background: 3 x 2, 24-bit BMP, bottom-up rows.
  dir.write("bg.bmp", bmp_file(3, 2, 24, {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x000000, 0x95228C}));
  // Colour numbers per pixel, top row first: black, white, then white, black.
  dir.write("frame.bmp", bmp_file(2, 2, 8, {0, 1, 1, 0}, {0x000000, 0xFFFFFF}));
  std::vector<uint8_t> samples = {1, 2, 3, 4, 5, 6, 7, 8};
  dir.write("s.wav", wav_file(44100, 2, 16, samples));
  std::vector<uint8_t> tune = midi_file(2);
  dir.write("t.mid", tune);
  Built b = build(R"(picture i = file "icon.png"
background bg = file "bg.bmp"
sprite walk = sprite 2 2 delay=110 level=3 steps=4.5
  file "frame.bmp"
  file "frame.bmp"
  file "frame.bmp"
  file "frame.bmp"
sound s = file "s.wav"
music t = file "t.mid"
program
)",
                  dir.path());
  ASSERT_TRUE(b.ok) << b.diagnostics;
  const ProgramImage& im = b.image;
  std::vector<uint8_t> icon = unpack(im.icons[0].packed, 1024, 32);
  // index_of takes blue in the high byte, so the red written as 0xFFFF0000 above is 0x0000FF here.
  EXPECT_EQ(icon[31 * 32], index_of(0x0000FF));  // row 31 (the top row) is red
  EXPECT_EQ(icon[0], 0);                          // the key colour is transparent
  EXPECT_EQ(icon[1], 0);                          // so is alpha 0
  ASSERT_EQ(im.pictures[0].width, 3);
  std::vector<uint8_t> bg = unpack(im.pictures[0].packed, 6, 3);
  // Bottom row first; colour numbers are 0x00BBGGRR.
  EXPECT_EQ(bg, (std::vector<uint8_t>{kWhiteIndex, kBlackIndex, 0, index_of(0xFF0000), index_of(0x00FF00),
                                      index_of(0x0000FF)}));
  const SpriteRecord& sp = im.sprites[0];
  EXPECT_EQ(sp.phases, 2);
  EXPECT_EQ(sp.directions, 2);
  // The source gives no width, so this one comes from the frames.
  EXPECT_EQ(sp.width, 2);
  EXPECT_EQ(sp.delay, 110);
  EXPECT_EQ(sp.level, 3);
  EXPECT_EQ(sp.steps, 4.5);
  ASSERT_EQ(sp.pictures.size(), 4u);
  EXPECT_EQ(unpack(sp.pictures[3], 4, 2), (std::vector<uint8_t>{kWhiteIndex, kBlackIndex, kBlackIndex, kWhiteIndex}));
  EXPECT_EQ(im.sounds[0].rate, 44100);
  EXPECT_EQ(im.sounds[0].channels, 2);
  EXPECT_EQ(im.sounds[0].bits, 16);
  EXPECT_EQ(im.sounds[0].data, samples);
  EXPECT_EQ(im.music[0].data, tune);
}

// A sprite file with its own colour table (blue, green, red, 0 per entry) and raw pixels.
std::vector<uint8_t> raw_sprite_file(int32_t phases, int32_t directions, int w, int h,
                                     const std::vector<uint32_t>& colours, const std::vector<uint8_t>& pixels) {
  // The fixed part is 40 bytes: the four letters, three 32-bit counts, two 16-bit sizes, two
  // 32-bit values, an 8-byte double, and two 16-bit fields ending with 0 for raw pixels.
  std::vector<uint8_t> b = {'M', 'S', 'P', 'R'};
  put32(b, phases);
  put32(b, directions);
  put32(b, 1);
  put16(b, w);
  put16(b, h);
  put32(b, 55);
  put32(b, 1000);
  // The double is written byte by byte, low byte first: 8.0 is 0x4020000000000000, hence six
  // zeros, 0x20 and 0x40.
  for (int k = 0; k < 6; ++k) b.push_back(0);
  b.push_back(0x20);  // 8.0
  b.push_back(0x40);
  put16(b, static_cast<uint32_t>(colours.size()));
  put16(b, 0);
  for (uint32_t c : colours) put32(b, c);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// A sprite file is one declaration's value: counts, constants and pictures as the file holds
// them, each picture packed on its own. Run-length BMPs serve as icons, backgrounds and
// sprite pictures.
TEST(Assembler, SpriteFilesAndRunLengthBitmaps) {
  TempDir dir;
  media::SpriteFileHead head;
  head.phases = 2;
  head.directions = 3;
  head.rest_phases = 2;
  head.width = 3;
  head.height = 2;
  head.delay = 110;
  head.level = -5;
  head.steps = 2.5;
  // 2 phases * 3 directions * 3 x 2 pixels = 36 bytes, six for each picture.
  std::vector<uint8_t> pixels(36);
  // The modulus keeps the numbers within 0 to 222; k = 7 gives 259 % 223 = 36. Neighbouring
  // pictures differ, so a swapped order would show.
  for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint8_t>(k * 37 % 223);
  dir.write("walker.spr", media::write_sprite_file(head, pixels));
  // Entry 0 is taken as transparent whatever it holds; entry 2 is the key colour.
  dir.write("raw.spr", raw_sprite_file(1, 1, 2, 2, {0xFFFFFF, 0xFFFFFF, 0x95228C, 0xFF0000, 0, 0, 0, 0, 0, 0},
                                       {0, 1, 2, 3}));
  std::vector<uint8_t> icon_runs;
  // In 4-bit runs the two halves of a byte alternate: 16, 0x10 draws colours 1, 0, 1, 0 and so on,
  // 16, 0x22 draws sixteen pixels of colour 2, and 0, 0 ends the row.
  for (int r = 0; r < 32; ++r) icon_runs.insert(icon_runs.end(), {16, 0x10, 16, 0x22, 0, 0});
  dir.write("tile.bmp", rle_bmp_file(32, 32, 4, icon_runs, {0x000000, 0xFFFFFF, 0x95228C}));
  // 0, 3 starts three literal pixels 1, 2, 1 with a padding byte, 0, 0 ends the bottom row, 3, 2
  // repeats colour 2 three times, and 0, 1 ends the picture.
  dir.write("sky.bmp", rle_bmp_file(3, 2, 8, {0, 3, 1, 2, 1, 0, 0, 0, 3, 2, 0, 1}, {0x000000, 0xFFFFFF, 0xFF0000}));
  Built b = build(R"(sprite walker = file "walker.spr"
sprite raw = file "raw.spr"
picture tile = file "tile.bmp"
background sky = file "sky.bmp"
sprite framed = sprite 1 1
  file "sky.bmp"
program
)",
                  dir.path());
  ASSERT_TRUE(b.ok) << b.diagnostics;
  const ProgramImage& im = b.image;
  ASSERT_EQ(im.sprites.size(), 3u);
  const SpriteRecord& w = im.sprites[0];
  EXPECT_EQ(w.phases, 2);
  EXPECT_EQ(w.directions, 3);
  EXPECT_EQ(w.rest_phases, 2);
  EXPECT_EQ(w.width, 3);
  EXPECT_EQ(w.height, 2);
  EXPECT_EQ(w.delay, 110);
  EXPECT_EQ(w.level, -5);
  EXPECT_EQ(w.steps, 2.5);
  ASSERT_EQ(w.pictures.size(), 6u);
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(unpack(w.pictures[i], 6, 3), std::vector<uint8_t>(pixels.begin() + 6 * i, pixels.begin() + 6 * i + 6))
        << "picture " << i;
  ASSERT_EQ(im.sprites[1].pictures.size(), 1u);
  // The file's colour numbers are translated to the program's palette: 1 is white, 2 the key
  // colour and so 0, and 3 holds red in its third byte.
  EXPECT_EQ(unpack(im.sprites[1].pictures[0], 4, 2), (std::vector<uint8_t>{0, kWhiteIndex, 0, index_of(0x0000FF)}));
  std::vector<uint8_t> icon = unpack(im.icons[0].packed, 1024, 32);
  EXPECT_EQ(icon[0], kWhiteIndex);
  EXPECT_EQ(icon[15], kBlackIndex);
  EXPECT_EQ(icon[16], 0);
  EXPECT_EQ(icon[31 * 32 + 31], 0);
  ASSERT_EQ(im.pictures[0].width, 3);
  const std::vector<uint8_t> sky = {kWhiteIndex, index_of(0x0000FF), kWhiteIndex, index_of(0x0000FF),
                                    index_of(0x0000FF), index_of(0x0000FF)};
  EXPECT_EQ(unpack(im.pictures[0].packed, 6, 3), sky);
  EXPECT_EQ(unpack(im.sprites[2].pictures[0], 6, 3), sky);
}

}  // namespace
}  // namespace mokel::testing
