// Lines, indentation and tokens of the source format.
#include "asm/source_lexer.h"

#include <cstdio>

#include "text/codepage.h"

namespace mokel::source {

// Turns source text into a forest of lines and converts quoted bodies to and from their escaped
// form. lex_source cuts the text into physical lines and measures each indentation; LineLexer then
// fills a Line with tokens and Nester hangs it under its parent. Both report to one shared
// Diagnostics and lexing carries on after an error. Quoted tokens keep their escapes; the decode
// functions resolve them later through decode_pieces, which gives code points and raw units that
// each target encoding treats in its own way. The quote functions go the other way and choose
// escapes those decoders accept.
void Diagnostics::error(int line, int column, const std::string& message) {
  ++count_;
  // count_ goes up before this test, so any() stays true while text_ stops growing: message 100 is
  // still written, followed by the notice, and message 101 adds nothing.
  if (count_ > kMaxReports) return;
  text_ += file_ + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message + "\n";
  if (count_ == kMaxReports) text_ += file_ + ": too many errors; stopping the report here\n";
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_punct(char c) {
  return c == '(' || c == ')' || c == '[' || c == ']' || c == '=' || c == ':' || c == ',';
}
// Both LineLexer and is_plain_word use this set, so a character added here also stops being
// allowed in plain names.
bool splits_word(char c) { return is_blank(c) || is_punct(c) || c == '"' || c == '`' || c == '#'; }
// UTF-8 bytes of the form 10xxxxxx continue a character, so column counts skip them.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Callers test is_punct first, so the default case is reached only by a comma. A new punctuation
// character needs a case here as well, or it would come out as Comma.
TokKind punct_kind(char c) {
  switch (c) {
    case '(': return TokKind::LParen;
    case ')': return TokKind::RParen;
    case '[': return TokKind::LBrack;
    case ']': return TokKind::RBrack;
    case '=': return TokKind::Equals;
    case ':': return TokKind::Colon;
    default: return TokKind::Comma;
  }
}

// Tokenises one physical line (without its indentation). Columns count characters.
class LineLexer {
 public:
  LineLexer(std::string_view s, int line, int indent, Diagnostics& diag)
      : s_(s), line_(line), col_(indent + 1), diag_(diag) {}

  // An unterminated quote ends the scan early; tokens read before it stay in the line, and
  // end_column keeps its default.
  void run(Line& out) {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (is_blank(c)) {
        advance(1);
      } else if (c == '#') {
        // Only a # outside quotes gets here, because quoted() consumes whole bodies. It needs no
        // blank before it: abc#x gives the word abc and a comment.
        break;
      } else if (c == '"' || c == '`') {
        if (!quoted(out, c)) return;
      } else if (is_punct(c)) {
        out.tokens.push_back({punct_kind(c), std::string(1, c), col_});
        advance(1);
      } else {
        word(out);
      }
    }
    out.end_column = col_;
  }

 private:
  // Moves n bytes but counts a column only for bytes that start a character, so a two-byte letter
  // is one column. It stops at the end of the line, which lets callers ask for 2 bytes when only 1
  // is left.
  void advance(size_t n) {
    for (size_t i = 0; i < n && pos_ < s_.size(); ++i, ++pos_)
      if (!is_continuation(static_cast<unsigned char>(s_[pos_]))) ++col_;
  }
  // run() calls this only at a character that does not split words, so the token has at least one
  // byte and the scan moves on.
  void word(Line& out) {
    size_t start = pos_;
    int col = col_;
    while (pos_ < s_.size() && !splits_word(s_[pos_])) advance(1);
    out.tokens.push_back({TokKind::Word, std::string(s_.substr(start, pos_ - start)), col});
  }
  // The token's column is that of the opening quote, while its text leaves out both quotes and
  // keeps escapes as written.
  bool quoted(Line& out, char q) {
    int col = col_;
    advance(1);
    // In the loop below a backslash takes the next byte with it, so in "a\"b" the inner quote does
    // not end the text. If that byte starts a longer character, its remaining bytes follow one at
    // a time without adding columns.
    size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] != q) advance(s_[pos_] == '\\' ? 2 : 1);
    if (pos_ >= s_.size()) {
      diag_.error(line_, col, q == '"' ? "unterminated text: the closing \" is missing"
                                       : "unterminated name: the closing ` is missing");
      return false;
    }
    out.tokens.push_back({q == '"' ? TokKind::String : TokKind::Name,
                          std::string(s_.substr(start, pos_ - start)), col});
    advance(1);
    return true;
  }

  std::string_view s_;
  size_t pos_ = 0;
  int line_;
  int col_;
  Diagnostics& diag_;
};

