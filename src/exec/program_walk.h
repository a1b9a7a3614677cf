// Reading the item trees while compiling: records, infos and the walk over an item's direct
// children. Every index is checked against the block, so a damaged tree ends a walk early
// instead of reading outside it.
#pragma once

#include <cstdint>

#include "loader/program.h"

namespace mokel {

inline const ItemBlock& program_block() { return loaded_program().program; }

// Subtree size as the walks use it: at least 1, so a broken table cannot stall a walk.
inline int32_t subtree_of(const ItemBlock& b, int32_t i) {
  int32_t n = b.infos[i].subtree_size;
  return n < 1 ? 1 : n;
}

// True when item i exists and has at least one descendant.
inline bool has_descendants(const ItemBlock& b, int32_t i) {
  return b.valid(i) && b.valid(i + 1) && subtree_of(b, i) > 1;
}

// The direct children of item i in order: the first right after i when i has children, each
// next one after the previous one's subtree while the previous one has a next sibling. The
// walk stays inside i's subtree.
class ChildWalk {
 public:
  ChildWalk(const ItemBlock& b, int32_t i) : b_(b) {
    if (!b.valid(i) || !b.records[i].has_children()) return;
    end_ = i + subtree_of(b, i);
    if (end_ > b.count()) end_ = b.count();
    next_ = i + 1;
  }
  // The next child, or -1 when there are no more.
  int32_t next() {
    if (next_ < 0 || next_ >= end_) return -1;
    int32_t c = next_;
    next_ = b_.records[c].has_next() ? c + subtree_of(b_, c) : -1;
    return c;
  }

 private:
  const ItemBlock& b_;
  int32_t next_ = -1;
  int32_t end_ = 0;
};

}  // namespace mokel
