// dump followed by build gives the same image bytes: for the examples, for random programs
// written as source, for images with foreign IMPORT and PALETTE sections, and for random item
// records that no source would produce.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "asm/demo_image.h"
#include "asm/disassembler.h"
#include "asm/source_model.h"
#include "asm_fixtures.h"
#include "media/sprite_file.h"

namespace mokel::testing {
namespace {

// Prefixes used to tell which of the two text forms the disassembler chose. Their wording must
// match the first line of a dump exactly, as the tests compare it character by character.
const char kStructuredHeader[] = "# Program image written as source.";
const char kRecordsHeader[] = "# Program image written as explicit item records.";

// Dumps the image and builds the dump again; returns the dump.
std::string round_trip(const std::vector<uint8_t>& bytes, const std::string& what) {
  // These are EXPECT checks, so a failure is recorded under the label `what` and the function
  // still returns whatever text it has. Callers that loop look at HasFailure() to stop.
  std::string text, error;
  EXPECT_TRUE(disassemble(bytes, text, error)) << what << ": " << error;
  // The directory argument is empty here, unlike in tests whose source names media files, so the
  // dump has to carry its values inline.
  AsmResult again = assemble_text(text, "dump.mks", "");
  EXPECT_TRUE(again.ok) << what << ":\n" << again.diagnostics << "\n" << text;
  EXPECT_TRUE(again.image == bytes) << what << " does not rebuild to the same bytes:\n" << text;
  return text;
}

// rfind with start position 0 can match at the very beginning and nowhere else, so a long dump is
// not searched through.
bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::vector<std::filesystem::path> examples() {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(std::string(MOKEL_SOURCE_DIR) + "/examples"))
    if (e.path().extension() == ".mks") files.push_back(e.path());
  // Directory iteration has no fixed order; sorting makes the examples run, and fail, in the same
  // order everywhere.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(RoundTrip, Examples) {
  auto files = examples();
  // Without this floor the loop would pass having checked nothing if the directory held no .mks
  // files.
  ASSERT_GE(files.size(), 5u);
  for (const auto& f : files) {
    AsmResult r = assemble_file(f.string());
    ASSERT_TRUE(r.ok) << r.diagnostics;
    std::string dump = round_trip(r.image, f.filename().string());
    EXPECT_TRUE(starts_with(dump, kStructuredHeader)) << dump;
    // Dumping the rebuilt image writes the same text: the form is a fixed point.
    std::string again, error;
    ASSERT_TRUE(disassemble(assemble_text(dump, "d", "").image, again, error));
    EXPECT_EQ(again, dump);
  }
}

TEST(RoundTrip, EmbeddedDemoIsTheAssembledDemoSource) {
  AsmResult r = assemble_file(std::string(MOKEL_SOURCE_DIR) + "/examples/demo.mks");
  ASSERT_TRUE(r.ok) << r.diagnostics;
  std::span<const uint8_t> demo = demo_image();
  // The four-iterator form compares lengths as well, so an embedded demo that is just the
  // beginning of the assembled image does not pass.
  EXPECT_TRUE(std::equal(demo.begin(), demo.end(), r.image.begin(), r.image.end()));
  ProgramImage im;
  std::string error;
  ASSERT_TRUE(decode_image(demo, im, error)) << error;
  EXPECT_EQ(im.local.at(0).func_code, kFuncFunction);
}

// Values read from a sprite file and from run-length BMPs are dumped inline (the packed
// pictures as the image holds them) and rebuild to the same bytes, the dump being a fixed point.
TEST(RoundTrip, SpriteFilesAndRunLengthBitmaps) {
  TempDir dir;
  media::SpriteFileHead head;
  head.phases = 3;
  head.directions = 2;
  head.rest_phases = 2;
  head.width = 5;
  head.height = 4;
  head.delay = 0;
  head.level = -7;
  head.steps = 0.1;
  // One byte per pixel for every picture: 3 phases * 2 directions * 5 * 4 pixels = 120. The rest
  // phases add nothing to the count.
  std::vector<uint8_t> pixels(120);
  // Every seventh byte is 0 and the others follow a repeating pattern below 223: k = 1 gives 11, k
  // = 22 gives 242 % 223 = 19, k = 21 gives 0.
  for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = k % 7 ? static_cast<uint8_t>(k * 11 % 223) : 0;
  dir.write("walker.spr", media::write_sprite_file(head, pixels));
  std::vector<uint8_t> icon_runs;
  // One row per turn: 0, 4 starts four literal pixels (0 1 2 3 as nibbles), then comes a run
  // alternating 3 and 1, then the end-of-line mark 0, 0. Odd rows fill the width, 4 + 28 = 32;
  // even rows stop at 4 + 20 = 24 and leave eight pixels unset. No end-of-bitmap mark follows.
  for (int r = 0; r < 32; ++r) icon_runs.insert(icon_runs.end(), {0, 4, 0x01, 0x23, static_cast<uint8_t>(r % 2 ? 28 : 20), 0x31, 0, 0});
  dir.write("tile.bmp", rle_bmp_file(32, 32, 4, icon_runs, {0x000000, 0xFFFFFF, 0x95228C, 0x00FF00}));
  // Eight-bit runs for a 4 x 3 picture: a row of four 1s, a row of 1 1 2 2, then four literal
  // pixels 2 1 2 1 and the end-of-bitmap mark 0, 1.
  dir.write("sky.bmp", rle_bmp_file(4, 3, 8, {4, 1, 0, 0, 2, 1, 2, 2, 0, 0, 0, 4, 2, 1, 2, 1, 0, 1}, {0x000000, 0xFFFFFF, 0xFF0000}));
  // sky.bmp is read twice on purpose, once as a background and once as the single picture of a
  // sprite, so both ways of embedding a file are dumped.
  AsmResult r = assemble_text(R"(sprite walker = file "walker.spr"
picture tile = file "tile.bmp"
background sky = file "sky.bmp"
sprite framed = sprite 1 1
  file "sky.bmp"
program
  walker.sprite_visible = true
)",
                              "test.mks", dir.path());
  ASSERT_TRUE(r.ok) << r.diagnostics;
  std::string dump = round_trip(r.image, "sprite file and run-length BMPs");
  // The head's fields must come back as readable settings. 0.1 has no exact binary form, yet the
  // short decimal has to rebuild the same double, which the byte comparison above has checked.
  EXPECT_NE(dump.find("sprite walker = sprite 3 2 rest=2 width=5 height=4 delay=0 level=-7 steps=0.1\n"),
            std::string::npos)
      << dump;
  std::string again, error;
  ASSERT_TRUE(disassemble(assemble_text(dump, "d", "").image, again, error)) << error;
  EXPECT_EQ(again, dump);
}

