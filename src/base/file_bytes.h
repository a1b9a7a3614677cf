// Reading a whole file into memory: the one reader of program images, sources and media files.
//
// The size is known before a byte is read (a 3 GB file is refused at once), and anything that
// is not a regular file (a FIFO, a device, a directory) is refused before it is opened for
// reading, so that naming one can never hang or read without end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mokel {

// The largest file any tool reads: 2 GiB - 1 bytes. A program image's sizes are signed 32-bit
// words, so neither an image nor a media file put into one can be larger.
inline constexpr int64_t kMaxFileBytes = 0x7FFFFFFF;

// Reads the whole file at `path`. On failure `out` is empty and `error` says why, starting
// with "cannot open" or "cannot read" and the path, then why: "no such file", "is a directory", "is not a regular file", "too large
// (N bytes, at most M)", or the system's reason.
bool read_file_bytes(const std::string& path, std::vector<uint8_t>& out, std::string& error);

}  // namespace mokel
