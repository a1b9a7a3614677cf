#include "values/music.h"

#include <cstring>

#include "base/runtime_error.h"
#include "memory/memory.h"

namespace mokel {

namespace {
enum : int { kBadRelease = 20, kBadLength = 22 };
constexpr const char* kModule = "BufMus";

uint8_t* new_bytes(int32_t length) {
  return length > 0 ? static_cast<uint8_t*>(allocate(length)) : nullptr;
}
}  // namespace

MusicData* Music::empty_record() {
  static MusicData empty{1, 0, 0, nullptr};
  return &empty;
}

Music::Music() noexcept : d_(empty_record()) { d_->ref_count++; }

Music::Music(Music&& other) noexcept : d_(other.d_) {
  other.d_ = empty_record();
  other.d_->ref_count++;
}

Music& Music::operator=(const Music& other) noexcept {
  MusicData* old = d_;
  d_ = other.d_;
  d_->ref_count++;
  release(old);
  return *this;
}

Music& Music::operator=(Music&& other) noexcept {
  if (this != &other) {
    MusicData* old = d_;
    d_ = other.d_;
    other.d_ = empty_record();
    other.d_->ref_count++;
    release(old);
  }
  return *this;
}

bool Music::is_empty() const { return d_ == empty_record(); }

void Music::release(MusicData* d) {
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
  mokel::release(d->data);
  mokel::release(d);
}

Music Music::from_image(const uint8_t* data, int32_t size) {
  auto* d = static_cast<MusicData*>(allocate(sizeof(MusicData)));
  *d = MusicData{kImageRefBias + 1, size < 0 ? 0 : size, 0,
                 const_cast<uint8_t*>(data)};  // never written: changes copy first
  return Music(d);
}

void Music::make_empty() {
  MusicData* old = d_;
  d_ = empty_record();
  d_->ref_count++;
  release(old);
}

void Music::new_music(int32_t length) {
  if (length < 0) {
    internal_error(kModule, kBadLength);
    length = 0;
  }
  auto* d = static_cast<MusicData*>(allocate(sizeof(MusicData)));
  *d = MusicData{1, length, 0, new_bytes(length)};
  release(d_);
  d_ = d;
}

void Music::make_unique() {
  if (d_->ref_count < 2) return;
  auto* d = static_cast<MusicData*>(allocate(sizeof(MusicData)));
  *d = MusicData{1, d_->size, d_->reserved, new_bytes(d_->size)};
  if (d->size > 0) std::memcpy(d->data, d_->data, static_cast<size_t>(d->size));
  d_->ref_count--;  // still held by another handle (or the image)
  d_ = d;
}

uint8_t* Music::writable_data() {
  make_unique();
  return d_->data;
}

}  // namespace mokel
