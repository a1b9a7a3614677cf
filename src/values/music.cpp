/*
 * Builds and copies the counted byte records behind music handles. Bytes of the program image are
 * shared in place; a write goes through make_unique, so it reaches only a record that one handle
 * holds alone.
 */
#include "values/music.h"

#include <cstring>

#include "base/runtime_error.h"
#include "memory/memory.h"

namespace mokel {

namespace {
enum : int { kBadLength = 22 };
constexpr const char* kModule = MusicRefTraits::kModule;

uint8_t* new_bytes(int32_t length) {
  return length > 0 ? static_cast<uint8_t*>(allocate(length)) : nullptr;
}
}  // namespace

template class RefHandle<MusicRefTraits>;

MusicData* MusicRefTraits::empty_record() {
  static MusicData empty{1, 0, 0, nullptr};
  return &empty;
}

Music Music::from_image(const uint8_t* data, int32_t size) {
  // The 1 counts the returned handle. The bias keeps the count above 1, so make_unique copies
  // before a write and release does not free image bytes.
  auto* d = static_cast<MusicData*>(allocate(sizeof(MusicData)));
  *d = MusicData{kImageRefBias + 1, size < 0 ? 0 : size, 0,
                 const_cast<uint8_t*>(data)};  // never written: changes copy first
  return Music(d);
}

void Music::new_music(int32_t length) {
  if (length < 0) {
    internal_error(kModule, kBadLength);
    length = 0;
  }
  auto* d = static_cast<MusicData*>(allocate(sizeof(MusicData)));
  *d = MusicData{1, length, 0, new_bytes(length)};
  d_.adopt(d);
}

void Music::make_unique() {
  // A default handle brings the empty record's count to 2, so that record is copied too, not
  // changed in place.
  if (d_->ref_count < 2) return;
  auto* d = static_cast<MusicData*>(allocate(sizeof(MusicData)));
  *d = MusicData{1, d_->size, d_->reserved, new_bytes(d_->size)};
  if (d->size > 0) std::memcpy(d->data, d_->data, static_cast<size_t>(d->size));
  d_.leave_shared(d);  // still held by another handle (or the image)
}

uint8_t* Music::writable_data() {
  make_unique();
  return d_->data;
}

}  // namespace mokel
