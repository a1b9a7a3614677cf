/*
 * Out-of-line parts of the logic and integer buffers: refilling them with zeros, and inserting or
 * removing integers in place.
 */
#include "values/buffers.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace mokel {

void LogicBuf::create_with(int32_t n) {
  clear();
  if (n < 0) n = 0;
  // Room for the loaded values and a good margin before the first growth.
  const int64_t cap = (int64_t{n} + 8192) / 4096 * 4096;
  // The margin is 4097 to 8192 elements: n = 5000 gives 13192 / 4096 = 3 steps, so 12288.
  grow_to(static_cast<int32_t>(std::min<int64_t>(cap, std::numeric_limits<int32_t>::max())));
  std::memset(items_, 0, static_cast<size_t>(n));
  count_ = n;
}

void IntBuf::create_with(int32_t n) {
  clear();
  if (n < 0) n = 0;
  if (n > 0) {
    reserve_more(n);
    std::memset(items_, 0, static_cast<size_t>(n) * sizeof(int32_t));
  }
  count_ = n;
}

void IntBuf::remove_at(int32_t i) {
  if (!valid(i)) return;
  std::memmove(items_ + i, items_ + i + 1, static_cast<size_t>(count_ - i - 1) * sizeof(int32_t));
  count_--;
}

bool IntBuf::insert_at(int32_t i, int32_t v) {
  if (i < 0 || i > count_ || !reserve_more(1)) return false;
  // With i == count_ nothing moves and the insert is an append.
  std::memmove(items_ + i + 1, items_ + i, static_cast<size_t>(count_ - i) * sizeof(int32_t));
  items_[i] = v;
  count_++;
  return true;
}

void IntBuf::remove_all(int32_t v) {
  int32_t kept = 0;
  for (int32_t k = 0; k < count_; k++) {
    // kept never passes k, so no element is overwritten before it has been read.
    if (items_[k] != v) items_[kept++] = items_[k];
  }
  count_ = kept;
}

}  // namespace mokel
