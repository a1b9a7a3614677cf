#include "functions/text_ops.h"

namespace mokel {

Text text_left(const Text& t, int32_t n) {
  if (n <= 0) return Text();
  return t.left(n);
}

Text text_from(const Text& t, int32_t p) {
  if (p <= 0) return t;
  if (p >= t.length()) return Text();
  return t.right(t.length() - p);
}

Text char_text(int32_t v) {
  const char c = static_cast<char>(v & 255);
  return Text(&c, 1);
}

Text text_two_digits(int32_t v) {
  Text t;
  t.append_digits2(v < 0 ? 0 : v > 99 ? 99 : v);
  return t;
}

Text text_hex(int32_t v) { return Text::hex8(static_cast<uint32_t>(v)); }

int32_t char_code(const Text& t) { return t.empty() ? 0 : static_cast<unsigned char>(t.c_str()[0]); }

namespace {

bool is_blank(unsigned char c) { return c >= 1 && c <= 32; }
// A word ends at a code 0..32 outside quotes; bytes of 128 and more never end it.
bool ends_word(unsigned char c) { return c <= 32; }

// The word without its quotes, a doubled quote kept as one.
Text without_quotes(const Text& word) {
  const char* s = word.c_str();
  const int len = word.length();
  Text out;
  for (int i = 0; i < len; ++i) {
    if (s[i] != '"') {
      out.append(s[i]);
    } else if (i + 1 < len && s[i + 1] == '"') {
      out.append('"');
      ++i;
    }
  }
  return out;
}

}  // namespace

Text command_line_word(const Text& line, int32_t n) {
  if (n < 0) return Text();
  const auto* s = reinterpret_cast<const unsigned char*>(line.c_str());
  const int len = line.length();
  int pos = 0, end = 0;
  for (int32_t pass = 0; pass <= n; ++pass) {
    while (pos < len && is_blank(s[pos])) ++pos;
    end = pos;
    bool in_quotes = false;
    while (end < len && !(ends_word(s[end]) && !in_quotes)) {
      if (s[end] == '"') in_quotes = !in_quotes;
      ++end;
    }
    if (pass < n) {
      if (end == pos) return Text();  // no further word (or a 0 byte stops the line)
      pos = end;
    }
  }
  // A word that is one pair of quotes and nothing else is the empty argument: the doubled
  // quote could not stand for it anywhere else, and a lone quote is written otherwise.
  if (end - pos == 2 && s[pos] == '"' && s[pos + 1] == '"') return Text();
  return without_quotes(line.mid(pos, end - pos));
}

namespace {

void append_year(Text& t, int32_t year) {
  if (year > 9999) {
    t.append(Text::from_int(year));
  } else {
    t.append_digits4(year);
  }
}

void append_clock(Text& t, int32_t hour, const DateTimeFields& f) {
  t.append_digits2_padded(hour);
  t.append(':');
  t.append_digits2(f.minute);
  t.append(':');
  t.append_digits2(f.second);
}

}  // namespace

Text date_text_dmy(const DateTimeFields& f) {
  Text t;
  t.append_digits2_padded(f.day);
  t.append('.');
  t.append_digits2(f.month);
  t.append('.');
  append_year(t, f.year);
  return t;
}

Text date_text_mdy(const DateTimeFields& f) {
  Text t;
  t.append_digits2_padded(f.month);
  t.append('/');
  t.append_digits2(f.day);
  t.append('/');
  append_year(t, f.year);
  return t;
}

Text date_text_ymd(const DateTimeFields& f) {
  Text t;
  append_year(t, f.year);
  t.append('-');
  t.append_digits2(f.month);
  t.append('-');
  t.append_digits2(f.day);
  return t;
}

Text time_text(const DateTimeFields& f) {
  Text t;
  append_clock(t, f.hour, f);
  return t;
}

Text time_text_12(const DateTimeFields& f) {
  Text t;
  const int32_t h = f.hour % 12;
  append_clock(t, h == 0 ? 12 : h, f);
  t.append(f.hour < 12 ? 'a' : 'p');
  return t;
}

}  // namespace mokel