// ---- random programs as source ---------------------------------------------------------------

class ProgramWriter {
 public:
  // Every choice is drawn from this one generator, so the seed printed with a failure brings the
  // same program back in the same build.
  explicit ProgramWriter(uint32_t seed) : rng_(seed) {}

  // Writes one whole program, in an order that puts each name before its uses: globals, functions,
  // then the main block. The lists of names are not reset, so a writer is good for a single call.
  std::string write() {
    std::string out;
    // In one program out of three, adds a value of 1 to 20 bytes. Its name goes into no variable
    // list, so no generated command refers to it and the round trip has to keep it all the same.
    if (chance(3)) out += "value picture res" + std::to_string(names_++) + " = packed " + hex(1 + pick(20)) + "\n";
    int globals = 1 + pick(5);
    for (int i = 0; i < globals; ++i) out += declaration(0, globals_);
    if (chance(2)) out += list(0, globals_);
    int functions = pick(3);
    for (int i = 0; i < functions; ++i) {
      // A grouped function is the group's child and so is written two columns further in; the
      // others start at column 0.
      bool grouped = chance(4);
      if (grouped) out += "group \"g" + std::to_string(i) + "\"\n";
      out += function(grouped ? 2 : 0);
    }
    out += "program" + std::string(chance(2) ? " \"Caption " + std::to_string(pick(9)) + "\"" : "") + "\n";
    std::vector<Var> locals;
    for (int i = pick(3); i > 0; --i) out += declaration(2, locals);
    out += block(2, vars(locals), 0);
    return out;
  }

 private:
  // `type` holds a kFunc... code; var_of compares it to find a variable that fits the place being
  // written.
  struct Var {
    std::string name;
    int32_t type;
  };
  // The inputs are kept so that a later call can name them when it passes arguments.
  struct Fn {
    std::string name;
    std::vector<Var> ins;
  };

