#include "values/map.h"

#include <new>

#include "base/runtime_error.h"
#include "memory/memory.h"

namespace mokel {

namespace {
enum : int { kBadRelease = 20, kBadSize = 22 };
constexpr const char* kModule = "BufMap";

struct EmptyMap {
  MapCellValue cell;
  MapData record{1, 1, 1, &cell};
};
}  // namespace

MapData* Map::empty_record() {
  static EmptyMap* empty = new EmptyMap;  // never destroyed: handles may outlive statics
  return &empty->record;
}

Map::Map() noexcept : d_(empty_record()) { d_->ref_count++; }

Map::Map(Map&& other) noexcept : d_(other.d_) {
  other.d_ = empty_record();
  other.d_->ref_count++;
}

Map& Map::operator=(const Map& other) noexcept {
  MapData* old = d_;
  d_ = other.d_;
  d_->ref_count++;
  release(old);
  return *this;
}

Map& Map::operator=(Map&& other) noexcept {
  if (this != &other) {
    MapData* old = d_;
    d_ = other.d_;
    other.d_ = empty_record();
    other.d_->ref_count++;
    release(old);
  }
  return *this;
}

bool Map::is_empty() const { return d_ == empty_record(); }

MapData* Map::new_record(int32_t width, int32_t height) {
  auto* d = static_cast<MapData*>(allocate(sizeof(MapData)));
  const int64_t n = int64_t{width} * height;
  auto* cells = static_cast<MapCellValue*>(allocate(n * static_cast<int64_t>(sizeof(MapCellValue))));
  for (int64_t i = 0; i < n; i++) new (cells + i) MapCellValue();
  *d = MapData{1, width, height, cells};
  return d;
}

void Map::release(MapData* d) {
  if (d->ref_count <= 0) {
    internal_error(kModule, kBadRelease);
    return;
  }
  if (--d->ref_count > 0) return;
  if (d == empty_record()) {  // only a miscount gets here; the static record stays
    internal_error(kModule, kBadRelease);
    d->ref_count = 1;
    return;
  }
  const int64_t n = int64_t{d->width} * d->height;
  for (int64_t i = 0; i < n; i++) d->cells[i].~MapCellValue();
  mokel::release(d->cells);
  mokel::release(d);
}

void Map::new_map(int32_t width, int32_t height) {
  if (width < 1 || height < 1) {
    internal_error(kModule, kBadSize);
    if (width < 1) width = 1;
    if (height < 1) height = 1;
  }
  MapData* d = new_record(width, height);
  release(d_);
  d_ = d;
}

void Map::make_empty() {
  MapData* old = d_;
  d_ = empty_record();
  d_->ref_count++;
  release(old);
}

void Map::make_unique() {
  if (d_->ref_count < 2) return;
  MapData* d = new_record(d_->width, d_->height);
  const int64_t n = cell_count();
  for (int64_t i = 0; i < n; i++) d->cells[i] = d_->cells[i];
  d_->ref_count--;  // still held by another handle
  d_ = d;
}

const MapCellValue& Map::cell(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= d_->width || y >= d_->height) return empty_record()->cells[0];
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
