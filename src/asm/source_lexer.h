// The lexical layer of the program source format: lines, indentation and tokens.
//
// A source file is UTF-8 text. Each non-blank line is one record of the tree: its indentation
// (spaces only) places it under the nearest less-indented line before it, and its tokens say
// what it is. `#` starts a comment that runs to the end of the line. Nothing here knows what
// the words mean; the assembler gives them meaning.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mokel::source {

// Collects `file:line:column: message` reports. Reporting stops counting past a limit so a
// badly broken file does not produce megabytes of text.
class Diagnostics {
 public:
  explicit Diagnostics(std::string file) : file_(std::move(file)) {}
  void error(int line, int column, const std::string& message);
  bool any() const { return count_ > 0; }
  const std::string& text() const { return text_; }
  const std::string& file() const { return file_; }

 private:
  static constexpr int kMaxReports = 100;
  std::string file_;
  std::string text_;
  int count_ = 0;
};

enum class TokKind : uint8_t {
  Word,    // a run of characters that are not blanks, quotes or punctuation
  String,  // "..." (text holds the characters between the quotes, escapes not yet decoded)
  Name,    // `...` a name that is not a plain word (same escapes as strings)
  LParen,
  RParen,
  LBrack,
  RBrack,
  Equals,
  Colon,
  Comma,
};

struct Token {
  TokKind kind = TokKind::Word;
  std::string text;
  int column = 1;  // 1-based, counted in characters
};

struct Line {
  int number = 0;  // 1-based
  int indent = 0;  // leading spaces
  std::vector<Token> tokens;
  std::vector<Line> children;  // the lines indented under this one
  int end_column = 1;          // column just past the last token
};

// How deep lines may nest. Deeper indentation is reported; it would only make the trees the
// assembler walks recursively deeper than any program needs.
inline constexpr int kMaxSourceDepth = 200;

// Splits the text into a forest of lines by indentation. Reports tabs in indentation,
// unterminated quotes and indentation that matches no enclosing level.
std::vector<Line> lex_source(std::string_view text, Diagnostics& diag);

// Decodes the body of a String or Name token to UTF-16: UTF-8 characters, and the escapes
// \\ \" \` \n \r \t \0, \xHH (one code unit) and \u{H...} (one code point, or one unit for a
// lone surrogate). Returns false with a message on a bad escape or malformed UTF-8.
bool decode_utf16(std::string_view body, std::u16string& out, std::string& error);
// Decodes to code page 1250 bytes: characters are converted, \xHH is the byte itself.
bool decode_cp1250(std::string_view body, std::string& out, std::string& error);
// As decode_utf16, giving UTF-8 (for file names); \xHH stands for U+00HH.
bool decode_utf8(std::string_view body, std::string& out, std::string& error);

// Quoting for the writer: the body of a String/Name token that decodes back to exactly `s`.
std::string quote_utf16(std::u16string_view s, char quote = '"');
std::string quote_cp1250(std::string_view s);

// UTF-16 to UTF-8 for names that hold no lone surrogates; false when one does.
bool utf16_to_utf8(std::u16string_view s, std::string& out);
std::u16string utf8_to_utf16(std::string_view s);  // input known to be valid UTF-8

// A word the lexer reads back as one Word token and that reads as a plain name: not empty,
// not starting with a digit, '-', '.', or '@', holding no '.' and no character the lexer
// splits at.
bool is_plain_word(std::string_view s);

}  // namespace mokel::source
