// Sounds built in place for the tests: a private sound of a given form and bytes, and the
// little-endian bytes of 16-bit samples.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "values/sound.h"

namespace mokel::test {

// A private sound with the given form and bytes.
inline Sound make_sound(int32_t rate, int32_t channels, int32_t bits, const std::vector<uint8_t>& bytes) {
  Sound s;
  s.new_sound(static_cast<int32_t>(bytes.size()));
  SoundData* d = s.writable();
  d->rate = rate;
  d->channels = channels;
  d->bits = bits;
  if (!bytes.empty()) std::memcpy(d->data, bytes.data(), bytes.size());
  return s;
}

// The samples as the bytes of a 16-bit sound, low byte first.
inline std::vector<uint8_t> sample_bytes(const std::vector<int16_t>& w) {
  std::vector<uint8_t> b;
  for (int16_t v : w) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  return b;
}

// A private 16-bit sound of these samples.
inline Sound make_sound16(int32_t rate, int32_t channels, const std::vector<int16_t>& w) {
  return make_sound(rate, channels, 16, sample_bytes(w));
}

}  // namespace mokel::test
