// The computations behind the text functions, free of the execution engine. Counts and
// positions arrive as integers already (the handlers convert numbers with nearest_int) and
// are clamped to the text: no position outside a text is ever read.
#pragma once

#include <cstdint>

#include "functions/date_time.h"
#include "text/text.h"

namespace mokel {

// The first n characters: n <= 0 gives the empty text, n beyond the length the whole text.
Text text_left(const Text& t, int32_t n);
// From position p to the end: p <= 0 gives the whole text, p at or past the end the empty one.
Text text_from(const Text& t, int32_t p);

// One character of code v & 255; code 0 gives a text of length 1 holding a 0 byte.
Text char_text(int32_t v);
// Two digits with a leading zero; negative values give "00", values above 99 give "99".
Text text_two_digits(int32_t v);
// Eight upper-case hexadecimal digits of the 32-bit value: -1 gives "FFFFFFFF".
Text text_hex(int32_t v);
// Code 0..255 of the first character; 0 for the empty text.
int32_t char_code(const Text& t);

// Word n (from 0) of a command line: words are separated by codes 1..32 outside quotes; a
// quote is removed from the word, a doubled quote stands for one. A negative n or an n past the
// last word gives the empty text.
Text command_line_word(const Text& line, int32_t n);

// Dates and times as texts. A day, month or hour shown as "d", "m" or "h" has a leading space
// instead of a zero; years have four digits (more beyond 9999).
Text date_text_dmy(const DateTimeFields& f);  // " 5.03.1999"
Text date_text_mdy(const DateTimeFields& f);  // " 3/05/1999"
Text date_text_ymd(const DateTimeFields& f);  // "1999-03-05"
Text time_text(const DateTimeFields& f);      // " 9:05:07"
Text time_text_12(const DateTimeFields& f);   // " 9:05:07a", "12:00:00p", "12:30:00a"

}  // namespace mokel