// Places lines into the forest: a line goes under the nearest earlier line with a smaller
// indentation; siblings must share one indentation.
class Nester {
 public:
  explicit Nester(Diagnostics& diag) : diag_(diag) {}

  // After the loop, open_ holds just the ancestors of this line, with rising indents. For indents
  // 0, 2, 4, 2 the last line closes 4 and the earlier 2, and goes under 0.
  void add(Line&& line) {
    while (!open_.empty() && open_.back()->indent >= line.indent) open_.pop_back();
    // open_.size() is the number of ancestors. A line with 200 of them is dropped and not opened,
    // so deeper lines after it meet the same test; too_deep_ keeps this to one report.
    if (open_.size() >= static_cast<size_t>(kMaxSourceDepth)) {
      if (!too_deep_) diag_.error(line.number, line.indent + 1, "the lines nest too deeply");
      too_deep_ = true;
      return;
    }
    std::vector<Line>* siblings = &roots_;
    if (open_.empty()) {
      if (line.indent != 0) {
        diag_.error(line.number, line.indent + 1,
                    "bad indentation: no line above this one is indented less");
        // Every root thus has indent 0, and a later indented line finds a root open, so this error
        // can arise only for the first line placed.
        line.indent = 0;
      }
    } else {
      siblings = &open_.back()->children;
      // The line is reported but still placed. With indents 0, 4, 2 the third line goes under the
      // first, beside the line at 4, and later siblings are compared with its 2.
      if (!siblings->empty() && siblings->back().indent != line.indent)
        diag_.error(line.number, line.indent + 1,
                    "bad indentation: this line is indented " + std::to_string(line.indent) +
                        " spaces, but the lines before it at this level are indented " +
                        std::to_string(siblings->back().indent));
    }
    // Only ancestors stay open, and none of them lives in *siblings, so the push cannot
    // invalidate an open pointer.
    siblings->push_back(std::move(line));
    open_.push_back(&siblings->back());
  }
  // Call it once, after the last add(): it moves the roots out of the nester.
  std::vector<Line> take() { return std::move(roots_); }

 private:
  Diagnostics& diag_;
  std::vector<Line> roots_;
  std::vector<Line*> open_;  // the chain of lines the next line may nest under
  bool too_deep_ = false;
};

}  // namespace

std::vector<Line> lex_source(std::string_view text, Diagnostics& diag) {
  // A leading UTF-8 byte order mark is dropped, or it would become part of the first word.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::pair<int, std::string_view>> physical;
  int number = 0;
  size_t start = 0;
  // The <= lets the text after the last newline count as a line even when empty; it yields no
  // tokens and is skipped later. A carriage return before the newline stays in the line, where
  // is_blank covers it.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    physical.push_back({++number, text.substr(start, end - start)});
    start = end + 1;
  }
  Nester nester(diag);
  for (auto [num, s] : physical) {
    size_t indent = 0;
    while (indent < s.size() && (s[indent] == ' ' || s[indent] == '\t')) {
      if (s[indent] == '\t') {
        diag.error(num, static_cast<int>(indent) + 1, "tab in indentation: indent with spaces");
        break;
      }
      ++indent;
    }
    while (indent < s.size() && s[indent] == '\t') ++indent;
    if (size_t nul = s.find('\0'); nul != std::string_view::npos) {
      // A NUL cannot be part of any token; the line is not read, so it is reported once.
      int col = 1;
      // Counts characters rather than bytes, to match the columns LineLexer reports.
      for (size_t k = 0; k < nul; ++k) col += is_continuation(static_cast<unsigned char>(s[k])) ? 0 : 1;
      diag.error(num, col, "NUL byte");
      continue;
    }
    Line line;
    line.number = num;
    line.indent = static_cast<int>(indent);
    LineLexer(s.substr(indent), num, line.indent, diag).run(line);
    // Blank and comment-only lines never reach the nester, so the number of spaces before a
    // comment does not affect the tree.
    if (line.tokens.empty()) continue;
    nester.add(std::move(line));
  }
  return nester.take();
}

