// The growable arrays that hold the plain values of the running program: numbers (RealBuf),
// logic values (LogicBuf), 32-bit integers (IntBuf) and the state of lists (ListTable).
//
// Each is a pointer, a count and a capacity; memory comes from the memory manager and grows by a
// fixed step per container, so element indexes stay valid across growth but addresses do not.
// Indexes are compared as unsigned numbers: a negative index is simply too large. Reading past
// the end gives the container's default element; writing past it stores nothing. The checked
// accessor `at` also reports the bad index as an internal error, which is what the handlers use.
#pragma once

#include <cstdint>
#include <limits>
#include <new>
#include <utility>

#include "base/runtime_error.h"
#include "memory/memory.h"

namespace mokel {

// Where a container reports its broken invariants: module name and check numbers.
struct BufChecks {
  const char* module;
  int remove_line;     // remove_last with fewer than min_remove elements
  int index_line;      // a checked access with an index not below count
  int overflow_line;   // an append that would take count past the largest int32
  int32_t min_remove;  // smallest n remove_last accepts
};

// Traits give the element's default, the growth step (elements) and the checks. T must be
// trivially copyable: elements are moved by the memory manager's resize.
template <class T, class Traits>
class PlainBuf {
  static constexpr int32_t kStep = Traits::kStep;

 public:
  PlainBuf() = default;
  PlainBuf(const PlainBuf&) = delete;
  PlainBuf& operator=(const PlainBuf&) = delete;
  PlainBuf(PlainBuf&& other) noexcept { swap(other); }
  PlainBuf& operator=(PlainBuf&& other) noexcept {
    if (this != &other) {
      clear();
      swap(other);
    }
    return *this;
  }
  ~PlainBuf() { clear(); }

  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }
  bool valid(int32_t i) const { return static_cast<uint32_t>(i) < static_cast<uint32_t>(count_); }
  T* data() { return items_; }
  const T* data() const { return items_; }

  // Each append returns the index of the first element it added, or -1 when the count would
  // pass the int32 range (reported; nothing is added).
  int32_t append_value(T v) {
    if (!reserve_more(1)) return -1;
    items_[count_] = v;
    return count_++;
  }
  int32_t append_default() { return append_value(default_value()); }
  int32_t append_copy_of(int32_t i) { return append_value(get(i)); }
  // max(n, 1) elements, each a copy of element i when i < count before the call, otherwise the
  // default element.
  int32_t append_copies(int32_t i, int32_t n) {
    if (n < 1) n = 1;
    const T v = get(i);
    if (!reserve_more(n)) return -1;
    const int32_t first = count_;
    for (int32_t k = 0; k < n; k++) items_[first + k] = v;
    count_ += n;
    return first;
  }

  // count = max(count - n, 0). Never frees memory; only clear does.
  void remove_last(int32_t n) {
    if (n < checks().min_remove) {
      internal_error(checks().module, checks().remove_line);
      return;
    }
    count_ = n >= count_ ? 0 : count_ - n;
  }

  // Element i, or the default element when i is not below count. Reports nothing.
  T get(int32_t i) const { return valid(i) ? items_[i] : default_value(); }

  // Element i for reading and writing. A bad index is reported and yields a scratch element
  // reset to the default on every such access, so a read sees the default and a write is lost.
  [[gnu::always_inline]] T& at(int32_t i) {
    if (valid(i)) [[likely]] return items_[i];
    return bad_element();
  }
  // Stores v into element i; false (and nothing stored) when i is not below count.
  bool set(int32_t i, T v) {
    if (!valid(i)) return false;
    items_[i] = v;
    return true;
  }

  void clear() {
    release(items_);
    items_ = nullptr;
    count_ = capacity_ = 0;
  }

 protected:
  // The scratch element `at` gives for a bad index, after the report. Out of line so the
  // handlers' common path keeps its values in registers.
  [[gnu::cold, gnu::noinline]] T& bad_element() {
    internal_error(checks().module, checks().index_line);
    scratch_ = default_value();
    return scratch_;
  }
  static T default_value() { return Traits::default_value(); }
  static constexpr const BufChecks& checks() { return Traits::kChecks; }

