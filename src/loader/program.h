// The loaded program as the compiler sees it: the three item blocks of the image with the
// run-time table built for each item.
#pragma once

#include <cstdint>
#include <vector>

#include "image/image_format.h"

namespace mokel {

// Built per item by the loader; read by the compiler.
struct ItemInfo {
  int32_t parent = -1;            // parent item in the same block, -1 at top level
  int32_t subtree_size = 1;       // items in the subtree, the item included
  int32_t value_index = -1;       // where the item's value lives (see the loader)
  int32_t list_index = -1;        // ListTable entry of the list the item belongs to
  int32_t local_index = -1;       // LOCAL only: slot counted from the end of its buffer (1 = last)
  int32_t local_list_index = -1;  // LOCAL only: list entry counted from the end of the ListTable
  int32_t exec_index = -1;        // PROGRAM only: ExecArray index where a body's code starts
};

// One of GLOBAL, LOCAL, PROGRAM: records copied out of the image (aligned), and their infos.
struct ItemBlock {
  std::vector<ItemRecord> records;
  std::vector<ItemInfo> infos;
  int32_t count() const { return static_cast<int32_t>(records.size()); }
  bool valid(int32_t i) const { return i >= 0 && i < count(); }
};

struct LoadedProgram {
  ItemBlock global, local, program;
  void reset() { *this = LoadedProgram{}; }
};

// The one loaded program of the process.
LoadedProgram& loaded_program();

}  // namespace mokel
