// Little-endian reads over untrusted bytes.
//
// Everything that reads a program image, an executable or a media file goes through a
// ByteCursor: each read either fits inside the bytes and moves the cursor on, or returns false
// and leaves the cursor where it was. Nothing here reads past the end, whatever the input.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace mokel {

// Plain little-endian loads and stores at a known-good address (the caller checked the bounds).
inline uint16_t load_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t load_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t load_le64(const uint8_t* p) {
  return static_cast<uint64_t>(load_le32(p)) | (static_cast<uint64_t>(load_le32(p + 4)) << 32);
}
inline void store_le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void store_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void store_le64(uint8_t* p, uint64_t v) {
  store_le32(p, static_cast<uint32_t>(v));
  store_le32(p + 4, static_cast<uint32_t>(v >> 32));
}

class ByteCursor {
 public:
  ByteCursor() = default;
  ByteCursor(const uint8_t* data, int64_t size) : data_(data), size_(data && size > 0 ? size : 0) {}
  explicit ByteCursor(std::span<const uint8_t> bytes)
      : ByteCursor(bytes.data(), static_cast<int64_t>(bytes.size())) {}

  int64_t position() const { return pos_; }
  int64_t size() const { return size_; }
  int64_t remaining() const { return size_ - pos_; }
  bool at_end() const { return pos_ == size_; }
  const uint8_t* data() const { return data_; }
  // The byte at the cursor (one past the last byte at the end).
  const uint8_t* here() const { return data_ + pos_; }

  bool read_u8(uint8_t& v) { return take(1, [&](const uint8_t* p) { v = p[0]; }); }
  bool read_u16(uint16_t& v) { return take(2, [&](const uint8_t* p) { v = load_le16(p); }); }
  bool read_i16(int16_t& v) {
    return take(2, [&](const uint8_t* p) { v = static_cast<int16_t>(load_le16(p)); });
  }
  bool read_u32(uint32_t& v) { return take(4, [&](const uint8_t* p) { v = load_le32(p); }); }
  bool read_i32(int32_t& v) {
    return take(4, [&](const uint8_t* p) { v = static_cast<int32_t>(load_le32(p)); });
  }
  bool read_f64(double& v) {
    return take(8, [&](const uint8_t* p) {
      uint64_t bits = load_le64(p);
      std::memcpy(&v, &bits, sizeof v);
    });
  }
  // n bytes in place (no copy); false for a negative n or one that runs past the end.
  bool read_bytes(int64_t n, std::span<const uint8_t>& out) {
    return take(n, [&](const uint8_t* p) { out = {p, static_cast<size_t>(n)}; });
  }
  bool skip(int64_t n) {
    return take(n, [](const uint8_t*) {});
  }
  // Moves to an absolute position inside the bytes (the end included).
  bool seek(int64_t pos) {
    if (pos < 0 || pos > size_) return false;
    pos_ = pos;
    return true;
  }

 private:
  template <class F>
  bool take(int64_t n, F&& f) {
    if (n < 0 || n > remaining()) return false;
    f(data_ + pos_);
    pos_ += n;
    return true;
  }

  const uint8_t* data_ = nullptr;
  int64_t size_ = 0;
  int64_t pos_ = 0;
};

}  // namespace mokel
