#include "values/map.h"

#include "base/runtime_error.h"
#include "memory/memory.h"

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

int32_t append_new_map(MapBuf& buf, int32_t width, int32_t height, const Icon& icon) {
  Map map;
  map.new_map(width, height);
  MapCellValue* cells = map.writable_cells();
  const int64_t n = map.cell_count();
  for (int64_t i = 0; i < n; i++) cells[i].icon = icon;
  return buf.append_value(map);
}

}  // namespace mokel
