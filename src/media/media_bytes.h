// Little- and big-endian fields and chunk tags of media files. Every caller checks that the
// bytes it reads lie inside the span first; these helpers only assemble them.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace mokel::media {

inline uint32_t le16(std::span<const uint8_t> b, size_t at) { return b[at] | (b[at + 1] << 8); }
inline uint32_t le32(std::span<const uint8_t> b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
inline uint32_t be32(std::span<const uint8_t> b, size_t at) {
  return (static_cast<uint32_t>(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}
// True when the four bytes at `at` exist and spell `tag`.
inline bool has_tag(std::span<const uint8_t> b, size_t at, const char* tag) {
  return at <= b.size() && b.size() - at >= 4 && std::memcmp(b.data() + at, tag, 4) == 0;
}

}  // namespace mokel::media
