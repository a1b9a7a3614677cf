// Mistakes in source text: each is reported as file:line:column with a clear message, and no
// image is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <regex>

#include "asm_fixtures.h"
#include "media/sprite_file.h"

namespace mokel::testing {
namespace {

// One row of a test table: what labels the case in a failure message, and source is a whole
// program with its own line breaks, so the line numbers in report count from its start.
struct ErrorCase {
  const char* what;
  const char* source;
  const char* report;  // the start of the report line it must produce
};

// Assembles one case and checks that it fails, yields no image bytes and mentions the expected
// report. The report is searched for anywhere in the diagnostics, so further messages may stand
// before or after it. dir is the folder for media files and can stay empty for sources that use
// none.
void expect_report(const ErrorCase& c, const std::string& dir = "") {
  AsmResult r = assemble_text(c.source, "test.mks", dir);
  EXPECT_FALSE(r.ok) << c.what;
  EXPECT_TRUE(r.image.empty()) << c.what;
  EXPECT_NE(r.diagnostics.find(c.report), std::string::npos)
      << c.what << "\nexpected: " << c.report << "\ngot:\n" << r.diagnostics;
}

// Lines and columns count from 1, and the column is that of the offending word, not of the line's
// first item. In "  console_write greting" two spaces, thirteen letters and one space come first,
// so the name starts at column 17.
TEST(AssemblerErrors, NamesParametersAndValues) {
  const ErrorCase cases[] = {
      {"unknown name", "program\n  console_write greting\n", "test.mks:2:17: unknown name 'greting'"},
      {"unknown name in a nested operand", "program\n  wait (sum 1 (product x 2))\n",
       "test.mks:2:24: unknown name 'x'"},
      {"wrong short parameter", "program\n  draw_line (widht: 2)\n",
       "test.mks:2:14: wrong parameter 'widht' for 'draw_line' (its parameters: "},
      {"parameter of another element", "program\n  draw_line\n    sound_play_volume 1\n",
       "test.mks:3:5: wrong parameter: 'sound_play_volume' is not a parameter of 'draw_line'"},
      {"short parameter without element", "number n\nprogram\n  n = (x: 1)\n",
       "test.mks:3:8: 'x:' names a parameter, but the item above is no built-in element"},
      {"argument the function lacks", "number b\nfunction f\n  in number a\nprogram\n  f\n    b = 1\n",
       "test.mks:6:5: function 'f' has no parameter 'b'"},
      {"argument without its name", "function f\n  in number a\nprogram\n  f 2\n",
       "test.mks:4:5: 'f' takes its arguments by name: (NAME VALUE), or NAME = VALUE on a line below"},
      {"a global under a call", "number b\nfunction f\n  in number a\nprogram\n  f\n    b\n",
       "test.mks:6:5: 'f' takes its arguments by name"},
      {"declared twice", "number x\ntext x\nprogram\n", "test.mks:2:6: 'x' is already declared at line 1"},
      {"'=' after a built-in", "program\n  wait = 3\n", "test.mks:2:8: only a variable, a list or a function call takes '='"},
      {"unknown attribute", "program\n  wait [colour=3]\n", "test.mks:2:9: unknown attribute 'colour'"},
      {"unknown element after a dot", "sprite s\nprogram\n  s.sprite_zz = 1\n",
       "test.mks:3:3: 'sprite_zz' is no built-in element"},
      {"value of the wrong form", "picture p = 5\nprogram\n", "test.mks:1:13: not a value of this type"},
      {"shared value of another type", "text t\npicture p = t\nprogram\n",
       "test.mks:2:13: 't' holds a value of another type"},
      {"unknown icon", "program\n  colour [icon=nothing]\n", "test.mks:2:16: unknown icon 'nothing'"},
      {"bad number constant", "program\n  wait 12x\n", "test.mks:2:8: '12x' is not a number"},
      {"map row missing", "map m = map 2 2\n  . .\nprogram\n", "test.mks:1:13: the map has 2 rows but 1 indented lines follow"},
      {"map row too long", "map m = map 1 1\n  . .\nprogram\n", "test.mks:2:5: this row has more than 1 cells"},
      {"sprite pictures missing", "sprite s = sprite 2 1\n  packed\nprogram\n", "test.mks:1:19: the sprite has 2 pictures"},
      {"unknown setting", "sound s = pcm speed=3\nprogram\n", "test.mks:1:15: unknown setting 'speed'"},
  };
  for (const ErrorCase& c : cases) expect_report(c);
}

// Layout mistakes point at the first character after the indentation, as in 3:3 for a line
// indented by two. A tab is reported at its own column. An unclosed parenthesis is reported where
// it opens, since its missing partner has no position.
TEST(AssemblerErrors, LayoutAndNesting) {
  const ErrorCase cases[] = {
      {"dedent to no level", "program\n    wait\n  wait\n", "test.mks:3:3: bad indentation"},
      {"tab", "program\n\twait\n", "test.mks:2:1: tab in indentation: indent with spaces"},
      {"indented first line", "  program\n", "test.mks:1:3: bad indentation"},
      {"declaration inside a command", "program\n  while true\n    number x\n",
       "test.mks:3:5: bad nesting: declarations stand directly in a function"},
      {"function inside a command", "program\n  repeat 2\n    function f\n",
       "test.mks:3:5: bad nesting: 'function' is declared at the top level or directly in a function"},
      {"command at the top level", "console_on\nprogram\n",
       "test.mks:1:1: 'console_on' cannot stand at the top level"},
      {"no main function", "number x\n", "test.mks:1:1: the program has no 'program' block"},
      {"two main functions", "program\nprogram\n", "test.mks:2:1: a second 'program' block"},
      {"else without if", "program\n  wait\n  else\n", "test.mks:3:3: 'else' without an 'if' line before it"},
      {"unterminated text", "program\n  console_write \"abc\n", "test.mks:2:17: unterminated text"},
      {"unclosed parenthesis", "program\n  wait (sum 1 2\n", "test.mks:2:8: this '(' is not closed on this line"},
      {"stray parenthesis", "program\n  wait 1)\n", "test.mks:2:9: this ')' has no '(' before it"},
      {"bad escape", "program\n  console_write \"a\\q\"\n", "test.mks:2:17: unknown escape \\q"},
      {"mixed group", "program\n  group\n    number a\n    wait\n",
       "test.mks:4:5: a group holds either declarations or commands"},
  };
  for (const ErrorCase& c : cases) expect_report(c);
}

// Two limits are tested separately, because lines nest through indentation and items through
// parentheses on a single line. Both inputs go far beyond their limit, so the assembler has to
// stop descending instead of following the nesting to its end.
TEST(AssemblerErrors, DeepNestingIsRefusedNotFollowed) {
  std::string lines = "program\n";
  for (int i = 1; i < 400; ++i) lines += std::string(i, ' ') + "group\n";
  AsmResult r = assemble_text(lines, "deep.mks", "");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.diagnostics.find("deep.mks:201:201: the lines nest too deeply"), std::string::npos) << r.diagnostics;
  std::string parens = "program\n  wait";
  for (int i = 0; i < 5000; ++i) parens += " (sum";
  parens += " 1" + std::string(5000, ')') + "\n";
  r = assemble_text(parens, "deep.mks", "");
  EXPECT_FALSE(r.ok);
  // The failure message is cut to 300 characters because the diagnostics of such an input could be
  // very long.
  EXPECT_NE(r.diagnostics.find("the items nest too deeply"), std::string::npos) << r.diagnostics.substr(0, 300);
}

// An unknown command, an unknown operand and an unknown attribute stand on three separate lines.
// Each must be reported, so the assembler has to carry on after a bad line and also after a bad
// part inside a line.
TEST(AssemblerErrors, EveryMistakeIsReportedNotJustTheFirst) {
  AsmResult r = assemble_text("program\n  wiat\n  console_write nobody\n  wait [bad]\n", "t.mks", "");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.diagnostics.find("t.mks:2:3: unknown name 'wiat'"), std::string::npos) << r.diagnostics;
  EXPECT_NE(r.diagnostics.find("t.mks:3:17: unknown name 'nobody'"), std::string::npos) << r.diagnostics;
  EXPECT_NE(r.diagnostics.find("t.mks:4:9: unknown attribute 'bad'"), std::string::npos) << r.diagnostics;
}