namespace {

// Reads one UTF-8 code point; false on malformed input.
bool next_code_point(std::string_view s, size_t& i, uint32_t& cp) {
  auto c = static_cast<unsigned char>(s[i]);
  // n is the number of continuation bytes the lead byte calls for, or -1 for a byte that cannot
  // start a character. The caller must make sure i is inside s.
  int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  if (n < 0 || i + n >= s.size()) return false;
  // The mask keeps the payload bits of the lead byte: 5, 4 or 3 for n = 1, 2 or 3. For C3 A9, C3
  // gives 3, and 3 << 6 combined with 0x29 gives U+00E9.
  cp = n == 0 ? c : c & (0x3Fu >> n);
  for (int k = 1; k <= n; ++k) {
    auto d = static_cast<unsigned char>(s[i + k]);
    if (!is_continuation(d)) return false;
    cp = (cp << 6) | (d & 0x3F);
  }
  // The smallest value each length may encode; C0 80 decodes to 0, which is below 0x80, and is
  // refused as overlong. On failure i is left alone, which utf8_to_utf16 relies on to step past
  // one byte.
  static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  i += n + 1;
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One element of a decoded body: a code point, or (for \xHH) a raw unit.
struct Piece {
  uint32_t value;
  bool raw;
};

// On failure out holds the pieces read so far. The decoders pass a local vector and clear their
// own result only after success, so an escape error leaves the caller's string unchanged.
bool decode_pieces(std::string_view s, std::vector<Piece>& out, std::string& error) {
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '\\') {
      uint32_t cp;
      if (!next_code_point(s, i, cp)) {
        error = "malformed UTF-8 in a quoted text";
        return false;
      }
      out.push_back({cp, false});
      continue;
    }
    // quoted() cannot produce such a body, since a backslash there takes the next byte along; for
    // other bodies this keeps s[i + 1] in range.
    if (i + 1 >= s.size()) {
      error = "a \\ at the end of a quoted text";
      return false;
    }
    char e = s[i + 1];
    i += 2;
    switch (e) {
      case '\\': out.push_back({'\\', false}); break;
      case '"': out.push_back({'"', false}); break;
      case '`': out.push_back({'`', false}); break;
      case 'n': out.push_back({'\n', false}); break;
      case 'r': out.push_back({'\r', false}); break;
      case 't': out.push_back({'\t', false}); break;
      // Takes just the one digit: \012 is a NUL followed by the characters 12.
      case '0': out.push_back({0, false}); break;
      case 'x': {
        // Exactly two digits are read, so \x411 is 0x41 followed by the character 1.
        int h = i < s.size() ? hex_value(s[i]) : -1;
        int l = i + 1 < s.size() ? hex_value(s[i + 1]) : -1;
        if (h < 0 || l < 0) {
          error = "\\x needs two hexadecimal digits";
          return false;
        }
        out.push_back({static_cast<uint32_t>(h * 16 + l), true});
        i += 2;
        break;
      }
      case 'u': {
        size_t close = s.find('}', i);
        // The distance limit of 7 allows six digits between the braces, so v stays at or below
        // 0xFFFFFF and cannot overflow before the range check.
        if (i >= s.size() || s[i] != '{' || close == std::string_view::npos || close == i + 1 ||
            close - i > 7) {
          error = "\\u needs the form \\u{hex digits}";
          return false;
        }
        uint32_t v = 0;
        for (size_t k = i + 1; k < close; ++k) {
          int d = hex_value(s[k]);
          if (d < 0) {
            error = "\\u needs the form \\u{hex digits}";
            return false;
          }
          v = v * 16 + d;
        }
        if (v > 0x10FFFF) {
          error = "\\u{...} is beyond U+10FFFF";
          return false;
        }
        out.push_back({v, v >= 0xD800 && v <= 0xDFFF});
        i = close + 1;
        break;
      }
      default:
        error = std::string("unknown escape \\") + e;
        return false;
    }
  }
  return true;
}

// U+20AC, for example, becomes E2 82 AC. Surrogates are not refused here; callers must filter them
// first.
void append_utf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// U+1F600 leaves 0xF600 after the subtraction, giving the pair D83D DE00.
void append_utf16(uint32_t cp, std::u16string& out) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

std::string hex_escape(const char* fmt, unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// The escape a writer uses for a character that is not written as itself.
bool escape_char(uint32_t c, char quote, std::string& out) {
  switch (c) {
    case '\\': out += "\\\\"; return true;
    case '\n': out += "\\n"; return true;
    case '\r': out += "\\r"; return true;
    case '\t': out += "\\t"; return true;
    case 0: out += "\\0"; return true;
    default: break;
  }
  // Only the quote in use is escaped, so a double quote inside a backquoted name is written as it
  // is.
  if (c == static_cast<unsigned char>(quote)) {
    out += '\\';
    out += quote;
    return true;
  }
  return false;
}

}  // namespace

