// Shared fixtures of the image tests: a program image that fills every section, and byte
// buffers allocated to their exact size so that the sanitizer sees any read past the end.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "image/byte_cursor.h"
#include "image/image_format.h"
#include "image/pixel_codec.h"
#include "image/program_image.h"

namespace mokel::test {

// A heap block of exactly the given bytes (a vector may hold spare capacity past its end).
class ExactBytes {
 public:
  explicit ExactBytes(std::span<const uint8_t> b) : size_(b.size()), data_(new uint8_t[b.size()]) {
    if (size_) std::memcpy(data_.get(), b.data(), size_);
  }
  const uint8_t* data() const { return data_.get(); }
  int64_t size() const { return static_cast<int64_t>(size_); }
  std::span<const uint8_t> span() const { return {data_.get(), size_}; }

 private:
  size_t size_;
  std::unique_ptr<uint8_t[]> data_;
};

inline std::vector<uint8_t> ramp(int64_t n, int step) {
  std::vector<uint8_t> v(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * step) / 7);
  return v;
}

inline ItemRecord item(int32_t flags, int32_t ref_block, int32_t ref_index, int32_t data_block,
                       int32_t data_index, int32_t func_code) {
  return {flags, ref_block, ref_index, data_block, data_index, -1, -1, func_code};
}

// Every section holds something, with the awkward values a reader must keep: a NaN and a
// negative zero, a text with units above 0x7F, bools other than 0 and 1, an empty icon stream.
inline ProgramImage sample_image() {
  ProgramImage im;
  im.imports = {"while", "sound_play", std::string("\x9a\xe8\x00z", 4)};
  im.class_section = {2, {1, 2, 3}};
  im.struc_section = {1, {9}};
  im.global = {item(1, 0, 0, -1, -1, kFuncGroup), item(2, 0, 1, kSecReal, 0, kFuncNumber),
               item(0x25, 0, 2, kSecText, 1, kFuncText)};
  im.local = {item(3, 0, 3, kSecProgram, 0, kFuncFunction)};
  im.program = {item(1, 0, 3, -1, -1, kFuncFunction), item(0x90, 0, 0, -1, -1, 6)};
  im.program[1].icon_index = 7;
  im.program[1].name_index = 2;
  im.reals = {1.5, -0.0, std::nan(""), 1e300};
  im.texts = {u"", u"Ahoj", u"\u0161\u010d\uFFFF"};
  im.bools = {0, 1, 7};
  im.icons = {{pack_pixels(ramp(1024, 3), 32)}, {{}}};
  im.maps = {{2, 1, {{0, 5}, {-1, 0xFFFFFFFFu}}}};
  im.pictures = {{3, 2, pack_pixels(ramp(6, 40), 3)}};
  SpriteRecord sp;
  sp.phases = 2;
  sp.directions = 2;
  sp.rest_phases = 3;
  sp.width = 4;
  sp.height = -2;
  sp.steps = 0.25;
  for (int p = 0; p < 4; ++p) sp.pictures.push_back(pack_pixels(ramp(8, p + 1), 4));
  im.sprites = {sp};
  im.sounds = {{22050, 1, 2, 16, {1, 2, 3, 4}}};
  im.music = {{{'M', 'T', 'h', 'd'}}};
  im.palette = {0x00958C22u, 0x00FFFFFFu};
  return im;
}

// Directory fields of section k inside image bytes.
inline int64_t entry_at(int k) { return kImageHeaderSize + int64_t{k} * kSectionEntrySize; }
inline void set_word(std::vector<uint8_t>& b, int64_t offset, uint32_t v) {
  store_le32(b.data() + offset, v);
}
inline int32_t word(std::span<const uint8_t> b, int64_t offset) {
  return static_cast<int32_t>(load_le32(b.data() + offset));
}

}  // namespace mokel::test
