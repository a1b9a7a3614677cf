// RIFF WAVE sounds.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/program_image.h"
#include "values/sound.h"

namespace mokel::media {

// A RIFF WAVE file of PCM samples, 8 or 16 bits, mono or stereo, any rate. Whole sample frames
// only are copied (a stray byte at the end of the data is dropped).
bool read_wav(std::span<const uint8_t> bytes, SoundRecord& out, std::string& error);

// ---- The run-time reader and writer of the sound commands ---------------------------------

// Where read_wav_sound reads: the language's input file, or bytes in memory. A position may
// lie past the end; reading there gives nothing.
class WavSource {
 public:
  virtual ~WavSource() = default;
  virtual int64_t position() = 0;
  virtual void seek(int64_t position) = 0;
  virtual int64_t size() = 0;  // bytes in the whole file
  // Reads up to n bytes at the position and moves past them; returns how many it read.
  virtual int64_t read(uint8_t* out, int64_t n) = 0;
};

class SpanWavSource : public WavSource {
 public:
  explicit SpanWavSource(std::span<const uint8_t> bytes, int64_t position = 0) : b_(bytes), at_(position) {}
  int64_t position() override { return at_; }
  void seek(int64_t position) override { at_ = position; }
  int64_t size() override { return static_cast<int64_t>(b_.size()); }
  int64_t read(uint8_t* out, int64_t n) override;

 private:
  std::span<const uint8_t> b_;
  int64_t at_;
};

// The sound at the source's position, as the program's sound_file reads it: a 36-byte RIFF
// WAVE head whose sizes are in range (RIFF size 36 .. 700000000, fmt chunk 16 .. 100 bytes,
// PCM), then chunks up to the RIFF end until the data chunk. Stereo only for 2 channels,
// 16-bit only for 16 bits, 22050 Hz for a rate that is not positive. A data chunk that claims
// more bytes than the file still holds gives the bytes there are. On success the position is
// the RIFF end; on failure it is where it was, `out` is unchanged and the result is false.
bool read_wav_sound(WavSource& in, Sound& out);

// The 44-byte head write_wav puts before the samples: RIFF, a 16-byte fmt chunk, data.
std::array<uint8_t, 44> wav_header(const SoundData& s);
// The head and the samples, as sound_file writes them.
std::vector<uint8_t> wav_bytes(const Sound& s);

}  // namespace mokel::media