TEST(AssemblerErrors, MissingAndBadMediaFiles) {
  TempDir dir;
  dir.write("small.png", png_file(16, 16, std::vector<uint32_t>(256, 0xFF00FF00)));
  std::vector<uint8_t> wav = wav_file(8000, 1, 8, std::vector<uint8_t>(100, 128));
  // 100 samples were written and ten bytes are cut from the end without touching the chunk's
  // length field, which explains the 100 claimed and 90 present in the expected report.
  wav.resize(wav.size() - 10);  // the data chunk now claims more than the file holds
  dir.write("cut.wav", wav);
  std::vector<uint8_t> bmp = bmp_file(4, 4, 24, std::vector<uint32_t>(16, 0));
  // Four pixels of three bytes make a row of 12 bytes, already a multiple of four, so there is no
  // padding and the lost byte belongs to the pixel data.
  bmp.resize(bmp.size() - 1);
  dir.write("cut.bmp", bmp);
  dir.write("empty.mid", midi_file(0));
  std::vector<uint8_t> png = png_file(32, 32, std::vector<uint32_t>(1024, 0xFF0000FF));
  png.resize(png.size() / 2);
  dir.write("cut.png", png);
  dir.write("noise.wav", {'R', 'I', 'F', 'F', 1, 2, 3});
  media::SpriteFileHead head;
  head.phases = 2;
  // Two phases with the header's other counts left at their defaults need two pixels of 1 x 1;
  // dropping the last byte leaves the file one short.
  std::vector<uint8_t> spr = media::write_sprite_file(head, std::vector<uint8_t>(2, 5));
  spr.pop_back();
  dir.write("cut.spr", spr);
  // Byte 8 is the low byte of the direction count, after four letters and the 32-bit phase count.
  // The buffer is still the shortened one, so the range report expected for flat.spr also shows
  // that the header is checked before the length of the pixel data.
  spr[8] = 0;  // no directions
  dir.write("flat.spr", spr);
  // The two short files differ in their fourth letter: this one fails on its signature, the next
  // has the right signature and fails because the header ends after seven bytes.
  dir.write("noise.spr", {'M', 'S', 'P', 'X', 1, 2, 3});
  dir.write("short.spr", {'M', 'S', 'P', 'R', 1, 2, 3});
  // The column is that of the quoted file name, not of the word `file`. Where the file was opened,
  // its name follows the position, and then the reason. The case with a missing file ends its
  // expected text at the quote, so the path after it isn't compared.
  const ErrorCase cases[] = {
      {"missing file", "picture p = file \"nope.png\"\nprogram\n", "test.mks:1:18: cannot open '"},
      {"icon of the wrong size", "picture p = file \"small.png\"\nprogram\n",
       "test.mks:1:18: an icon is 32 x 32 pixels; this picture is 16 x 16"},
      {"truncated WAV", "sound s = file \"cut.wav\"\nprogram\n",
       "test.mks:1:16: cut.wav: truncated WAV file: the 'data' chunk claims 100 bytes but only 90 follow"},
      {"WAV that is no WAV", "sound s = file \"noise.wav\"\nprogram\n",
       "test.mks:1:16: noise.wav: not a WAV file"},
      {"BMP pixels past the end", "background b = file \"cut.bmp\"\nprogram\n",
       "test.mks:1:21: cut.bmp: bad BMP file: the pixel data runs past the end of the file"},
      {"MIDI without tracks", "music m = file \"empty.mid\"\nprogram\n",
       "test.mks:1:16: empty.mid: bad MIDI file: it has no track"},
      {"truncated PNG", "background b = file \"cut.png\"\nprogram\n", "test.mks:1:21: cut.png: truncated PNG file"},
      {"sprite file cut short", "sprite s = file \"cut.spr\"\nprogram\n",
       "test.mks:1:17: cut.spr: truncated sprite file: its colour table or pixel data end early"},
      {"sprite file header out of range", "sprite s = file \"flat.spr\"\nprogram\n",
       "test.mks:1:17: flat.spr: bad sprite file: its header is out of range (2 phases, 0 directions, 1 rest "
       "phases, 1 x 1 pixels, delay 55, steps 8, 223 colours, packing 1)"},
      {"sprite file that is none", "sprite s = file \"noise.spr\"\nprogram\n",
       "test.mks:1:17: noise.spr: not a sprite file (it does not start with MSPR)"},
      {"sprite file header cut short", "sprite s = file \"short.spr\"\nprogram\n",
       "test.mks:1:17: short.spr: truncated sprite file: the header is cut short"},
      {"sprite file as a picture", "background b = file \"noise.spr\"\nprogram\n",
       "test.mks:1:21: noise.spr: not a PNG or BMP picture"},
      {"bad sprite frame", "sprite s = sprite 1 1\n  file \"cut.bmp\"\nprogram\n",
       "test.mks:2:8: cut.bmp: bad BMP file"},
  };
  for (const ErrorCase& c : cases) expect_report(c, dir.path());
}