  // Gives 0 to n - 1; n must be above zero, as it is the divisor. Taking the remainder directly
  // avoids the standard distributions, whose results differ between libraries.
  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  // True about once in `one_in` draws: chance(3) holds when pick(3) gives 0.
  bool chance(int one_in) { return pick(one_in) == 0; }
  std::string pad(int n) { return std::string(n, ' '); }
  std::string hex(int bytes) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < bytes; ++i) {
      s += d[pick(16)];
      s += d[pick(16)];
    }
    return s;
  }
  // Covers the empty text, letters beyond ASCII, escapes, and the lone surrogate D800, which has
  // no valid UTF-8 form and so cannot be dumped as a plain character.
  std::string text_literal() {
    static const char* texts[] = {"\"\"", "\"Ahoj\"", "\"žluťoučký kůň\"", "\"tab\\there\"", "\"\\u{D800}x\"",
                                  "\"quote \\\" and \\\\\""};
    return texts[pick(6)];
  }
  std::string number_literal() {
    static const char* nums[] = {"0", "12.5", "-3", ".5", "1e3", "7"};
    return nums[pick(6)];
  }
  // Returns what follows the "=" of a declaration. Maps and sprites span several lines and are
  // written by declaration() itself, so they end in the empty default.
  std::string value_of(int32_t type) {
    switch (type) {
      case kFuncNumber: {
        // inf and nan may appear here because a declaration accepts them; number_literal() leaves
        // them out, since an expression refuses them.
        static const char* v[] = {"1", "-0", "2.5e-7", "inf", "nan", "123456789.125"};
        return v[pick(6)];
      }
      case kFuncText: return text_literal();
      case kFuncLogic: return chance(2) ? "true" : std::to_string(pick(256));
      case kFuncIcon: return "packed " + hex(1 + pick(40));
      case kFuncPicture: return "packed " + std::to_string(1 + pick(4)) + " " + std::to_string(1 + pick(4)) + " " + hex(3);
      // Gives 0 to 7 bytes of samples although a frame of two 16-bit channels takes 4, so empty
      // sounds and incomplete frames have to survive too.
      case kFuncSound: return "pcm rate=" + std::to_string(8000 + pick(3000)) + " channels=2 bits=16 " + hex(pick(8));
      case kFuncMusic: return "midi " + hex(pick(60));
      default: return "";
    }
  }
  // Writes one variable, ending in a newline, and appends exactly one entry to `into`. function()
  // relies on that when it takes locals.back() as the parameter just written.
  std::string declaration(int indent, std::vector<Var>& into) {
    static const int32_t types[] = {kFuncNumber, kFuncText, kFuncLogic, kFuncIcon, kFuncPicture,
                                    kFuncSound,  kFuncMusic, kFuncMap, kFuncSprite};
    // The bound must equal the length of `types`; a larger one would read past the array.
    int32_t type = types[pick(9)];
    std::string name = "v" + std::to_string(names_++);
    std::string line = pad(indent) + source::word_of_type(type) + " " + name;
    // Maps and sprites always get a value, with their rows two columns deeper. A map here is 2 x
    // 1: one row of two cells, the first either a number pair or ".".
    if (type == kFuncMap) {
      line += " = map 2 1\n" + pad(indent + 2) + (chance(2) ? "0:0x8000001" : ".") + " 3\n";
    } else if (type == kFuncSprite) {
      // One phase in two directions needs two picture lines; the second holds no bytes, which
      // tests an empty picture.
      line += " = sprite 1 2 delay=" + std::to_string(pick(200)) + "\n";
      line += pad(indent + 2) + "packed " + hex(2) + "\n" + pad(indent + 2) + "packed\n";
    } else {
      if (chance(4)) line += " = " + value_of(type);
      if (chance(6)) line += " [disabled]";
      line += "\n";
    }
    into.push_back({name, type});
    return line;
  }
  std::string list(int indent, std::vector<Var>& into) {
    std::string name = "l" + std::to_string(names_++);
    std::string out = pad(indent) + "list " + name + " size " + std::to_string(1 + pick(9));
    if (chance(2)) out += " index " + std::to_string(pick(3));
    if (chance(2)) out += " step -1";
    out += "\n";
    // The items go into the same list as other variables, so commands can use them directly by
    // name. The list's own entry follows them.
    for (int i = 1 + pick(2); i > 0; --i) out += declaration(indent + 2, into);
    into.push_back({name, kFuncList});
    return out;
  }
  std::string function(int indent) {
    Fn fn{"f" + std::to_string(names_++), {}};
    std::string out = pad(indent) + "function " + fn.name + "\n";
    std::vector<Var> locals;
    for (int i = pick(3); i > 0; --i) {
      // declaration() starts its line with the indent. Cutting it off lets "in " stand before the
      // type word: "    number v3" becomes "    in number v3". Further rows of a map or sprite
      // keep their own deeper indent.
      std::string d = declaration(indent + 2, locals);
      out += pad(indent + 2) + "in " + d.substr(indent + 2);
      fn.ins.push_back(locals.back());
    }
    if (chance(2)) out += pad(indent + 2) + "out " + declaration(indent + 2, locals).substr(indent + 2);
    for (int i = pick(3); i > 0; --i) out += declaration(indent + 2, locals);
    if (chance(3)) out += list(indent + 2, locals);
    // A copy taken after the declarations, so the nested function and the body below see the
    // globals, the parameters and the locals.
    std::vector<Var> visible = vars(locals);
    if (chance(3)) {
      std::string nested = "n" + std::to_string(names_++);
      out += pad(indent + 2) + "function " + nested + "\n";
      // Starting at depth 2 leaves room for one more level of blocks, since command() opens none
      // beyond that depth.
      out += block(indent + 4, visible, 2);
      // Recorded after its body is written, so the nested function does not call itself, while the
      // outer body can call it.
      nested_.push_back(nested);
    }
    out += block(indent + 2, visible, 0);
    // The nested name is known inside its outer function alone; dropping it here keeps later
    // functions and the main block from calling it.
    nested_.clear();
    // Added last, so the body above cannot name its own function. Calls go from later code to
    // earlier functions, with no recursion.
    functions_.push_back(fn);
    return out;
  }
  // Joins both lists without looking for clashes: names come from one counter, so a local does not
  // hide a global.
  std::vector<Var> vars(const std::vector<Var>& locals) {
    std::vector<Var> v = globals_;
    v.insert(v.end(), locals.begin(), locals.end());
    return v;
  }
  // Picks at random among the variables of that type, or returns null if there is none; callers
  // then write something else. The pointer leads into `vs` and is valid as long as that vector is.
  const Var* var_of(const std::vector<Var>& vs, int32_t type) {
    std::vector<const Var*> m;
    for (const Var& v : vs)
      if (v.type == type) m.push_back(&v);
    return m.empty() ? nullptr : m[pick(static_cast<int>(m.size()))];
  }
  std::string number_expr(const std::vector<Var>& vs, int depth) {
    // Beyond depth 2 just a literal or a variable is possible, which ends the recursion. If k is 1
    // and no number variable exists, control runs down to the literal at the end.
    int k = pick(depth > 2 ? 2 : 6);
    if (k == 1) {
      if (const Var* v = var_of(vs, kFuncNumber)) return v->name;
    }
    if (k == 2) return "(sum " + number_expr(vs, depth + 1) + " " + number_expr(vs, depth + 1) + ")";
    if (k == 3) return "(num [name=\"3,5\"])";
    if (k == 4) return "pi";
    if (k == 5) return "(difference " + number_expr(vs, depth + 1) + " [disabled])";
    return number_literal();
  }
  std::string logic_expr(const std::vector<Var>& vs) {
    int k = pick(4);
    if (k == 0) return "true";
    if (k == 1) return "(less " + number_expr(vs, 1) + " " + number_expr(vs, 1) + ")";
    if (k == 2) {
      if (const Var* v = var_of(vs, kFuncLogic)) return v->name;
    }
    return "(logic_not false)";
  }
  std::string text_expr(const std::vector<Var>& vs) {
    int k = pick(4);
    if (k == 0) {
      if (const Var* v = var_of(vs, kFuncText)) return v->name;
    }
    if (k == 1) return "(number_text " + number_expr(vs, 1) + ")";
    if (k == 2) return "(text_join " + text_literal() + " new_line)";
    return text_literal();
  }
  std::string command(int indent, const std::vector<Var>& vs, int depth) {
    std::string p = pad(indent);
    // Cases 0 to 6 are single commands or calls and stay possible at any depth. The rest, mostly
    // commands with blocks, are left out beyond depth 2, so nesting comes to an end.
    switch (pick(depth > 2 ? 7 : 12)) {
      case 0: {
        if (const Var* v = var_of(vs, kFuncNumber)) return p + v->name + " = " + number_expr(vs, 0) + "\n";
        return p + "wait\n";
      }
      case 1: return p + "console_write " + text_expr(vs) + "\n";
      case 2: return p + "draw_line (width: " + number_expr(vs, 1) + ") (colour: 3)\n";
      case 3: return p + "@9999 [flags=0x80]\n";
      case 4: return p + "wait [disabled]\n";
      case 5: {
        if (const Var* l = var_of(vs, kFuncList)) return p + l->name + ".list_index = " + number_expr(vs, 1) + "\n";
        return p + "break\n";
      }
      case 6: {
        if (functions_.empty()) return p + "return\n";
        const Fn& f = functions_[pick(static_cast<int>(functions_.size()))];
        std::string out = p + f.name + "\n";
        // Half of the number parameters, on average, are set on indented lines below the call.
        // Parameters of other types are left out, so calls with missing arguments are covered too.
        for (const Var& in : f.ins)
          if (in.type == kFuncNumber && chance(2)) out += p + "  " + in.name + " = " + number_expr(vs, 1) + "\n";
        return out;
      }
      case 7: return p + "while " + logic_expr(vs) + "\n" + block(indent + 2, vs, depth + 1);
      case 8: {
        std::string out = p + "if " + logic_expr(vs) + "\n" + block(indent + 2, vs, depth + 1);
        // Both parts are optional and drawn separately, so an "else" can follow the "if" directly
        // or an "else if".
        if (chance(2)) out += p + "else if true\n" + block(indent + 2, vs, depth + 1);
        if (chance(2)) out += p + "else\n" + block(indent + 2, vs, depth + 1);
        return out;
      }
      case 9: return p + "repeat " + number_expr(vs, 1) + "\n" + block(indent + 2, vs, depth + 1);
      case 10: return p + "group\n" + block(indent + 2, vs, depth + 1);
      default: {
        // A function gets at most one nested function, so index 0 is the one in reach. While the
        // nested body itself is written the list is empty and the labelled command is used.
        if (!nested_.empty()) return p + nested_[0] + "\n";
        return p + "console_write \"x\" [name=\"label\"]\n";
      }
    }
  }
  std::string block(int indent, const std::vector<Var>& vs, int depth) {
    std::string out;
    // One to four commands: a block is never empty, so every header that opens one has something
    // below it.
    for (int i = 1 + pick(4); i > 0; --i) out += command(indent, vs, depth);
    return out;
  }

  std::mt19937 rng_;
  // Shared by all kinds of names, so a number is not used twice whatever letter stands before it.
  int names_ = 0;
  std::vector<Var> globals_;
  std::vector<Fn> functions_;
  std::vector<std::string> nested_;
};

