// Readers for the media files a program source names: pictures (PNG, BMP), sounds (WAV) and
// music (MIDI). Each takes the file's bytes, checks every length against them, and either
// fills its result or returns false with a one-line reason. None of them trusts a size field.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/program_image.h"

namespace mokel::source {

// A picture mapped to the standard palette: index 0 for transparent pixels, bottom row first
// (the row order of every image in a program).
struct IndexedPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

// The largest picture a source file may bring in (per side and in all).
inline constexpr int32_t kMaxPictureSide = 16384;
inline constexpr int64_t kMaxPicturePixels = 16 * 1024 * 1024;

// Reads the whole file; false with the system's reason when it cannot.
bool read_file_bytes(const std::string& path, std::vector<uint8_t>& out, std::string& error);

// PNG or BMP, told apart by their signatures. PNG pixels whose alpha is below 128 and pixels
// of the key colour become transparent; every other colour becomes its nearest palette index.
bool read_picture(std::span<const uint8_t> bytes, IndexedPicture& out, std::string& error);
bool read_png(std::span<const uint8_t> bytes, IndexedPicture& out, std::string& error);
// Uncompressed BMP of 1, 4, 8, 16, 24 or 32 bits (16 and 32 also with bit-field masks),
// bottom-up or top-down.
bool read_bmp(std::span<const uint8_t> bytes, IndexedPicture& out, std::string& error);

// A RIFF WAVE file of PCM samples, 8 or 16 bits, mono or stereo, any rate. The samples are
// copied whole sample frames only.
bool read_wav(std::span<const uint8_t> bytes, SoundRecord& out, std::string& error);

// A standard MIDI file ("MThd" header and at least one "MTrk" chunk, every chunk inside the
// file), or the same wrapped in a RIFF "RMID" file. The bytes are kept as they are.
bool check_midi(std::span<const uint8_t> bytes, std::string& error);

}  // namespace mokel::source
