#include "image/pixel_codec.h"

#include <algorithm>
#include <cstring>

namespace mokel {

namespace {

int64_t row_width(int64_t n, int64_t w) { return (w > n || w <= 1) ? n : w; }

// ---- encoder ---------------------------------------------------------------------------

// Collects control bits in a 16-bit word and holds back the literal bytes of the codes that
// begin in it; the word goes out first, then those literals.
class BitWriter {
 public:
  explicit BitWriter(uint8_t* dst) : dst_(dst) {}

  void emit(uint32_t v, int k) {
    uint32_t shifted = v << bits_;
    acc_ |= shifted & 0xFFFF;
    bits_ += k;
    if (bits_ > 16) {
      flush();
      bits_ -= 16;
      acc_ = shifted >> 16;
    }
  }
  void literal(uint8_t b) {
    emit(0, 1);
    pending_[pending_count_++] = b;
  }
  int64_t finish() {
    flush();
    return pos_;
  }

 private:
  void flush() {
    dst_[pos_++] = static_cast<uint8_t>(acc_);
    dst_[pos_++] = static_cast<uint8_t>(acc_ >> 8);
    std::memcpy(dst_ + pos_, pending_, pending_count_);
    pos_ += pending_count_;
    pending_count_ = 0;
  }

  uint8_t* dst_;
  int64_t pos_ = 0;
  uint32_t acc_ = 0;
  int bits_ = 0;
  uint8_t pending_[17];  // at most one literal per control bit of a word
  int pending_count_ = 0;
};

// A run of r pixels in codes of at most 22; `base` is 5 for left runs and 7 for up runs, and
// a lone pixel is the 3-bit repeat code (1 left, 3 up).
void write_run(BitWriter& out, int64_t r, uint32_t base) {
  while (r > 0) {
    if (r == 1) return out.emit(base - 4, 3);
    if (r >= 22) {
      out.emit(base, 6);
      r -= 22;
    } else {
      int64_t k = std::min<int64_t>(r, 7);
      out.emit(base + 8 * static_cast<uint32_t>(k), 6);
      r -= k;
    }
  }
}
constexpr uint32_t kLeft = 5, kUp = 7;

// Pixels from i on equal to the one before i.
int64_t left_run(const uint8_t* src, int64_t n, int64_t i) {
  int64_t r = 0;
  while (i + r < n && src[i + r] == src[i - 1]) ++r;
  return r;
}

// Pixels from i on equal to the one a row below each.
int64_t up_run(const uint8_t* src, int64_t n, int64_t w, int64_t i) {
  int64_t u = 0;
  while (i + u < n && src[i + u] == src[i + u - w]) ++u;
  return u;
}

// One step of the first row: runs to the left, the pixel two back, or a literal.
int64_t first_phase_step(BitWriter& out, const uint8_t* src, int64_t n, int64_t i) {
  if (int64_t r = left_run(src, n, i); r > 0) {
    write_run(out, r, kLeft);
    return i + r;
  }
  if (i >= 2 && src[i] == src[i - 2]) out.emit(kLeft + 8, 6);
  else out.literal(src[i]);
  return i + 1;
}

// One step once a row lies below: the longer of the two runs (the left one on a tie), else a
// single pixel from two back, from the row below one to the right, or a literal.
int64_t second_phase_step(BitWriter& out, const uint8_t* src, int64_t n, int64_t w, int64_t i) {
  int64_t r = left_run(src, n, i), u = up_run(src, n, w, i);
  if (r == 0 && u == 0) {
    if (src[i] == src[i - 2]) out.emit(kLeft + 8, 6);
    else if (src[i] == src[i - w + 1]) out.emit(kUp + 8, 6);
    else out.literal(src[i]);
    return i + 1;
  }
  if (r >= u) {
    write_run(out, r, kLeft);
    return i + r;
  }
  write_run(out, u, kUp);
  return i + u;
}

// ---- decoder ---------------------------------------------------------------------------

// Reads control bits and literal bytes from the stream, never past its end.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> src) : src_(src) {}

  bool bits(int k, uint32_t& v) {
    v = 0;
    for (int j = 0; j < k; ++j) {
      if (left_ == 0 && !fetch_word()) return false;
      v |= (word_ & 1u) << j;
      word_ >>= 1;
      --left_;
    }
    return true;
  }
  bool byte(uint8_t& b) {
    if (pos_ >= src_.size()) return false;
    b = src_[pos_++];
    return true;
  }

 private:
  bool fetch_word() {
    if (src_.size() - pos_ < 2) return false;
    word_ = static_cast<uint32_t>(src_[pos_] | (src_[pos_ + 1] << 8));
    pos_ += 2;
    left_ = 16;
    return true;
  }

  std::span<const uint8_t> src_;
  size_t pos_ = 0;
  uint32_t word_ = 0;
  int left_ = 0;
};

// The output so far; a reference to a pixel not yet produced reads as 0.
struct Output {
  uint8_t* dst;
  int64_t n;
  int64_t i = 0;
  uint8_t at(int64_t j) const { return j >= 0 && j < i ? dst[j] : 0; }
  void copy_from(int64_t back, int64_t count) {
    for (; count > 0 && i < n; --count, ++i) dst[i] = at(i - back);
  }
};

// Decodes one code after its leading 1 bit.
bool decode_reference(BitReader& in, Output& out, int64_t w) {
  uint32_t up, run, k;
  if (!in.bits(1, up) || !in.bits(1, run)) return false;
  int64_t back = up ? w : 1;
  if (!run) {
    out.copy_from(back, 1);
    return true;
  }
  if (!in.bits(3, k)) return false;
  if (k == 1) out.copy_from(up ? w - 1 : 2, 1);
  else out.copy_from(back, k == 0 ? 22 : k);
  return true;
}

bool decode_code(BitReader& in, Output& out, int64_t w) {
  uint32_t flag;
  if (!in.bits(1, flag)) return false;
  if (flag) return decode_reference(in, out, w);
  uint8_t b;
  if (!in.byte(b)) return false;
  out.dst[out.i++] = b;
  return true;
}

}  // namespace

int64_t pack_bound(int64_t n) { return n < 1 ? 0 : (9 * n + 7) / 8 + 4; }

int64_t pack_pixels(uint8_t* dst, const uint8_t* src, int64_t n, int64_t w) {
  if (n < 1) return 0;
  w = row_width(n, w);
  BitWriter out(dst);
  out.literal(src[0]);
  int64_t i = 1;
  for (int64_t step = 0; step < w && i < n; ++step) i = first_phase_step(out, src, n, i);
  while (i < n) i = second_phase_step(out, src, n, w, i);
  return out.finish();
}

std::vector<uint8_t> pack_pixels(std::span<const uint8_t> src, int64_t w) {
  int64_t n = static_cast<int64_t>(src.size());
  std::vector<uint8_t> out(static_cast<size_t>(pack_bound(n)));
  out.resize(static_cast<size_t>(pack_pixels(out.data(), src.data(), n, w)));
  return out;
}

bool unpack_pixels(uint8_t* dst, int64_t n, std::span<const uint8_t> src, int64_t w) {
  if (n < 1) return true;
  w = row_width(n, w);
  BitReader in(src);
  Output out{dst, n};
  while (out.i < n && decode_code(in, out, w)) {
  }
  std::fill(dst + out.i, dst + n, uint8_t{0});
  return out.i == n;
}

}  // namespace mokel
