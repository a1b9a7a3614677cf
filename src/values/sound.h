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
// 22 a negative length (taken as 0), 23 a result longer than 2 GiB - 1 bytes (the sound is left
// as it was).
//
// The conversions (sound_convert.cpp) build their result as a new record and then let go of
// the old one, so other handles sharing it keep the sound unchanged. A sound whose fields
// are not one of the four PCM forms (possible in a damaged image) is read as 16-bit data when
// `bits` is 16 and as 8-bit data otherwise, and as stereo only when `channels` is 2.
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

  // Sample width and channel count; each does nothing when the sound already has it.
  void to_8bit();    // 16-bit sample s becomes min(255, (s + 0x8080) >> 8)
  void to_16bit();   // byte b becomes (b - 128) * 256
  void to_stereo();  // every sample twice, left then right
  void to_mono();    // the mean of each frame (8-bit: rounded up on odd outputs)
  // Resamples to r samples a second; nothing when r is the rate or outside 100 .. 200000.
  void set_rate(int32_t r);
  // Linear-interpolation resampling by factor f (limited to 0.01 .. 100), keeping `rate`:
  // above 1 the sound gets shorter. Nothing for f = 1, NaN, or a sound without a whole frame.
  void speed(double f);
  // Joins `other` to the end, first bringing both to the wider sample, stereo when either is,
  // and a common rate (11025, 22050 or 44100).
  void append(Sound other);
  // A sine tone of a whole number of periods: 16-bit mono at 22050 Hz.
  void tone(double frequency, double seconds);
  // The tone's length in samples for those arguments (limits applied as tone applies them).
  static int64_t tone_samples(double frequency, double seconds);

  // Frame size as the conversions see it: (16-bit ? 2 : 1) x (stereo ? 2 : 1).
  int32_t frame_bytes() const { return (bits() == 16 ? 2 : 1) * (channels() == 2 ? 2 : 1); }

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
  // A new private record of `length` bytes (unset samples) with this sound's rate, format,
  // channels, bits and reserved word; false (reported, nothing made) past the int32 range.
  bool make_like(int64_t length, Sound& out) const;

  RefHandle<SoundRefTraits> d_;
};

struct SoundBufTraits {
  static constexpr const char* kModule = "BufSnd";
  static const Sound& copy_of(const Sound& v) { return v; }
};
using SoundBuf = HandleBuf<Sound, SoundBufTraits>;

}  // namespace mokel