  // Room for n more elements; capacity rounded up to whole steps.
  bool reserve_more(int32_t n) {
    const int64_t need = int64_t{count_} + n;
    if (need > std::numeric_limits<int32_t>::max()) {
      internal_error(checks().module, checks().overflow_line);
      return false;
    }
    if (need > capacity_) {
      int64_t cap = (need + kStep - 1) / kStep * kStep;
      if (cap > std::numeric_limits<int32_t>::max()) cap = std::numeric_limits<int32_t>::max();
      grow_to(static_cast<int32_t>(cap));
    }
    return true;
  }
  void grow_to(int32_t cap) {
    items_ = static_cast<T*>(resize(items_, int64_t{cap} * static_cast<int64_t>(sizeof(T))));
    capacity_ = cap;
  }
  void swap(PlainBuf& o) noexcept {
    std::swap(items_, o.items_);
    std::swap(count_, o.count_);
    std::swap(capacity_, o.capacity_);
  }

  T* items_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  T scratch_{};
};

// One list of the language: the current element number, the number of elements and what every
// element access adds to the index.
struct ListInfo {
  int32_t index = 0;           // 0 <= index < size
  int32_t size = 1;            // 1 .. kMaxListSize
  int32_t auto_increment = 0;  // added to index after every element access
  bool operator==(const ListInfo&) const = default;
};
inline constexpr int32_t kMaxListSize = 1048576;

struct RealTraits {
  static constexpr int32_t kStep = 512;
  static constexpr BufChecks kChecks{"BufReal", 94, 70, 110, 1};
  static double default_value() { return 0.0; }
};
struct LogicTraits {
  static constexpr int32_t kStep = 4096;
  static constexpr BufChecks kChecks{"BufInt", 415, 190, 430, 1};
  static uint8_t default_value() { return 0; }
};
struct IntTraits {
  static constexpr int32_t kStep = 1024;
  static constexpr BufChecks kChecks{"BufInt", 177, 76, 200, 0};  // removing 0 is allowed here
  static int32_t default_value() { return 0; }
};
struct ListTraits {
  static constexpr int32_t kStep = 256;
  static constexpr BufChecks kChecks{"BufList", 128, 81, 140, 1};
  static ListInfo default_value() { return ListInfo{}; }
};

// `next` (an index moved by an auto-increment, outside 0 .. size - 1) wrapped into the list
// with one reduction whatever the magnitudes; size >= 1.
inline int32_t list_wrap(int64_t next, int32_t size) {
  next %= size;
  if (next < 0) next += size;
  return static_cast<int32_t>(next);
}

// The element number an access of a list column uses; then moves the index by the
// auto-increment. Inline because every access of a list column comes here: the common step
// that stays inside the list costs no division.
[[gnu::always_inline]] inline int32_t list_access(ListInfo& list) {
  const int32_t e = list.index;
  if (list.auto_increment != 0) {
    // In 64 bits the sum cannot overflow.
    const int64_t next = int64_t{e} + list.auto_increment;
    if (next >= 0 && next < list.size) [[likely]] {
      list.index = static_cast<int32_t>(next);
    } else if (list.size >= 1) {
      list.index = list_wrap(next, list.size);
    }
  }
  return e;
}

// Numbers: all number variables and constants of the program.
class RealBuf : public PlainBuf<double, RealTraits> {
 public:
  // Appends v rounded to a double. While there is room, the value goes from the floating-point
  // register straight into the new element.
  [[gnu::always_inline]] void append_rounded(long double v) {
    if (count_ < capacity_) [[likely]] {
      items_[count_++] = double(v);
    } else {
      append_value(double(v));
    }
  }
};

// Logic values, one byte each, 0 or 1.
class LogicBuf : public PlainBuf<uint8_t, LogicTraits> {
 public:
  // Count n, all false; the old contents are dropped.
  void create_with(int32_t n);
  int32_t append_value(bool v) { return PlainBuf::append_value(v ? 1 : 0); }
  bool set(int32_t i, bool v) { return PlainBuf::set(i, v ? 1 : 0); }
};

// 32-bit integers: the compiler's index stacks and the sprite lists. Also a stack: append_value
// pushes, get(count() - 1) reads the top, remove_last(1) pops.
class IntBuf : public PlainBuf<int32_t, IntTraits> {
 public:
  // Count n, all 0; the old contents are dropped.
  void create_with(int32_t n);
  // Removes element i when it exists; the following elements move down by one.
  void remove_at(int32_t i);
  // Inserts v before element i (0 <= i <= count; other positions insert nothing); the
  // following elements move up by one. False when nothing was inserted.
  bool insert_at(int32_t i, int32_t v);
  // Removes every element equal to v, keeping the order of the others.
  void remove_all(int32_t v);
};

// All lists: global lists first, then the templates of local lists, then the lists of the
// running calls.
class ListTable : public PlainBuf<ListInfo, ListTraits> {};

}  // namespace mokel