bool decode_utf16(std::string_view body, std::u16string& out, std::string& error) {
  std::vector<Piece> pieces;
  if (!decode_pieces(body, pieces, error)) return false;
  out.clear();
  for (Piece p : pieces) {
    if (p.raw)
      out += static_cast<char16_t>(p.value);
    else
      append_utf16(p.value, out);
  }
  return true;
}

bool decode_cp1250(std::string_view body, std::string& out, std::string& error) {
  std::vector<Piece> pieces;
  if (!decode_pieces(body, pieces, error)) return false;
  out.clear();
  for (Piece p : pieces) {
    // A raw byte skips the conversion, so \xHH can express bytes that have no character in the
    // code page.
    if (p.raw && p.value <= 0xFF) {
      out += static_cast<char>(p.value);
      continue;
    }
    // A question mark is read as a failed conversion, so a real one is told apart by its own code
    // point below.
    char c = p.value < 0x10000 ? utf16_unit_to_cp1250(static_cast<char16_t>(p.value)) : '?';
    if (c == '?' && p.value != '?') {
      error = "a character that code page 1250 cannot hold (write it as \\xHH)";
      return false;
    }
    out += c;
  }
  return true;
}

bool decode_utf8(std::string_view body, std::string& out, std::string& error) {
  std::vector<Piece> pieces;
  if (!decode_pieces(body, pieces, error)) return false;
  out.clear();
  for (Piece p : pieces) {
    if (p.value >= 0xD800 && p.value <= 0xDFFF) {
      error = "a lone surrogate cannot stand in a file name";
      return false;
    }
    append_utf8(p.value, out);
  }
  return true;
}

std::string quote_utf16(std::u16string_view s, char quote) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      append_utf8(0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00), out);
      ++i;
      continue;
    }
    if (escape_char(c, quote, out)) continue;
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
      out += hex_escape("\\x%02X", c);
    else if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF)
      out += hex_escape("\\u{%X}", c);
    else
      append_utf8(c, out);
  }
  return out;
}

std::string quote_cp1250(std::string_view s) {
  std::string out;
  for (char ch : s) {
    auto b = static_cast<unsigned char>(ch);
    if (escape_char(b, '"', out)) continue;
    char16_t u = cp1250_char_to_utf16(b);
    // A byte is written as a character only if it converts back to the same byte; otherwise \xHH
    // keeps it exact.
    if (b < 0x20 || b == 0x7F || u == 0xFFFD || (u >= 0x80 && u < 0xA0) ||
        utf16_unit_to_cp1250(u) != ch)
      out += hex_escape("\\x%02X", b);
    else
      append_utf8(u, out);
  }
  return out;
}

// On false, out holds the part converted before the lone surrogate.
bool utf16_to_utf8(std::u16string_view s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      append_utf8(0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00), out);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return false;
    } else {
      append_utf8(c, out);
    }
  }
  return true;
}

std::u16string utf8_to_utf16(std::string_view s) {
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    uint32_t cp;
    if (!next_code_point(s, i, cp)) {
      // Stepping one byte after a bad sequence guarantees that the loop ends.
      out += u'\uFFFD';
      ++i;
      continue;
    }
    append_utf16(cp, out);
  }
  return out;
}

bool is_plain_word(std::string_view s) {
  if (s.empty()) return false;
  char c = s[0];
  if ((c >= '0' && c <= '9') || c == '-' || c == '.' || c == '@') return false;
  for (char ch : s) {
    auto b = static_cast<unsigned char>(ch);
    if (splits_word(ch) || ch == '.' || b < 0x20 || b == 0x7F || ch == '\\') return false;
  }
  // Only well-formed UTF-8 without control characters reads back unchanged.
  size_t i = 0;
  while (i < s.size()) {
    uint32_t cp;
    if (!next_code_point(s, i, cp)) return false;
    // The lexer does not split at these characters, so they need their own test; U+FEFF at the
    // start of a text would even be stripped by lex_source.
    if ((cp >= 0x80 && cp < 0xA0) || cp == 0xA0 || cp == 0xFEFF || cp == 0x2028 || cp == 0x2029)
      return false;
  }
  return true;
}

}  // namespace mokel::source
