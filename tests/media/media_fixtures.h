// Tiny media files built in memory for the reader and assembler tests: PNG, BMP (plain and
// run-length), WAV, MIDI.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mokel::testing {

inline void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
inline void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
inline void put32be(std::vector<uint8_t>& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back((v >> s) & 0xFF);
}

// Pixels are given top row first as 0xAARRGGBB.
inline std::vector<uint8_t> png_file(int w, int h, const std::vector<uint32_t>& argb) {
  std::vector<uint8_t> rgba;
  for (uint32_t p : argb) {
    rgba.push_back((p >> 16) & 0xFF);
    rgba.push_back((p >> 8) & 0xFF);
    rgba.push_back(p & 0xFF);
    rgba.push_back(p >> 24);
  }
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = w;
  img.height = h;
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&img, nullptr, &size, 0, rgba.data(), 0, nullptr);
  std::vector<uint8_t> out(size);
  png_image_write_to_memory(&img, out.data(), &size, 0, rgba.data(), 0, nullptr);
  out.resize(size);
  return out;
}

// An uncompressed BMP; pixels top row first as 0x00RRGGBB. bits 8 uses `palette` (0x00RRGGBB
// entries) and pixel values as indexes; top_down stores a negative height.
inline std::vector<uint8_t> bmp_file(int w, int h, int bits, const std::vector<uint32_t>& pixels,
                                     const std::vector<uint32_t>& palette = {}, bool top_down = false) {
  int stride = ((w * bits + 31) / 32) * 4;
  uint32_t offset = 14 + 40 + static_cast<uint32_t>(palette.size()) * 4;
  std::vector<uint8_t> b = {'B', 'M'};
  put32(b, offset + stride * h);
  put32(b, 0);
  put32(b, offset);
  put32(b, 40);
  put32(b, w);
  put32(b, top_down ? static_cast<uint32_t>(-h) : h);
  put16(b, 1);
  put16(b, bits);
  put32(b, 0);
  put32(b, stride * h);
  put32(b, 0);
  put32(b, 0);
  put32(b, static_cast<uint32_t>(palette.size()));
  put32(b, 0);
  for (uint32_t c : palette) put32(b, c);
  for (int r = 0; r < h; ++r) {
    int y = top_down ? r : h - 1 - r;  // file row r holds picture row y (top row 0)
    size_t start = b.size();
    for (int x = 0; x < w; ++x) {
      uint32_t p = pixels[y * w + x];
      if (bits == 8) {
        b.push_back(p & 0xFF);
      } else {
        b.push_back(p & 0xFF);
        b.push_back((p >> 8) & 0xFF);
        b.push_back((p >> 16) & 0xFF);
        if (bits == 32) b.push_back(0);
      }
    }
    while (b.size() - start < static_cast<size_t>(stride)) b.push_back(0);
  }
  return b;
}

// A run-length BMP (compression 1 at 8 bits, 2 at 4 bits) whose pixel data are `runs`, with
// the colour table `palette` (0x00RRGGBB). The header announces `image_size` bytes of data,
// the length of `runs` when it is -1.
inline std::vector<uint8_t> rle_bmp_file(int w, int h, int bits, const std::vector<uint8_t>& runs,
                                         const std::vector<uint32_t>& palette, int64_t image_size = -1) {
  uint32_t offset = 14 + 40 + static_cast<uint32_t>(palette.size()) * 4;
  uint32_t size = image_size < 0 ? static_cast<uint32_t>(runs.size()) : static_cast<uint32_t>(image_size);
  std::vector<uint8_t> b = {'B', 'M'};
  put32(b, offset + static_cast<uint32_t>(runs.size()));
  put32(b, 0);
  put32(b, offset);
  put32(b, 40);
  put32(b, w);
  put32(b, h);
  put16(b, 1);
  put16(b, bits);
  put32(b, bits == 8 ? 1 : 2);
  put32(b, size);
  put32(b, 0);
  put32(b, 0);
  put32(b, static_cast<uint32_t>(palette.size()));
  put32(b, 0);
  for (uint32_t c : palette) put32(b, c);
  b.insert(b.end(), runs.begin(), runs.end());
  return b;
}

inline std::vector<uint8_t> wav_file(uint32_t rate, int channels, int bits, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
  put32(b, static_cast<uint32_t>(4 + 8 + 16 + 8 + data.size()));
  for (char c : std::string("WAVEfmt ")) b.push_back(c);
  put32(b, 16);
  put16(b, 1);
  put16(b, channels);
  put32(b, rate);
  put32(b, rate * channels * bits / 8);
  put16(b, channels * bits / 8);
  put16(b, bits);
  for (char c : std::string("data")) b.push_back(c);
  put32(b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

inline std::vector<uint8_t> midi_file(int tracks) {
  std::vector<uint8_t> b = {'M', 'T', 'h', 'd'};
  put32be(b, 6);
  b.insert(b.end(), {0, 1, 0, static_cast<uint8_t>(tracks), 0, 96});
  const std::vector<uint8_t> events = {0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
  for (int t = 0; t < tracks; ++t) {
    for (char c : std::string("MTrk")) b.push_back(c);
    put32be(b, static_cast<uint32_t>(events.size()));
    b.insert(b.end(), events.begin(), events.end());
  }
  return b;
}

}  // namespace mokel::testing