TEST(RoundTrip, RandomProgramsKeepTheStructuredForm) {
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    std::string src = ProgramWriter(seed).write();
    AsmResult r = assemble_text(src, "random.mks", "");
    ASSERT_TRUE(r.ok) << "seed " << seed << ":\n" << r.diagnostics << src;
    std::string dump = round_trip(r.image, "seed " + std::to_string(seed));
    EXPECT_TRUE(starts_with(dump, kStructuredHeader)) << "seed " << seed << ":\n" << src << "\n----\n" << dump;
    // The checks above let the loop go on; stopping here reports the first bad seed without
    // repeating its long output for the others.
    if (HasFailure()) break;
  }
}

// ---- images no assembler made ------------------------------------------------------------------

// Reverses IMPORT (adding a name no item uses) and remaps the references; replaces the palette.
ProgramImage with_foreign_tables(ProgramImage im) {
  // Item records refer to names by position, so reversing the table and putting one name in front
  // moves every index. Old index i becomes n - 1 - i by the reversal and n - i after the
  // insertion: with three names, 0 goes to 3 and 2 to 1, and 0 is the unused one.
  std::vector<std::string> names(im.imports.rbegin(), im.imports.rend());
  names.insert(names.begin(), "unused_element");
  int32_t n = static_cast<int32_t>(im.imports.size());
  // References to other sections keep their index, since just the import table has been
  // rearranged.
  for (auto* tree : {&im.global, &im.local, &im.program})
    for (ItemRecord& r : *tree)
      if (r.ref_block == kSecImport) r.ref_index = n - r.ref_index;
  im.imports = names;
  im.palette.assign(256, 0x00123456);
  return im;
}

