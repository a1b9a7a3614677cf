#include "values/map.h"

#include "base/runtime_error.h"
#include "memory/memory.h"
#include "text/number_text.h"

namespace mokel {

namespace {
enum : int { kBadSize = 22 };
constexpr const char* kModule = MapRefTraits::kModule;

struct EmptyMap {
  MapCellValue cell;
  MapData record{1, 1, 1, &cell};
};
}  // namespace

template class RefHandle<MapRefTraits>;

MapData* MapRefTraits::empty_record() {
  static EmptyMap* empty = new EmptyMap;  // never destroyed: handles may outlive statics
  return &empty->record;
}

void MapRefTraits::free_payload(MapData* d) {
  free_handle_array(d->cells, int64_t{d->width} * d->height);
}

MapData* Map::new_record(int32_t width, int32_t height) {
  auto* d = static_cast<MapData*>(allocate(sizeof(MapData)));
  *d = MapData{1, width, height, new_handle_array<MapCellValue>(int64_t{width} * height)};
  return d;
}

void Map::new_map(int32_t width, int32_t height) {
  if (width < 1 || height < 1) {
    internal_error(kModule, kBadSize);
    if (width < 1) width = 1;
    if (height < 1) height = 1;
  }
  d_.adopt(new_record(width, height));
}

void Map::make_empty() { d_.make_empty(); }

void Map::make_unique() {
  if (d_->ref_count < 2) return;
  MapData* d = new_record(d_->width, d_->height);
  const int64_t n = cell_count();
  for (int64_t i = 0; i < n; i++) d->cells[i] = d_->cells[i];
  d_.leave_shared(d);
}

const MapCellValue& Map::cell(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= d_->width || y >= d_->height) {
    return MapRefTraits::empty_record()->cells[0];
  }
  return d_->cells[x + int64_t{y} * d_->width];
}

void Map::set_cell(int32_t x, int32_t y, const Icon& icon, uint32_t param) {
  if (x < 0 || y < 0 || x >= d_->width || y >= d_->height) return;
  make_unique();
  MapCellValue& c = d_->cells[x + int64_t{y} * d_->width];
  c.icon = icon;
  c.cell_param = param;
}

MapCellValue* Map::writable_cells() {
  make_unique();
  return d_->cells;
}

CellNumberField cell_number_field(int which) {
  switch (which) {
    case 2: return kCellNum2;
    case 3: return kCellNum3;
    default: return kCellNum1;
  }
}

uint32_t with_cell_number(uint32_t param, CellNumberField f, double value) {
  const auto v = static_cast<uint32_t>(nearest_int(value));  // two's complement: -1 is all ones
  return (param & ~f.mask) | ((v << f.shift) & f.mask);
}

namespace {

// The block being copied, in 64 bits so that no position or size can overflow while clipped.
struct Block {
  int64_t dx, dy, sx, sy, w, h;
};

// Clips one axis of the block to a map side: the position moves onto 0 and the size shrinks
// by what lay before it (the other map's position moves along), then the size is cut at the
// side's end.
void clip_axis(int64_t& pos, int64_t& other, int64_t& size, int64_t side) {
  if (pos < 0) {
    size += pos;
    other -= pos;
    pos = 0;
  }
  if (pos + size > side) size = side - pos;
}

// The clipping steps in their order: destination first, then source. False when nothing is
// left to copy.
bool clip_block(Block& b, const Map& dst, const Map& src) {
  if (b.dx >= dst.width() || b.dy >= dst.height()) return false;
  clip_axis(b.dx, b.sx, b.w, dst.width());
  clip_axis(b.dy, b.sy, b.h, dst.height());
  if (b.sx >= src.width() || b.sy >= src.height()) return false;
  clip_axis(b.sx, b.dx, b.w, src.width());
  clip_axis(b.sy, b.dy, b.h, src.height());
  return b.dx < dst.width() && b.dy < dst.height() && b.w > 0 && b.h > 0;
}

}  // namespace

void copy_region(Map& dst, int32_t dx, int32_t dy, const Map& src, int32_t sx, int32_t sy,
                 int32_t w, int32_t h) {
  Block b{dx, dy, sx, sy, w, h};
  if (!clip_block(b, dst, src)) return;
  const Map from = src;  // holds the source record while dst leaves it
  MapCellValue* cells = dst.writable_cells();
  const int64_t width = dst.width();
  for (int64_t r = 0; r < b.h; r++) {
    for (int64_t c = 0; c < b.w; c++) {
      const MapCellValue& in = from.cell(static_cast<int32_t>(b.sx + c), static_cast<int32_t>(b.sy + r));
      cells[(b.dx + c) + (b.dy + r) * width] = in;
    }
  }
}

int32_t append_new_map(MapBuf& buf, int32_t width, int32_t height, const Icon& icon) {
  Map map;
  map.new_map(width, height);
  MapCellValue* cells = map.writable_cells();
  const int64_t n = map.cell_count();
  for (int64_t i = 0; i < n; i++) cells[i].icon = icon;
  return buf.append_value(map);
}

}  // namespace mokel
