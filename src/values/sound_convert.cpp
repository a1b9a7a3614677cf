// The sound conversions: sample width, channels, rate and speed, joining, and the tone
// generator. Each builds its result as a new record and then lets go of the old one.
#include <cmath>
#include <cstring>
#include <limits>

#include "base/runtime_error.h"
#include "memory/memory.h"
#include "values/sound.h"

namespace mokel {

namespace {
enum : int { kTooLong = 23 };
constexpr int64_t kMaxSoundBytes = std::numeric_limits<int32_t>::max();

// Takes k as a word index, not a byte offset, and reads the low byte first whatever the host's
// byte order. The cast through uint16_t restores the sign: bytes 00 80 give -32768.
int16_t word_at(const uint8_t* d, int64_t k) {
  return static_cast<int16_t>(static_cast<uint16_t>(d[2 * k] | (d[2 * k + 1] << 8)));
}
void put_word(uint8_t* d, int64_t k, int32_t v) {
  d[2 * k] = static_cast<uint8_t>(v & 0xFF);
  d[2 * k + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
// Bytes a conversion does not write (the half frame behind odd data) are set to 0, so every
// result depends on the samples alone.
void clear_tail(Sound& s, int64_t written) {
  SoundData* d = s.writable();
  if (written < d->size) std::memset(d->data + written, 0, static_cast<size_t>(d->size - written));
}
}  // namespace

// Copies every field of this sound, then replaces the count, size and data pointer. All three must
// be set before Sound(d) takes ownership, because the copied pointer still belongs to the old
// record. The samples are unset, so each caller has to write or clear every byte.
bool Sound::make_like(int64_t length, Sound& out) const {
  if (length < 0) length = 0;
  if (length > kMaxSoundBytes) {
    internal_error(SoundRefTraits::kModule, kTooLong);
    return false;
  }
  auto* d = static_cast<SoundData*>(allocate(sizeof(SoundData)));
  *d = *d_.get();
  d->ref_count = 1;
  d->size = static_cast<int32_t>(length);
  d->data = length > 0 ? static_cast<uint8_t*>(allocate(length)) : nullptr;
  out = Sound(d);
  return true;
}

// An odd last byte is dropped, since n counts whole words.
void Sound::to_8bit() {
  if (bits() == 8) return;
  const int64_t n = size() / 2;
  Sound out;
  if (!make_like(n, out)) return;
  SoundData* o = out.d_.get();
  o->bits = 8;
  for (int64_t k = 0; k < n; k++) {
    // -32768 gives 0 and 0 gives 128, but 32767 gives 256, so only the upper end needs a limit.
    const int32_t v = (word_at(data(), k) + 0x8080) >> 8;  // the zero moves to 128, rounded
    o->data[k] = static_cast<uint8_t>(v > 255 ? 255 : v);
  }
  *this = std::move(out);
}

void Sound::to_16bit() {
  if (bits() == 16) return;
  const int64_t n = size();
  Sound out;
  if (!make_like(2 * n, out)) return;
  SoundData* o = out.d_.get();
  o->bits = 16;
  for (int64_t k = 0; k < n; k++) put_word(o->data, k, (data()[k] - 128) * 256);
  *this = std::move(out);
}

// Doubling the size can pass the int32 range, hence the 64-bit product; on failure the sound keeps
// its old record.
void Sound::to_stereo() {
  if (channels() == 2) return;
  Sound out;
  if (!make_like(2 * int64_t{size()}, out)) return;
  SoundData* o = out.d_.get();
  o->channels = 2;
  const uint8_t* d = data();
  if (bits() == 16) {
    const int64_t words = size() / 2;
    for (int64_t k = 0; k < words; k++) {
      const int16_t v = word_at(d, k);
      put_word(o->data, 2 * k, v);
      put_word(o->data, 2 * k + 1, v);
    }
    // With 5 bytes of 16-bit data, 2 words fill 8 of the 10 output bytes and the last 2 are
    // cleared.
    clear_tail(out, 4 * words);
  } else {
    for (int64_t k = 0; k < size(); k++) o->data[2 * k] = o->data[2 * k + 1] = d[k];
  }
  *this = std::move(out);
}

void Sound::to_mono() {
  if (channels() == 1) return;
  const int64_t n = size() / 2;
  Sound out;
  if (!make_like(n, out)) return;
  SoundData* o = out.d_.get();
  o->channels = 1;
  const uint8_t* d = data();
  if (bits() == 16) {
    const int64_t frames = n / 2;
    // The sum is formed in int, so two full-scale samples cannot overflow. The division drops the
    // fraction towards zero: -3 / 2 gives -1.
    for (int64_t k = 0; k < frames; k++) put_word(o->data, k, (word_at(d, 2 * k) + word_at(d, 2 * k + 1)) / 2);
    clear_tail(out, 2 * frames);
  } else {
    // Halves round up on odd outputs and down on even ones, so no direction is favoured.
    for (int64_t k = 0; k < n; k++) o->data[k] = static_cast<uint8_t>((d[2 * k] + d[2 * k + 1] + (k & 1)) >> 1);
  }
  *this = std::move(out);
}

// Going from 22050 to 44100 calls speed with 0.5, which doubles the frames. As speed keeps the old
// rate, the new one is stored afterwards and the playing time stays about the same.
void Sound::set_rate(int32_t r) {
  if (r == rate() || r < 100 || r > 200000) return;
  speed(static_cast<double>(rate()) / static_cast<double>(r));
  writable()->rate = r;
}

// Each output frame i looks at source position i * f and blends the two frames around it, channel
// by channel. With f = 0.5, output 1 lies at 0.5, halfway between source frames 0 and 1.
void Sound::speed(double f) {
  if (f == 1.0 || std::isnan(f)) return;
  if (f < 0.01) f = 0.01;
  if (f > 100) f = 100;
  if (size() < 1) return;
  const int32_t frame = frame_bytes();
  const int64_t n = size() / frame;  // source frames
  if (n < 1) return;
  const long double length = std::nearbyint(static_cast<long double>(size()) / f);
  // Tested while still a long double, before the value is narrowed: at f = 0.01 the length is a
  // hundred times the size.
  if (length > kMaxSoundBytes) {
    internal_error(SoundRefTraits::kModule, kTooLong);
    return;
  }
  Sound out;
  // The frame size is 1, 2 or 4, so the mask rounds the length down to whole frames.
  if (!make_like(static_cast<int64_t>(length) & -int64_t{frame}, out)) return;
  const bool wide = bits() == 16;
  const int32_t per_frame = channels() == 2 ? 2 : 1;
  const uint8_t* d = data();
  uint8_t* o = out.d_->data;
  const int64_t frames_out = out.size() / frame;
  for (int64_t i = 0; i < frames_out; i++) {
    const long double x = static_cast<long double>(f) * i;
    int64_t p = static_cast<int64_t>(std::floor(x));
    // Rounding or a partial last frame can put x past the end. There q equals p, so b - a is 0 and
    // the last frame is held, however large t is.
    if (p > n - 1) p = n - 1;
    const int64_t q = p + 1 < n ? p + 1 : n - 1;
    const long double t = x - p;
    for (int32_t c = 0; c < per_frame; c++) {
      const int64_t sp = p * per_frame + c, sq = q * per_frame + c, so = i * per_frame + c;
      if (wide) {
        const int32_t a = word_at(d, sp), b = word_at(d, sq);
        put_word(o, so, a + static_cast<int32_t>(std::nearbyint((b - a) * t)));
      } else {
        const int32_t a = d[sp], b = d[sq];
        o[so] = static_cast<uint8_t>(a + static_cast<int32_t>(std::nearbyint((b - a) * t)));
      }
    }
  }
  *this = std::move(out);
}

// `other` is a handle of its own, so converting it leaves the caller's sound alone, and a sound
// can be appended to itself.
void Sound::append(Sound other) {
  if (other.bits() == 16) to_16bit();
  // Runs after the line above so that a widening there is seen here; the channel pair below works
  // the same way.
  if (bits() == 16) other.to_16bit();
  if (other.channels() == 2) to_stereo();
  if (channels() == 2) other.to_stereo();
  if (rate() != other.rate()) {
    const int32_t m = rate() > other.rate() ? rate() : other.rate();
    // The higher rate decides: 8000 with 11025 gives 11025, 22050 with 32000 gives 44100.
    const int32_t common = m <= 11050 ? 11025 : m <= 22100 ? 22050 : 44100;
    other.set_rate(common);
    set_rate(common);
  }
  // Drops a partial last frame so the joined samples start on a frame boundary: 10 bytes of 16-bit
  // stereo keep 8.
  const int64_t keep = size() & -int64_t{frame_bytes()};
  if (keep + other.size() > kMaxSoundBytes) {
    internal_error(SoundRefTraits::kModule, kTooLong);
    return;
  }
  resize(static_cast<int32_t>(keep + other.size()));
  if (other.size() > 0) std::memcpy(writable()->data + keep, other.data(), static_cast<size_t>(other.size()));
}

namespace {
struct ToneShape {
  long double f;
  int64_t samples;
};
// Rounds the duration to whole periods, at least one, then converts them to samples. 441 Hz for
// 0.01 s is 4.41 periods, taken as 4, which makes 200 samples. The limits keep a tone far below
// the size limit.
ToneShape tone_shape(double frequency, double seconds) {
  if (!(seconds >= 0)) seconds = 0;  // NaN too
  if (seconds > 3600) seconds = 3600;
  long double f = std::fabs(static_cast<long double>(frequency));
  if (!(f >= 1)) f = 1;
  if (f > 11025) f = 11025;
  long double periods = std::nearbyint(seconds * f);
  if (periods < 1) periods = 1;
  return {f, static_cast<int64_t>(std::nearbyint(periods / f * 22050))};
}
}  // namespace

int64_t Sound::tone_samples(double frequency, double seconds) { return tone_shape(frequency, seconds).samples; }

void Sound::tone(double frequency, double seconds) {
  const ToneShape t = tone_shape(frequency, seconds);
  Sound out;
  if (!Sound().make_like(2 * t.samples, out)) return;
  SoundData* o = out.d_.get();
  o->rate = 22050;
  o->format = 1;
  o->channels = 1;
  o->bits = 16;
  o->reserved = 0;
  // Counting the phase down from the end makes the last sample the one at phase 0, so the
  // tone ends where a period ends.
  const long double w = t.f * 3.14159265358979323846264338327950288L * (1.0L / 11025);
  for (int64_t k = 0; k < t.samples; k++) {
    // An amplitude of 32767 keeps both peaks within a signed 16-bit sample.
    put_word(o->data, k, static_cast<int32_t>(std::nearbyint(32767 * std::sin(w * (t.samples - k)))));
  }
  *this = std::move(out);
}

}  // namespace mokel