TEST(RoundTrip, ForeignImportAndPaletteKeepTreesAndValues) {
  AsmResult r = assemble_file(std::string(MOKEL_SOURCE_DIR) + "/examples/functions.mks");
  ASSERT_TRUE(r.ok) << r.diagnostics;
  ProgramImage im;
  std::string error;
  ASSERT_TRUE(decode_image(r.image, im, error)) << error;
  // The function takes its image by value, so `im` stays as it was and can serve as the expected
  // result at the end.
  ProgramImage foreign = with_foreign_tables(im);
  std::vector<uint8_t> bytes = write_image(foreign);
  std::string dump = round_trip(bytes, "foreign tables");
  EXPECT_TRUE(starts_with(dump, kStructuredHeader)) << dump;
  EXPECT_NE(dump.find("\nimport\n  \"unused_element\"\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\npalette\n  00123456"), std::string::npos) << dump;
  // Without the explicit tables the same text builds our own IMPORT and PALETTE, and the
  // trees and values stay those of the original.
  std::string body = dump.substr(dump.find("\nfunction "));
  Built own = build(body);
  ASSERT_TRUE(own.ok) << own.diagnostics;
  // Compares the whole image, tables included: the rebuilt tables have to equal the ones the
  // assembler made the first time.
  EXPECT_EQ(own.image, im);
}

