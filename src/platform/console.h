// Console streams: the terminal the program was started from. Texts are code page 1250
// bytes; the backend converts them for the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mokel::platform {

class Console {
 public:
  virtual ~Console() = default;
  virtual bool console_open() = 0;
  // Releases the streams; buffered output is written out first.
  virtual void console_close() = 0;
  virtual void console_write(std::string_view text, bool to_error) = 0;
  // One line without its line end, at most max_bytes (the rest of a longer line is left for
  // the next read); false at end of input.
  virtual bool console_read_line(std::string& line, int32_t max_bytes) = 0;
  // The title of the console window (a terminal's title, where there is one).
  virtual void console_title(std::string_view title) = 0;
  // Why writing to standard output failed (the first failure: a closed stream, a full disk);
  // empty while every write has succeeded. The runtime ends with a failure status then.
  virtual std::string console_write_error() = 0;

  bool console_write_failed() { return !console_write_error().empty(); }
};

Console& console();

}  // namespace mokel::platform
