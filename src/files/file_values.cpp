/*
 * Converts numbers and texts between the program's values and the bytes in its files. A number
 * passes through a small buffer and the encode or decode function, which hold the byte layout and
 * touch no file. A text is gathered in a Collector and assigned at the end. Position and error
 * flag live in the shared FilesState; read_file_line and read_file_fixed also set the position
 * themselves.
 */
#include "files/file_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "files/file_access.h"
#include "text/number_text.h"

namespace mokel {
namespace {

constexpr uint8_t kCR = 13, kLF = 10, kBlank = 32;

// Rounding comes before limiting: 127.6 becomes 128 and is then held to 127 for Int8.
int32_t limited(long double x, int32_t lo, int32_t hi) {
  return std::clamp(nearest_int(double(x)), lo, hi);
}

// truncate(x + 0.5) limited to 0 .. 4294967295; not-a-number gives 0.
uint32_t unsigned32(long double x) {
  const long double v = x + 0.5L;
  // The negated test also catches not-a-number, for which v >= 0 is false. Both range tests must
  // precede the cast, which is undefined for a value that does not fit. A half goes up: 2.5
  // becomes 3.0 and gives 3.
  if (!(v >= 0)) return 0;
  if (v >= 4294967295.0L) return UINT32_MAX;
  return static_cast<uint32_t>(v);
}

// Lowest byte first. A negative number arrives wrapped modulo 2^32, so its low n bytes are its
// two's complement form: -2 as Int16 is 0xFFFFFFFE and gives FE FF. n must not exceed 4, as a
// shift by 32 is undefined.
void put_le(uint32_t v, int n, uint8_t* out) {
  for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get_le(const uint8_t* b, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= uint32_t(b[i]) << (8 * i);
  return v;
}

// Text bytes collected in pieces, the way the readers below take them.
struct Collector {
  std::string bytes;
  bool add(uint8_t b) {
    // The limit is tested before storing, so the byte that does not fit is dropped although the
    // reader has already consumed it.
    if (int64_t(bytes.size()) >= kMaxFileText) {
      set_file_error();
      return false;
    }
    bytes.push_back(static_cast<char>(b));
    return true;
  }
};

}  // namespace

int file_number_size(FileNumber kind) {
  switch (kind) {
    case FileNumber::Int8: case FileNumber::UInt8: return 1;
    case FileNumber::Int16: case FileNumber::UInt16: return 2;
    case FileNumber::Int24: case FileNumber::UInt24: return 3;
    case FileNumber::Int32: case FileNumber::UInt32: case FileNumber::Float: return 4;
    case FileNumber::Double: return 8;
  }
  return 1;
}

void encode_file_number(FileNumber kind, long double x, uint8_t* out) {
  switch (kind) {
    case FileNumber::Int8: put_le(uint32_t(limited(x, -128, 127)), 1, out); return;
    case FileNumber::UInt8: put_le(uint32_t(limited(x, 0, 255)), 1, out); return;
    case FileNumber::Int16: put_le(uint32_t(limited(x, -32768, 32767)), 2, out); return;
    case FileNumber::UInt16: put_le(uint32_t(limited(x, 0, 65535)), 2, out); return;
    case FileNumber::Int24: put_le(uint32_t(limited(x, -8388608, 8388607)), 3, out); return;
    case FileNumber::UInt24: put_le(uint32_t(limited(x, 0, 16777215)), 3, out); return;
    // No clamp is needed here: nearest_int gives an int32_t, whose range is the kind's.
    case FileNumber::Int32: put_le(uint32_t(nearest_int(double(x))), 4, out); return;
    case FileNumber::UInt32: put_le(unsigned32(x), 4, out); return;
    case FileNumber::Float: {
      const float f = static_cast<float>(x);
      std::memcpy(out, &f, 4);
      return;
    }
    case FileNumber::Double: {
      const double d = static_cast<double>(x);
      std::memcpy(out, &d, 8);
      return;
    }
  }
}

double decode_file_number(FileNumber kind, const uint8_t* b) {
  switch (kind) {
    case FileNumber::Int8: return int8_t(b[0]);
    case FileNumber::UInt8: return b[0];
    case FileNumber::Int16: return int16_t(get_le(b, 2));
    case FileNumber::UInt16: return get_le(b, 2);
    case FileNumber::Int24: {
      const uint32_t v = get_le(b, 3);
      // Bit 23 is the sign, and subtracting 2^24 extends it: FF FF FF is 16777215 and gives -1.
      return (v & 0x800000) ? double(int32_t(v) - 0x1000000) : double(v);
    }
    case FileNumber::UInt24: return get_le(b, 3);
    case FileNumber::Int32: return int32_t(get_le(b, 4));
    case FileNumber::UInt32: return get_le(b, 4);
    case FileNumber::Float: {
      float f;
      std::memcpy(&f, b, 4);
      return f;
    }
    case FileNumber::Double: {
      double d;
      std::memcpy(&d, b, 8);
      return d;
    }
  }
  return 0;
}

double read_file_number(FileNumber kind) {
  uint8_t b[8] = {};
  const int n = file_number_size(kind);
  // The loop does not stop at the end of the file, so the position moves by the full size. With
  // the single byte 05 left, an Int16 reads 05 00 and gives 5 with the error flag set.
  for (int i = 0; i < n; ++i) b[i] = read_byte();
  return decode_file_number(kind, b);
}

void write_file_number(FileNumber kind, long double x) {
  uint8_t b[8];
  encode_file_number(kind, x, b);
  write_block(b, file_number_size(kind));
}

void read_file_string(Text& out) {
  Collector c;
  for (uint8_t b = read_byte(); b != 0 && c.add(b); b = read_byte()) {}
  out.assign(c.bytes);
}

void read_file_line(Text& out) {
  Collector c;
  uint8_t b = read_byte();
  while (b != 0 && b != kCR && b != kLF && c.add(b)) b = read_byte();
  if (b == kCR || b == kLF) {
    // The byte after a line end belongs to it when it is the other half of the pair. Looking
    // at it must not count as a failed read when the line was the file's last.
    FilesState& s = files_state();
    const bool error_before = s.file_error;
    const int32_t after = s.input.pos;
    const uint8_t next = read_byte();
    // In "a CR LF b" the LF is swallowed and the next line starts at b. In "a CR CR b" the second
    // CR is put back and ends an empty line of its own.
    if (next != (b == kCR ? kLF : kCR)) {
      s.input.pos = after;
      s.file_error = error_before;
    }
  }
  out.assign(c.bytes);
}

void read_file_fixed(Text& out) {
  out.clear();
  FilesState& s = files_state();
  // A file that cannot be opened would give text_length blanks, which trimming removes.
  if (!open_input()) return;
  const int32_t n = std::max(1, s.text_length);
  Collector c;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t b = next_byte();
    // The call that met the end used up one of the n places: with n = 10 and 4 bytes left, that is
    // i = 4, and 5 places remain to skip.
    if (b == kPastEnd) {
      // Every further byte is a 0 past the end too, that is a trailing blank.
      s.input.pos = advanced(s.input.pos, n - i - 1);
      break;
    }
    if (!c.add(b <= 0 ? kBlank : uint8_t(b))) break;
  }
  while (!c.bytes.empty() && c.bytes.back() == ' ') c.bytes.pop_back();
  out.assign(c.bytes);
}

void write_file_string(const Text& t) {
  write_block(reinterpret_cast<const uint8_t*>(t.c_str()), t.length());
  write_byte(0);
}

void write_file_line(const Text& t) {
  static constexpr uint8_t kLineEnd[2] = {kCR, kLF};
  write_block(reinterpret_cast<const uint8_t*>(t.c_str()), t.length());
  write_block(kLineEnd, 2);
}

void write_file_fixed(const Text& t) {
  const int32_t n = std::max(1, files_state().text_length);
  const int32_t k = std::min(n, t.length());
  write_block(reinterpret_cast<const uint8_t*>(t.c_str()), k);
  uint8_t blanks[256];
  std::memset(blanks, kBlank, sizeof blanks);
  // left falls by the full buffer size even for a shorter last piece, which ends the loop: 600
  // blanks go out as 256, 256 and 88.
  for (int32_t left = n - k; left > 0; left -= int32_t(sizeof blanks))
    write_block(blanks, std::min(left, int32_t(sizeof blanks)));
}

}  // namespace mokel
