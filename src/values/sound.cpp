#include "values/sound.h"

#include <cstring>

#include "base/runtime_error.h"
#include "memory/memory.h"

namespace mokel {

namespace {
enum : int { kBadRelease = 20, kBadLength = 22 };
constexpr const char* kModule = "BufSnd";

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

SoundData* Sound::empty_record() {
  static SoundData empty{1, 0, kDefaultSoundRate, 1, 1, 8, 0, nullptr};
  return &empty;
}

Sound::Sound() noexcept : d_(empty_record()) { d_->ref_count++; }

Sound::Sound(Sound&& other) noexcept : d_(other.d_) {
  other.d_ = empty_record();
  other.d_->ref_count++;
}

Sound& Sound::operator=(const Sound& other) noexcept {
  SoundData* old = d_;
  d_ = other.d_;
  d_->ref_count++;
  release(old);
  return *this;
}

Sound& Sound::operator=(Sound&& other) noexcept {
  if (this != &other) {
    SoundData* old = d_;
    d_ = other.d_;
    other.d_ = empty_record();
    other.d_->ref_count++;
    release(old);
  }
  return *this;
}

bool Sound::is_empty() const { return d_ == empty_record(); }

void Sound::release(SoundData* d) {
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

Sound Sound::from_image(const uint8_t* data, int32_t size, int32_t rate, uint32_t format,
                        int32_t channels, int32_t bits) {
  auto* d = static_cast<SoundData*>(allocate(sizeof(SoundData)));
  *d = SoundData{kImageRefBias + 1, size < 0 ? 0 : size, rate, format, channels, bits, 0,
                 const_cast<uint8_t*>(data)};  // never written: changes copy first
  return Sound(d);
}

void Sound::make_empty() {
  SoundData* old = d_;
  d_ = empty_record();
  d_->ref_count++;
  release(old);
}

void Sound::new_sound(int32_t length) {
  SoundData* d = new_record(checked_length(length));
  release(d_);
  d_ = d;
}

void Sound::make_unique() {
  if (d_->ref_count < 2) return;
  auto* d = static_cast<SoundData*>(allocate(sizeof(SoundData)));
  *d = *d_;
  d->ref_count = 1;
  d->data = nullptr;
  if (d->size > 0) {
    d->data = static_cast<uint8_t*>(allocate(d->size));
    std::memcpy(d->data, d_->data, static_cast<size_t>(d->size));
  }
  d_->ref_count--;  // still held by another handle (or the image)
  d_ = d;
}

void Sound::resize(int32_t length) {
  length = checked_length(length);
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
  return d_;
}

}  // namespace mokel
