// Map: a grid of cells, each an Icon and a 32-bit parameter word. Map 0 of the global MapBuf is
// the scene map. A Map is one pointer to a shared, reference-counted MapData record with
// copy-on-write; the empty map is a static 1 x 1 record (the empty icon, parameter 0) whose
// count starts at 1 on behalf of nobody. Cell (x, y) is entry x + y * width; row 0 is the bottom
// row. Reading a cell outside the map gives the empty map's cell.
//
// Checks, reported as "BufMap": 20 release of a record whose count is 0 or less,
// 22 a width or height below 1 (taken as 1).
#pragma once

#include <cstdint>

#include "values/handle_buf.h"
#include "values/image_value.h"
#include "values/ref_handle.h"

namespace mokel {

struct MapCellValue {
  Icon icon;
  uint32_t cell_param = 0;
};

struct MapData {
  int32_t ref_count;
  int32_t width, height;  // both at least 1
  MapCellValue* cells;    // width x height, row by row from the bottom
};

struct MapRefTraits {
  using Record = MapData;
  static constexpr const char* kModule = "BufMap";
  static constexpr int kBadRelease = 20;
  static MapData* empty_record();
  static void free_payload(MapData* d);  // the cells, releasing their icons
};
extern template class RefHandle<MapRefTraits>;

class Map {
 public:
  // The empty map. Copies share the record; a move leaves the source empty.
  Map() noexcept = default;

  // Releases the record and takes a new private one of w x h cells holding the empty icon and
  // parameter 0. Sizes below 1 are reported and taken as 1.
  void new_map(int32_t width, int32_t height);
  void make_empty();
  // Before changing cells: a record held by this handle alone (its cells share the icons).
  void make_unique();

  const MapData* record() const { return d_.get(); }
  bool same_record(const Map& other) const { return d_.get() == other.d_.get(); }
  bool is_empty() const { return d_.is_empty(); }
  int32_t width() const { return d_->width; }
  int32_t height() const { return d_->height; }
  int64_t cell_count() const { return int64_t{d_->width} * d_->height; }

  // The cell at column x, row y; the empty map's cell outside the map.
  const MapCellValue& cell(int32_t x, int32_t y) const;
  // Replaces a cell's icon and parameter (after make_unique); ignored outside the map.
  void set_cell(int32_t x, int32_t y, const Icon& icon, uint32_t param);
  // All cells for filling in place (after make_unique).
  MapCellValue* writable_cells();

 private:
  static MapData* new_record(int32_t width, int32_t height);

  RefHandle<MapRefTraits> d_;
};

struct MapBufTraits {
  static constexpr const char* kModule = "BufMap";
  static const Map& copy_of(const Map& v) { return v; }
};
using MapBuf = HandleBuf<Map, MapBufTraits>;

// ---- The parameter word ---------------------------------------------------------------------
//
// Bits 0-9 cell_num1, 10-19 cell_num2, 20-26 cell_num3, 27-31 cell_flag1 .. cell_flag5. The
// runtime gives them no meaning; programs mark walls or count items with them.

struct CellNumberField {
  int shift;
  uint32_t mask;  // of the field in place
};
inline constexpr CellNumberField kCellNum1{0, 0x000003FFu};
inline constexpr CellNumberField kCellNum2{10, 0x000FFC00u};
inline constexpr CellNumberField kCellNum3{20, 0x07F00000u};
// The field for 1, 2 or 3 (cell_num1 .. cell_num3); 1 for any other number.
CellNumberField cell_number_field(int which);

// The field's bits shifted down: 0 .. 1023 (0 .. 127 for cell_num3).
inline uint32_t cell_number(uint32_t param, CellNumberField f) { return (param & f.mask) >> f.shift; }
// param with the field replaced by `value` rounded to an integer (ties to even) and cut to the
// field's width, so 1024 in a 10-bit field gives 0 and -1 gives 1023; the other bits stay.
uint32_t with_cell_number(uint32_t param, CellNumberField f, double value);

// cell_flag1 .. cell_flag5 are bits 27 .. 31; `which` outside 1 .. 5 names no bit.
inline uint32_t cell_flag_bit(int which) {
  return which >= 1 && which <= 5 ? 0x08000000u << (which - 1) : 0u;
}
inline bool cell_flag(uint32_t param, int which) { return (param & cell_flag_bit(which)) != 0; }
inline uint32_t with_cell_flag(uint32_t param, int which, bool on) {
  return on ? param | cell_flag_bit(which) : param & ~cell_flag_bit(which);
}

// ---- Copying blocks --------------------------------------------------------------------------

// The language's default block size: as far as the maps reach.
inline constexpr int32_t kCopyRegionAll = 2000000;

// Pastes the w x h block of src whose lower-left cell is (sx, sy) into dst with its lower-left
// cell at (dx, dy). The block is clipped to dst first and then to src; a block that ends up
// empty, or a position past either map, changes nothing. dst is made unique only when cells
// are copied. src may be dst: the cells are read as they were before the copy.
void copy_region(Map& dst, int32_t dx, int32_t dy, const Map& src, int32_t sx, int32_t sy,
                 int32_t w, int32_t h);

// Appends a new map of w x h cells, each holding `icon` and parameter 0; returns its index.
int32_t append_new_map(MapBuf& buf, int32_t width, int32_t height, const Icon& icon);

}  // namespace mokel
