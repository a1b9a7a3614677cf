// The growable arrays of reference-counted values: IconBuf, PictureBuf, MapBuf, SpriteBuf,
// SoundBuf and MusicBuf. They offer what the plain buffers offer, with handles as elements and
// the type's empty value as the default element.
//
// Elements are C++ objects (handles), so growth allocates a new array from the memory manager,
// moves the handles over and releases the old one; indexes stay valid, addresses do not.
// Checks, reported under the buffer's module with these numbers:
//   60 a checked access outside the buffer     61 assign_from ended with another count
//   62 an append past the int32 range
#pragma once

#include <cstdint>
#include <limits>
#include <new>
#include <utility>

#include "base/runtime_error.h"
#include "memory/memory.h"

namespace mokel {

inline constexpr int32_t kHandleBufStep = 1024;

// Records made from the program image carry this on top of their handle count, so they are
// never freed: the bytes they point at belong to the image. Icons and pictures drop it when
// they unpack into memory of their own; sounds and music keep it and copy on first change.
inline constexpr int32_t kImageRefBias = 0x40000000;

// Traits: kModule (the check's module name) and copy_of(element), the element an append of a
// copy adds (for handles the element itself, sharing its record).
template <class H, class Traits>
class HandleBuf {
 public:
  enum : int { kBadIndex = 60, kCountMismatch = 61, kOverflow = 62 };

  HandleBuf() = default;
  HandleBuf(const HandleBuf&) = delete;
  HandleBuf& operator=(const HandleBuf&) = delete;
  HandleBuf(HandleBuf&& other) noexcept { swap(other); }
  HandleBuf& operator=(HandleBuf&& other) noexcept {
    if (this != &other) {
      clear();
      swap(other);
    }
    return *this;
  }
  ~HandleBuf() { clear(); }

  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }
  bool valid(int32_t i) const { return static_cast<uint32_t>(i) < static_cast<uint32_t>(count_); }

  // Each append returns the index of the first element it added, or -1 when the count would
  // pass the int32 range (reported; nothing is added).
  int32_t append_value(const H& v) {
    H copy(v);  // v may be an element of this buffer, which growth moves
    if (!reserve_more(1)) return -1;
    new (items_ + count_) H(std::move(copy));
    return count_++;
  }
  int32_t append_default() { return append_value(H()); }
  // A copy of element i, or the empty value when i is not below count.
  int32_t append_copy_of(int32_t i) { return append_value(copy_of(i)); }
  // max(n, 1) copies of element i as it is before the call (empty values when i is not
  // below count).
  int32_t append_copies(int32_t i, int32_t n) {
    if (n < 1) n = 1;
    const H v = copy_of(i);
    if (!reserve_more(n)) return -1;
    const int32_t first = count_;
    for (int32_t k = 0; k < n; k++) new (items_ + first + k) H(v);
    count_ += n;
    return first;
  }

  // Releases the last n elements, last first; n is cut to count, n <= 0 removes nothing.
  void remove_last(int32_t n) {
    if (n <= 0) return;
    const int32_t keep = n >= count_ ? 0 : count_ - n;
    while (count_ > keep) items_[--count_].~H();
  }

  // Element i, or the empty value when i is not below count. Nothing is reported. The
  // reference is valid until the buffer grows or shrinks.
  const H& get(int32_t i) const { return valid(i) ? items_[i] : empty(); }
  // Element i for reading and writing. A bad index is reported and yields a scratch value that
  // is emptied on every such access, so a read sees the empty value and a write is lost.
  H& at(int32_t i) {
    if (valid(i)) return items_[i];
    internal_error(Traits::kModule, kBadIndex);
    scratch_ = H();
    return scratch_;
  }
  // Element i for changing in place; null when i is not below count.
  H* find(int32_t i) { return valid(i) ? items_ + i : nullptr; }
  // Replaces element i with v; ignored (false) when i is not below count.
  bool set(int32_t i, const H& v) {
    if (!valid(i)) return false;
    items_[i] = v;
    return true;
  }

  // Releases every element, then appends copies of other's; the counts must then agree.
  void assign_from(const HandleBuf& other) {
    if (this == &other) return;
    remove_last(count_);
    for (int32_t i = 0; i < other.count_; i++) append_value(other.items_[i]);
    if (count_ != other.count_) internal_error(Traits::kModule, kCountMismatch);
  }

  // Releases every element and the array.
  void clear() {
    remove_last(count_);
    release(items_);
    items_ = nullptr;
    capacity_ = 0;
  }

 private:
  static const H& empty() {
    static const H* e = new H();  // never destroyed: handles may outlive static destruction
    return *e;
  }
  H copy_of(int32_t i) const { return valid(i) ? Traits::copy_of(items_[i]) : H(); }

  bool reserve_more(int32_t n) {
    const int64_t need = int64_t{count_} + n;
    if (need > std::numeric_limits<int32_t>::max()) {
      internal_error(Traits::kModule, kOverflow);
      return false;
    }
    if (need <= capacity_) return true;
    int64_t cap = (need + kHandleBufStep - 1) / kHandleBufStep * kHandleBufStep;
    if (cap > std::numeric_limits<int32_t>::max()) cap = std::numeric_limits<int32_t>::max();
    H* grown = static_cast<H*>(allocate(cap * static_cast<int64_t>(sizeof(H))));
    for (int32_t k = 0; k < count_; k++) {
      new (grown + k) H(std::move(items_[k]));
      items_[k].~H();
    }
    release(items_);
    items_ = grown;
    capacity_ = static_cast<int32_t>(cap);
    return true;
  }
  void swap(HandleBuf& o) noexcept {
    std::swap(items_, o.items_);
    std::swap(count_, o.count_);
    std::swap(capacity_, o.capacity_);
  }

  H* items_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  H scratch_{};
};

}  // namespace mokel
