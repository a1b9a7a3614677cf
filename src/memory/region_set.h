// The set of megabytes that are regions of the memory manager, keyed by address >> 20.
//
// release and resize ask it about every pointer to tell pool blocks from heap blocks, so a
// lookup must be a multiply, a load and a compare or two: open addressing with linear
// probing, kept at most half full, so that a miss (a heap pointer) ends after a probe or two.
// Removal shifts the later members of a probe run back instead of leaving tombstones.
//
// Key 0 marks an empty slot: no region is ever placed in the first megabyte. The table lives
// on the C heap and is never freed by a destructor, because blocks may still be released
// while the process tears its static objects down.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace mokel {

class RegionSet {
 public:
  constexpr RegionSet() = default;

  bool contains(uint64_t key) const {
    for (uint64_t i = home(key, mask_);; i = (i + 1) & mask_) {
      uint64_t s = slots_[i];
      if (s == key) return true;
      if (s == 0) return false;
    }
  }

  // Adds a key not in the set; false when a larger table cannot be had.
  bool insert(uint64_t key) {
    if (!has_storage() || (count_ + 1) * 2 > mask_ + 1) {
      if (!grow()) return false;
    }
    place(slots_, mask_, key);
    count_++;
    return true;
  }

  void erase(uint64_t key) {
    uint64_t i = home(key, mask_);
    while (slots_[i] != key) {
      if (slots_[i] == 0) return;
      i = (i + 1) & mask_;
    }
    slots_[i] = 0;
    count_--;
    for (uint64_t j = (i + 1) & mask_; slots_[j] != 0; j = (j + 1) & mask_) {
      uint64_t h = home(slots_[j], mask_);
      // The member at j stays unless the hole at i lies on its way from home, that is
      // unless its home is cyclically outside (i, j].
      bool stays = (i < j) ? (h > i && h <= j) : (h > i || h <= j);
      if (stays) continue;
      slots_[i] = slots_[j];
      slots_[j] = 0;
      i = j;
    }
  }

  // Makes sure a table exists, so that the first insert cannot fail for want of one.
  bool reserve_storage() { return has_storage() || grow(); }
  bool has_storage() const { return slots_ != empty_; }
  uint64_t size() const { return count_; }

  // Gives the table back; only for sets that are no longer used (tests).
  void free_storage() {
    if (has_storage()) std::free(slots_);
    slots_ = empty_;
    mask_ = 0;
    count_ = 0;
  }

 private:
  static uint64_t home(uint64_t key, uint64_t mask) {
    return ((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  }

  static void place(uint64_t* slots, uint64_t mask, uint64_t key) {
    uint64_t i = home(key, mask);
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = key;
  }

  // Doubles the table (64 slots at first).
  bool grow() {
    uint64_t capacity = has_storage() ? (mask_ + 1) * 2 : 64;
    auto* slots = static_cast<uint64_t*>(std::calloc(capacity, sizeof(uint64_t)));
    if (!slots) return false;
    if (has_storage()) {
      for (uint64_t i = 0; i <= mask_; i++) {
        if (slots_[i] != 0) place(slots, capacity - 1, slots_[i]);
      }
      std::free(slots_);
    }
    slots_ = slots;
    mask_ = capacity - 1;
    return true;
  }

  // Before the first insert every lookup ends at this one empty slot.
  static inline uint64_t empty_[1] = {0};
  uint64_t* slots_ = empty_;
  uint64_t mask_ = 0;
  uint64_t count_ = 0;
};

}  // namespace mokel