TEST(RoundTrip, OverriddenFieldsStayInTheStructuredForm) {
  AsmResult r = assemble_file(std::string(MOKEL_SOURCE_DIR) + "/examples/counting.mks");
  ASSERT_TRUE(r.ok) << r.diagnostics;
  ProgramImage im;
  std::string error;
  ASSERT_TRUE(decode_image(r.image, im, error)) << error;
  struct Change {
    const char* what;
    void (*apply)(ProgramImage&);
  };
  // The positions refer to the records of counting.mks and are not checked against the tree sizes,
  // so an edit to that example can move or remove the items changed here.
  const Change changes[] = {
      {"raw flag bits", [](ProgramImage& m) { m.program[3].flags |= 0x60; }},
      {"disabled by bit 7", [](ProgramImage& m) { m.program[2].flags |= 0x80; }},
      {"icon index", [](ProgramImage& m) { m.program[1].icon_index = 3; }},
      {"name index of a command", [](ProgramImage& m) { m.program[1].name_index = 0; }},
      {"reference outside IMPORT", [](ProgramImage& m) { m.program[1].ref_block = -1; }},
      {"unknown func code", [](ProgramImage& m) { m.program[1].func_code = 31999; }},
      {"data on a command", [](ProgramImage& m) { m.program[1].data_block = 6; m.program[1].data_index = 0; }},
      {"shared initial value", [](ProgramImage& m) { m.local[6].data_index = m.local[5].data_index; }},
  };
  for (const Change& c : changes) {
    // Each change starts from a fresh copy, so the overrides are tested one at a time and do not
    // pile up.
    ProgramImage changed = im;
    c.apply(changed);
    std::string dump = round_trip(write_image(changed), c.what);
    EXPECT_TRUE(starts_with(dump, kStructuredHeader)) << c.what << ":\n" << dump;
  }
}

