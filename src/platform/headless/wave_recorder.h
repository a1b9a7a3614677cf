// The headless wave device's recording: every block handed to the device, in order and byte
// for byte, as one PCM WAV file (2 channels, 22050 Hz, 16 bits).
//
// The sizes in the head are brought up to date after every block and the file is flushed, so
// the file is whole however the process ends (the runtime leaves through _Exit, which runs no
// destructors and flushes no streams).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace mokel::platform {

class WaveRecorder {
 public:
  WaveRecorder() = default;
  WaveRecorder(const WaveRecorder&) = delete;
  WaveRecorder& operator=(const WaveRecorder&) = delete;
  ~WaveRecorder();

  // Creates (or empties) the file and writes the head of an empty recording.
  bool open(const std::string& path, std::string& error);
  bool is_open() const { return f_ != nullptr; }
  // Appends a block. The first failure is reported once on standard error and ends the
  // recording; what was written before stays a valid file.
  void append(const uint8_t* data, int32_t bytes);
  // Writes `bytes` at byte `at` of the samples (at most data_bytes(): no hole is left),
  // over what is there and on past the end, with the same failure rule as append.
  void write_at(uint32_t at, const uint8_t* data, int32_t bytes);
  uint32_t data_bytes() const { return data_bytes_; }

 private:
  bool write_sizes();
  void fail(const std::string& why);

  std::FILE* f_ = nullptr;
  std::string path_;
  uint32_t data_bytes_ = 0;
};

}  // namespace mokel::platform
