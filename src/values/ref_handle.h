// RefHandle: the counting part every media value handle shares (Map, SpriteDef, Sound, Music,
// Icon, Picture). A handle is one pointer to a reference-counted record and never lacks one: a
// default handle, and the source of a move, hold the type's static empty record, whose count
// starts at 1 on behalf of nobody so that it is never freed. Copy-on-write itself stays with each
// value type; this part only counts, shares and frees.
//
// Traits:
//   using Record = ...;                       a record with an int32_t ref_count
//   static constexpr const char* kModule;     where a broken count is reported
//   static constexpr int kBadRelease;         the check number of a release at count 0 or less
//   static Record* empty_record();            the static empty record
//   static void free_payload(Record* d);      frees what the record owns, not the record
//   static bool pinned(const Record* d);      optional: records that are never freed (they
//                                             point into the program image)
// Value types declare `extern template class RefHandle<Traits>;` and instantiate it in their
// .cpp, so release is compiled once per type.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "base/runtime_error.h"
#include "memory/memory.h"

namespace mokel {

template <class Traits>
class RefHandle {
 public:
  using Record = typename Traits::Record;

  RefHandle() noexcept : d_(take_empty()) {}
  // Takes over a record whose count already includes this handle.
  explicit RefHandle(Record* d) noexcept : d_(d) {}
  RefHandle(const RefHandle& other) noexcept : d_(other.d_) { d_->ref_count++; }
  RefHandle(RefHandle&& other) noexcept : d_(other.d_) { other.d_ = take_empty(); }
  // Counting the new record before releasing the old one keeps self-assignment harmless.
  RefHandle& operator=(const RefHandle& other) noexcept {
    other.d_->ref_count++;
    adopt(other.d_);
    return *this;
  }
  RefHandle& operator=(RefHandle&& other) noexcept {
    if (this != &other) adopt(std::exchange(other.d_, take_empty()));
    return *this;
  }
  ~RefHandle() { release(d_); }

  // The record, shallowly: changing it is the value type's business (after its make_unique).
  Record* get() const { return d_; }
  Record* operator->() const { return d_; }
  bool is_empty() const { return d_ == Traits::empty_record(); }

  // Holds `d` (already counted for this handle) and releases the record held before.
  void adopt(Record* d) noexcept {
    Record* old = d_;
    d_ = d;
    release(old);
  }
  void make_empty() noexcept { adopt(take_empty()); }
  // Copy-on-write: moves to the private copy `d` of a record other handles still hold (count
  // 2 or more, or the image bias), so the old count only drops and nothing can be freed.
  void leave_shared(Record* d) noexcept {
    d_->ref_count--;
    d_ = d;
  }

 private:
  static Record* take_empty() noexcept {
    Record* e = Traits::empty_record();
    e->ref_count++;
    return e;
  }
  static bool never_freed(const Record* d) {
    if constexpr (requires { Traits::pinned(d); }) {
      return d == Traits::empty_record() || Traits::pinned(d);
    } else {
      return d == Traits::empty_record();
    }
  }
  static void release(Record* d);

  Record* d_;
};

template <class Traits>
void RefHandle<Traits>::release(Record* d) {
  if (d->ref_count <= 0) {
    internal_error(Traits::kModule, Traits::kBadRelease);
    return;
  }
  if (--d->ref_count > 0) return;
  if (never_freed(d)) {  // only a miscount gets here; the record must stay
    internal_error(Traits::kModule, Traits::kBadRelease);
    d->ref_count = 1;
    return;
  }
  Traits::free_payload(d);
  mokel::release(d);
}

// Arrays of handles a record owns (map cells, sprite phases): memory from the memory manager,
// every element an empty value, each destroyed before the memory goes back.
template <class T>
T* new_handle_array(int64_t n) {
  auto* items = static_cast<T*>(allocate(n * static_cast<int64_t>(sizeof(T))));
  for (int64_t i = 0; i < n; i++) new (items + i) T();
  return items;
}

template <class T>
void free_handle_array(T* items, int64_t n) {
  for (int64_t i = 0; i < n; i++) items[i].~T();
  mokel::release(items);
}

}  // namespace mokel
