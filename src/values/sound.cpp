/*
 * Builds, copies and resizes the counted sample records behind sound handles. Sounds of the
 * program image share its bytes until a change; resize and writable go through make_unique first,
 * so they touch only a record that one handle holds alone. A negative length is reported by
 * new_sound and resize, while from_image takes it as 0 without a report.
 */
#include "values/sound.h"

#include <cstring>

#include "base/runtime_error.h"
#include "memory/memory.h"

namespace mokel {

namespace {
enum : int { kBadLength = 22 };
constexpr const char* kModule = SoundRefTraits::kModule;

// The count of 1 stands for the handle that adopts the record; data stays null when length is 0.
SoundData* new_record(int32_t length) {
  auto* d = static_cast<SoundData*>(allocate(sizeof(SoundData)));
  *d = SoundData{1, length, kDefaultSoundRate, 1, 1, 8, 0, nullptr};
  if (length > 0) d->data = static_cast<uint8_t*>(allocate(length));
  return d;
}

int32_t checked_length(int32_t length) {
  if (length >= 0) return length;
  internal_error(kModule, kBadLength);
  return 0;
}
}  // namespace

template class RefHandle<SoundRefTraits>;

SoundData* SoundRefTraits::empty_record() {
  static SoundData empty{1, 0, kDefaultSoundRate, 1, 1, 8, 0, nullptr};
  return &empty;
}

Sound Sound::from_image(const uint8_t* data, int32_t size, int32_t rate, uint32_t format,
                        int32_t channels, int32_t bits) {
  auto* d = static_cast<SoundData*>(allocate(sizeof(SoundData)));
  *d = SoundData{kImageRefBias + 1, size < 0 ? 0 : size, rate, format, channels, bits, 0,
                 const_cast<uint8_t*>(data)};  // never written: changes copy first
  return Sound(d);
}

void Sound::new_sound(int32_t length) {
  d_.adopt(new_record(checked_length(length)));
}

void Sound::make_unique() {
  if (d_->ref_count < 2) return;
  auto* d = static_cast<SoundData*>(allocate(sizeof(SoundData)));
  *d = *d_.get();
  // The struct copy brought along the shared count and data pointer. Both are replaced, or two
  // records would own the same bytes.
  d->ref_count = 1;
  d->data = nullptr;
  if (d->size > 0) {
    d->data = static_cast<uint8_t*>(allocate(d->size));
    std::memcpy(d->data, d_->data, static_cast<size_t>(d->size));
  }
  d_.leave_shared(d);  // still held by another handle (or the image)
}

void Sound::resize(int32_t length) {
  length = checked_length(length);
  // Must come before the release or resize below, which would otherwise free or move bytes that
  // other handles or the image still use.
  make_unique();
  if (length == d_->size) return;
  if (length == 0) {
    mokel::release(d_->data);
    d_->data = nullptr;
  } else {
    d_->data = static_cast<uint8_t*>(mokel::resize(d_->data, length));
  }
  d_->size = length;
}

SoundData* Sound::writable() {
  make_unique();
  return d_.get();
}

}  // namespace mokel
