// Sound: uncompressed PCM audio with its format. One pointer to a shared, reference-counted
// SoundData record with copy-on-write. The empty sound is a static record (no data, 22050 Hz,
// PCM, mono, 8 bits) whose count starts at 1 on behalf of nobody. Sounds of the program image
// point straight at their samples in the image and carry kImageRefBias, so they are never freed
// and any change copies them first.
//
// 8-bit samples are unsigned with silence at 128, 16-bit samples signed little-endian with
// silence at 0; stereo frames hold left, then right.
//
// Checks, reported as "BufSnd": 20 release of a record whose count is 0 or less,
// 22 a negative length (taken as 0).
#pragma once

#include <cstdint>

#include "values/handle_buf.h"
#include "values/ref_handle.h"

namespace mokel {

struct SoundData {
  int32_t ref_count;
  int32_t size;       // data bytes, never negative
  int32_t rate;       // samples per second per channel
  uint32_t format;    // WAVE format tag, 1 = PCM
  int32_t channels;   // 1 or 2
  int32_t bits;       // 8 or 16
  uint32_t reserved;  // 0 when created, copied along, never interpreted
  uint8_t* data;      // size bytes; null when size is 0
};

inline constexpr int32_t kDefaultSoundRate = 22050;

struct SoundRefTraits {
  using Record = SoundData;
  static constexpr const char* kModule = "BufSnd";
  static constexpr int kBadRelease = 20;
  static SoundData* empty_record();
  static void free_payload(SoundData* d) { mokel::release(d->data); }
};
extern template class RefHandle<SoundRefTraits>;

class Sound {
 public:
  // The empty sound. Copies share the record; a move leaves the source empty.
  Sound() noexcept = default;

  // A sound whose `size` sample bytes stay in the program image at `data`.
  static Sound from_image(const uint8_t* data, int32_t size, int32_t rate, uint32_t format,
                          int32_t channels, int32_t bits);

  void make_empty() { d_.make_empty(); }
  // A new private sound of `length` bytes (undefined samples), 22050 Hz, PCM, mono, 8 bits.
  void new_sound(int32_t length);
  // Before any change: a record and data held by this handle alone.
  void make_unique();
  // Private, then `length` bytes keeping the old ones; a negative length is taken as 0.
  void resize(int32_t length);

  const SoundData* record() const { return d_.get(); }
  bool same_record(const Sound& other) const { return d_.get() == other.d_.get(); }
  bool is_empty() const { return d_.is_empty(); }
  int32_t size() const { return d_->size; }
  int32_t rate() const { return d_->rate; }
  uint32_t format() const { return d_->format; }
  int32_t channels() const { return d_->channels; }
  int32_t bits() const { return d_->bits; }
  const uint8_t* data() const { return d_->data; }
  // The record for changing its fields and samples (after make_unique).
  SoundData* writable();

 private:
  explicit Sound(SoundData* d) noexcept : d_(d) {}

  RefHandle<SoundRefTraits> d_;
};

struct SoundBufTraits {
  static constexpr const char* kModule = "BufSnd";
  static const Sound& copy_of(const Sound& v) { return v; }
};
using SoundBuf = HandleBuf<Sound, SoundBufTraits>;

}  // namespace mokel