// Damaged copies of the examples: the assembler either builds them or reports, every report
// line in the file:line:column form, and never crashes or hangs.
TEST(AssemblerErrors, RandomlyDamagedSourceIsReportedSafely) {
  // The second alternative admits the closing line about too many errors, which has no line and
  // column.
  const std::regex report(R"(^t\.mks:\d+:\d+: .+$|^t\.mks: too many errors.*$)");
  // The fixed seed makes the generator produce the same sequence on each run, which helps to
  // repeat a failure.
  std::mt19937 rng(99);
  static const char kNoise[] = "()[]=:,\"`#@.-0123456789abcxyz \n\t\\";
  for (const auto& e : std::filesystem::directory_iterator(std::string(MOKEL_SOURCE_DIR) + "/examples")) {
    if (!e.is_regular_file() || e.path().extension() != ".mks") continue;  // media beside the sources
    std::ifstream in(e.path());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (int trial = 0; trial < 200; ++trial) {
      std::string damaged = text;
      // One to four edits per trial. The loop also ends once the text is empty, because the
      // remainder by its size would then divide by zero.
      for (int k = 1 + static_cast<int>(rng() % 4); k > 0 && !damaged.empty(); --k) {
        size_t at = rng() % damaged.size();
        switch (rng() % 3) {
          // sizeof counts the terminating zero of the array, so one is subtracted to keep it out
          // of the choice.
          case 0: damaged[at] = kNoise[rng() % (sizeof kNoise - 1)]; break;
          // Removes one to eight characters; erase stops at the end of the text when fewer are
          // left.
          case 1: damaged.erase(at, 1 + rng() % 8); break;
          default: damaged.insert(at, 1, kNoise[rng() % (sizeof kNoise - 1)]); break;
        }
      }
      AsmResult r = assemble_text(damaged, "t.mks", "");
      // Three results have to agree: success means no diagnostics and a non-empty image, failure
      // means at least one message and no image.
      EXPECT_EQ(r.ok, r.diagnostics.empty());
      EXPECT_EQ(r.ok, !r.image.empty());
      std::istringstream lines(r.diagnostics);
      for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(std::regex_match(line, report)) << line << "\nin:\n" << damaged;
      // Stops at the first damaged text that fails, so its full source in the message isn't buried
      // under further trials.
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace mokel::testing
