// Values in the program's files: numbers as little-endian integers of 1 to 4 bytes or IEEE
// floats, texts as their raw code page 1250 bytes with a 0 byte, a line end or a fixed length.
//
// Numbers are written from the program's number by the conversion of each kind (integers
// rounded to nearest with ties to even and limited to the kind's range) and read back as the
// stored value. Reads take their bytes one by one through read_byte, so reading past the end
// of the file gives 0 bytes, sets the error flag and still moves the position.
#pragma once

#include <cstdint>

#include "text/text.h"

namespace mokel {

enum class FileNumber : uint8_t { Int8, UInt8, Int16, UInt16, Int24, UInt24, Int32, UInt32, Float, Double };

// The bytes a number of the kind takes in a file: 1, 2, 3, 4 or 8.
int file_number_size(FileNumber kind);
// The stored form of x, in file_number_size(kind) bytes at out.
void encode_file_number(FileNumber kind, long double x, uint8_t* out);
// The value stored in the bytes at b.
double decode_file_number(FileNumber kind, const uint8_t* b);

double read_file_number(FileNumber kind);
void write_file_number(FileNumber kind, long double x);

// The longest text one read collects; a longer one is cut there and sets the error flag.
inline constexpr int32_t kMaxFileText = 0x40000000;

// Bytes up to the first 0 byte, which is consumed (the end of the file ends it too).
void read_file_string(Text& out);
// Bytes up to CR, LF or a 0 byte (the end of the file). A CR followed by LF, or an LF followed
// by CR, ends the line as a pair; so CR, LF, CR LF and LF CR each end one line.
void read_file_line(Text& out);
// Exactly text_length bytes, 0 bytes read as blanks, trailing blanks removed.
void read_file_fixed(Text& out);

// The text's bytes and a 0 byte / CR LF / exactly text_length bytes (cut or padded with blanks).
void write_file_string(const Text& t);
void write_file_line(const Text& t);
void write_file_fixed(const Text& t);

}  // namespace mokel