// Random records and value sections, with every field free: most of these trees have no
// structured form, and the record form must still rebuild them exactly.
ProgramImage random_image(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  // Gives 0 to n bytes, n being the largest length and not the exact one.
  auto bytes = [&](int n) {
    std::vector<uint8_t> b(static_cast<size_t>(pick(n + 1)));
    for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
    return b;
  };
  // Three times in four a small number, so that many links and indexes point at something that may
  // exist; otherwise any 32-bit value, negative ones included.
  auto any32 = [&]() {
    static const int32_t small[] = {-1, 0, 1, 2, 3, 4, 7, 12};
    return pick(4) ? small[pick(8)] : static_cast<int32_t>(rng());
  };
  ProgramImage im;
  for (int i = pick(5); i > 0; --i) {
    // Names are arbitrary bytes, so they may be empty, hold a NUL or not be valid UTF-8.
    std::vector<uint8_t> b = bytes(6);
    im.imports.emplace_back(b.begin(), b.end());
  }
  if (pick(2)) im.imports.push_back("while");
  im.class_section = {pick(9), bytes(5)};
  im.struc_section = {pick(3), bytes(3)};
  static const int32_t funcs[] = {1, 2, 3, 6, 16, 17, 27, 43, 47, 51, 53, 54, 56, 64, 244, 245, 255, 399, 31999};
  for (auto* tree : {&im.global, &im.local, &im.program})
    for (int i = pick(25); i > 0; --i) {
      // Two times in three the flags stay within the low byte; otherwise all 32 bits are random.
      int32_t flags = pick(3) ? pick(256) : static_cast<int32_t>(rng());
      tree->push_back({flags, any32(), any32(), any32(), any32(), any32(), any32(), funcs[pick(19)]});
    }
  for (int i = pick(4); i > 0; --i) {
    // Filling a double from random bits reaches NaNs with any payload, infinities and subnormal
    // numbers. memcpy moves the bits without converting them.
    uint64_t bits = (static_cast<uint64_t>(rng()) << 32) | rng();
    double d;
    std::memcpy(&d, &bits, 8);
    im.reals.push_back(pick(2) ? d : pick(100) - 50.5);
  }
  for (int i = pick(6); i > 0; --i) {
    std::u16string t;
    // Two characters in three are lower-case letters. The others are any 16-bit unit, so unpaired
    // surrogates occur.
    for (int k = pick(6); k > 0; --k) t += static_cast<char16_t>(pick(3) ? 'a' + pick(26) : rng());
    im.texts.push_back(t);
  }
  for (int i = pick(4); i > 0; --i) im.bools.push_back(static_cast<uint8_t>(rng()));
  for (int i = pick(3); i > 0; --i) im.icons.push_back({bytes(20)});
  for (int i = pick(3); i > 0; --i) {
    // Sides run from -1 to 2. The cell count below is 0 unless both are positive; otherwise -1 x
    // -1 would multiply to one cell.
    MapRecord m{pick(4) - 1, pick(4) - 1, {}};
    int64_t n = m.width > 0 && m.height > 0 ? int64_t{m.width} * m.height : 0;
    for (int64_t k = 0; k < n; ++k) m.cells.push_back({any32(), static_cast<uint32_t>(rng())});
    im.maps.push_back(m);
  }
  for (int i = pick(3); i > 0; --i) im.pictures.push_back({any32(), any32(), bytes(9)});
  for (int i = pick(3); i > 0; --i) {
    SpriteRecord s;
    s.phases = pick(4) - 1;
    s.directions = pick(3);
    s.rest_phases = any32();
    // The size is drawn without regard to the picture bytes, and the width may be negative: the
    // record form has to carry it as it stands.
    s.width = static_cast<int16_t>(rng());
    s.height = static_cast<int16_t>(pick(40));
    s.delay = any32();
    s.level = any32();
    uint64_t bits = (static_cast<uint64_t>(rng()) << 32) | rng();
    std::memcpy(&s.steps, &bits, 8);
    // As with maps, both factors must be positive: -1 phases in 2 directions gives no pictures
    // rather than a negative count.
    int n = s.phases > 0 && s.directions > 0 ? s.phases * s.directions : 0;
    for (int k = 0; k < n; ++k) s.pictures.push_back(bytes(4));
    im.sprites.push_back(s);
  }
  for (int i = pick(3); i > 0; --i)
    im.sounds.push_back({any32(), static_cast<int16_t>(rng()), static_cast<uint8_t>(rng()),
                         static_cast<uint8_t>(rng()), bytes(9)});
  for (int i = pick(3); i > 0; --i) im.music.push_back({bytes(40)});
  if (pick(2)) im.palette = source::standard_palette_words();
  else
    for (int i = pick(5); i > 0; --i) im.palette.push_back(rng());
  return im;
}

