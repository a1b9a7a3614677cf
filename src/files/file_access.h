// The program's two files: the input file every read takes its bytes from and the output file
// every write goes to, each with its name, its byte position and a 60 KiB window, and the
// sticky file error flag.
//
// A file is opened on its first use and closed again after 10 ticks without use (file_tick),
// on a name change, before a file operation and at the end of the run, so that other programs
// can use it meanwhile; names and positions survive the closing and the next use reopens it
// transparently. Reads go through the input cache (refilled with 15 KiB kept before the
// position, so short moves back stay in it); writes collect in the output buffer, which holds
// one contiguous run of the file and is written out when a write falls outside that run or the
// file is closed. Reads do not see bytes still waiting in the output buffer.
//
// Nothing here reports a message or stops the program: every failure (an empty name, a failed
// open, seek, read or write, a short write, reading past the end) sets `file_error`, which
// only the program clears, and a failed read yields 0 bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/files.h"
#include "text/text.h"

namespace mokel {

inline constexpr int32_t kFileWindow = 61440;      // the cache and the buffer
inline constexpr int32_t kFileKeepBehind = 15360;  // cache bytes kept before the position
inline constexpr int32_t kFileIdleTicks = 10;
inline constexpr int32_t kDefaultTextLength = 10;

struct InputFile {
  Text name;
  platform::FileHandle handle = platform::kNoFile;
  int32_t pos = 0;                // the next byte read
  uint8_t* cache = nullptr;       // kFileWindow bytes from the first successful open on
  int32_t cache_start = 0;        // file offset of cache[0]
  int32_t cache_len = 0;          // valid bytes in the cache
};

struct OutputFile {
  Text name;
  platform::FileHandle handle = platform::kNoFile;
  int32_t pos = 0;                // where the next byte goes
  uint8_t* buffer = nullptr;      // kFileWindow bytes from the first successful open on
  int32_t buffer_start = 0;       // file offset buffer[0] stands for
  int32_t pending = 0;            // buffer bytes not yet written to the file
};

struct FilesState {
  InputFile input;
  OutputFile output;
  bool file_error = false;        // set by every failure; cleared only by the program
  int32_t file_idle = 0;          // ticks left until both files are closed
  int32_t text_length = kDefaultTextLength;  // fixed-length texts, always >= 1
};
FilesState& files_state();
// Closes what is open (without writing pending bytes), gives the cache and buffer back and
// puts everything to its state before start-up, the path layer included.
void reset_files();

inline void set_file_error() { files_state().file_error = true; }

// Each makes sure its file is open (and restarts the idle countdown); false, with the error
// flag set, when the name is empty or cannot be opened.
bool open_input();
bool open_output();

// The byte at the input position, which advances by 1 (also past the end, where the byte is
// 0 and the error flag is set). 0 without moving when the file cannot be opened.
uint8_t read_byte();
// read_byte telling the cases apart: the byte (0 .. 255), kPastEnd when the position was
// past the end of the file (it advanced, the error flag is set) or kNoInput when the file
// cannot be opened.
inline constexpr int32_t kPastEnd = -1;
inline constexpr int32_t kNoInput = -2;
int32_t next_byte();
// The next n bytes into out; returns how many came from the file, the rest of out is zeroed.
// Below kFileWindow bytes the position advances by the bytes read, and the end of the file is
// not an error; from kFileWindow bytes on the file is read directly and the position advances
// by n.
int32_t read_block(uint8_t* out, int32_t n);
// Up to max_bytes bytes of the input file from its position on, without moving the position
// and without the cache (for readers of media files, which take what they need and then set
// the position after it). False, with the error flag set, when the file cannot be read.
bool peek_input(int32_t max_bytes, std::vector<uint8_t>& out);

// A byte at the output position, which advances by 1. A write outside the buffered run
// writes the run out first; when that fails the byte is dropped and the position stays.
void write_byte(uint8_t b);
// n bytes, each as write_byte would.
void write_block(const uint8_t* data, int32_t n);
// Writes the pending bytes; false (error flag set) on failure. Afterwards nothing is pending.
bool flush_output();

// Closes both files, writing the pending bytes first; names and positions stay.
void close_files();
// The idle countdown, once per tick: 10 ticks after the last use both files are closed.
void file_tick();

// Positions move forward saturating at the largest position.
inline int32_t advanced(int32_t pos, int64_t n) {
  const int64_t p = int64_t(pos) + n;
  return p > INT32_MAX ? INT32_MAX : static_cast<int32_t>(p);
}

}  // namespace mokel
