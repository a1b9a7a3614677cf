#include "core/command_line.h"

namespace mokel {
namespace {

// The bytes that end a word outside quotes (codes 0 .. 32).
bool ends_word(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

// The reader turns a run of k quotes into k / 2 quotes (rounded down) and ends a word at a
// blank only while it has passed an even number of quotes. A doubled quote therefore adds
// one quote and leaves the quoting as it was, and one pair of lone quotes around the whole
// word keeps its blanks inside: a run of quotes at either end then holds one odd quote, which
// still reads as the doubled ones alone.
std::string quote_command_word(std::string_view word) {
  bool blank = word.empty();
  for (char c : word) blank = blank || ends_word(c);
  std::string out;
  if (blank) out.push_back('"');
  for (char c : word) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  if (blank) out.push_back('"');
  return out;
}

// A lone quote is the one argument the reader cannot take from the middle of a line: its
// pair of quotes is the empty argument, and three quotes leave the rest of the line quoted.
// As the last argument nothing follows, so three quotes read as one.
std::string program_command_line(std::string_view program, const std::vector<std::string>& args) {
  std::string line = quote_command_word(program);
  for (size_t k = 0; k < args.size(); ++k) {
    line.push_back(' ');
    line += args[k] == "\"" && k + 1 == args.size() ? "\"\"\"" : quote_command_word(args[k]);
  }
  return line;
}

std::string windows_path(std::string_view posix_path) {
  std::string out = "C:";
  for (char c : posix_path) out.push_back(c == '/' ? '\\' : c);
  if (out == "C:") out += '\\';
  return out;
}

}  // namespace mokel