TEST(RoundTrip, RandomRecordsRebuildExactly) {
  // One fixed seed and one generator for the whole loop, so image number i is the same on every
  // run.
  std::mt19937 rng(2024);
  int records_form = 0;
  for (int i = 0; i < 300; ++i) {
    std::vector<uint8_t> bytes = write_image(random_image(rng));
    // Decoding first shows that the random image is readable, so a failure further down concerns
    // the dump or its rebuilding.
    ProgramImage decoded;
    std::string error;
    ASSERT_TRUE(decode_image(bytes, decoded, error)) << error;
    std::string dump = round_trip(bytes, "random image " + std::to_string(i));
    records_form += starts_with(dump, kRecordsHeader);
    if (HasFailure()) break;
  }
  EXPECT_GT(records_form, 0);  // the record form was really exercised
}

TEST(RoundTrip, VeryDeepTreesUseTheRecordForm) {
  AsmResult r = assemble_text("program\n", "p", "");
  ProgramImage im;
  std::string error;
  ASSERT_TRUE(decode_image(r.image, im, error)) << error;
  // A chain of 50000 items, each the only child of the one before.
  for (int i = 0; i < 50000; ++i) im.program.push_back({kItemHasChildren, -1, -1, -1, -1, -1, -1, 1});
  // The last item has no child flag and so ends the chain.
  im.program.push_back({0, -1, -1, -1, -1, -1, -1, 1});
  // The record that was there before has to open the chain, or the items added would not be its
  // descendants.
  im.program[0].flags |= kItemHasChildren;
  std::string dump = round_trip(write_image(im), "deep chain");
  EXPECT_TRUE(starts_with(dump, kRecordsHeader));
}

TEST(RoundTrip, DamagedImagesAreRefusedWithAMessage) {
  std::string text, error;
  std::vector<uint8_t> junk(600, 0x41);
  EXPECT_FALSE(disassemble(junk, text, error));
  EXPECT_NE(error.find("MOK"), std::string::npos) << error;
  // Flipped bytes anywhere in a real image: either it is dumped so that it rebuilds to
  // itself, or it is refused with a message.
  AsmResult r = assemble_file(std::string(MOKEL_SOURCE_DIR) + "/examples/lists.mks");
  ASSERT_TRUE(r.ok);
  std::mt19937 rng(5);
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<uint8_t> bytes = r.image;
    // Up to four bytes change: a position can be drawn twice, and a new value can equal the old
    // one, so some trials may leave the image as it was.
    for (int k = 0; k < 4; ++k) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
    // Both strings are reused between trials. A message left from an earlier one would satisfy the
    // check below that a refusal explains itself.
    text.clear();
    error.clear();
    ProgramImage im;
    std::string decode_error;
    bool decodes = decode_image(bytes, im, decode_error);
    bool dumped = disassemble(bytes, text, error);
    // The disassembler has to accept exactly the images the decoder accepts.
    EXPECT_EQ(dumped, decodes) << error;
    if (dumped) {
      AsmResult again = assemble_text(text, "d", "");
      // The comparison is with the decoded image written out again, not with `bytes`, so a changed
      // byte that decoding does not keep is no mismatch.
      EXPECT_TRUE(again.ok && again.image == write_image(im)) << again.diagnostics;
    } else {
      EXPECT_FALSE(error.empty());
    }
    if (HasFailure()) return;
  }
}

TEST(RoundTrip, SourceIsToldFromImagesByContent) {
  AsmResult r = assemble_text("program\n", "p", "");
  ASSERT_TRUE(r.ok);
  std::string src = "# comment\nprogram \"Ahoj\"\n";
  // Begins with the MZ signature of DOS and Windows programs, so a foreign binary is tried as well
  // as one of our own images.
  std::vector<uint8_t> exe = {'M', 'Z', 0x90, 0, 3, 0};
  EXPECT_FALSE(looks_like_source(r.image));
  EXPECT_FALSE(looks_like_source(exe));
  EXPECT_TRUE(looks_like_source({reinterpret_cast<const uint8_t*>(src.data()), src.size()}));
}

}  // namespace
}  // namespace mokel::testing
