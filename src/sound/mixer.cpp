#include "sound/mixer.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "base/runtime_error.h"
#include "platform/wave_output.h"

namespace mokel {

static_assert(std::endian::native == std::endian::little, "the blocks go to the device as they are in memory");

namespace {

constexpr const char* kModule = "ExecSnd";
enum : int { kBadMode = 1 };

// A gain the output cannot tell from a larger one: any sample of magnitude 1 or more times
// this saturates. Limiting to it keeps infinite volumes finite (0 x infinity would be NaN).
constexpr double kMaxGain = 65536;

bool playable_form(const Sound& s) {
  return (s.bits() == 8 || s.bits() == 16) && (s.channels() == 1 || s.channels() == 2);
}

// The bytes a pass covers. A 16-bit sound of odd size ends with its last whole sample (the
// stray byte is never read), so its pass ends and wraps like any other.
int32_t pass_bytes(const Sound& s) { return s.bits() == 16 ? (s.size() & ~1) : s.size(); }

double limit_unit(double x) { return x < -1 ? -1 : x > 1 ? 1 : x; }
double limit_gain(double x) {
  if (std::isnan(x)) return 0;
  return x < -kMaxGain ? -kMaxGain : x > kMaxGain ? kMaxGain : x;
}

enum class RateClass { Low, Normal, High };
RateClass rate_class(int32_t rate) {
  return rate <= 16537 ? RateClass::Low : rate >= 33075 ? RateClass::High : RateClass::Normal;
}

// Round to nearest (ties to even), add, and saturate at +-32767.
void add_sample(int16_t& out, double value) {
  const double sum = out + std::nearbyint(value);
  out = static_cast<int16_t>(sum > 32767 ? 32767 : sum < -32767 ? -32767 : sum);
}

// How a channel walks its data: the alignment of both positions and the step.
struct Walk {
  int64_t left_mask, right_add_mask, right_add, step;
  bool right_or_1;  // the right position is pos | 1 rather than (pos & mask) + add
};

Walk walk_of(int32_t bits, int32_t channels, RateClass cls) {
  const bool high = cls == RateClass::High;
  if (bits == 8 && channels == 1 && !high) return {~int64_t{0}, ~int64_t{0}, 0, 1, false};
  if (bits == 16 && channels == 1 && !high) return {~int64_t{1}, ~int64_t{1}, 0, 2, false};
  if (bits == 8 && channels == 2 && !high) return {~int64_t{1}, 0, 0, 2, true};
  if (bits == 16 && channels == 2 && !high) return {~int64_t{3}, ~int64_t{3}, 2, 4, false};
  if (bits == 8 && channels == 1) return {~int64_t{1}, 0, 0, 2, true};
  if (bits == 16 && channels == 1) return {~int64_t{3}, ~int64_t{3}, 2, 4, false};
  if (bits == 8) return {~int64_t{3}, ~int64_t{3}, 3, 4, false};
  return {~int64_t{7}, ~int64_t{7}, 6, 8, false};
}

struct Source {
  const uint8_t* data;
  int64_t limit;  // a position yields a sample when 0 <= pos < limit
  bool wide;
  bool valid(int64_t p) const { return p >= 0 && p < limit; }
  double sample(int64_t p) const {
    if (wide) return static_cast<int16_t>(static_cast<uint16_t>(data[p] | (data[p + 1] << 8)));
    return (data[p] - 128) * 256.0;
  }
};

void free_channel(MixChannel& ch) {
  ch.size = 0;
  ch.left_pos = 0;
  ch.right_pos = 0;
}

// The bookkeeping after a mix: when both sides are past the end, one pass is over; the
// channel then wraps for its next pass or, after its last, is freed.
enum class Pass { Playing, Wrapped, Ended };
Pass end_of_pass(MixChannel& ch, MixerState& m) {
  const int32_t end = pass_bytes(ch.sound);
  if (ch.left_pos < end || ch.right_pos < end) return Pass::Playing;
  if (--ch.loops > 0) {
    while (ch.left_pos >= end || ch.right_pos >= end) {
      ch.left_pos -= end;
      ch.right_pos -= end;
    }
    return Pass::Wrapped;
  }
  free_channel(ch);  // the sound handle stays until the channel is reused
  m.active_count--;
  return Pass::Ended;
}

bool header_done(MixerState& m, int32_t k) {
  MixHeader& h = m.headers[k];
  if (!h.done) h.done = platform::wave_output().wave_block_done(k);
  return h.done;
}

void refill(MixerState& m, int32_t k, bool paused) {
  MixHeader& h = m.headers[k];
  h.prepared = false;  // unprepared before it is refilled
  std::array<int16_t, kMixFrames * 2>& block = m.blocks[k];
  block.fill(0);
  if (!paused) {
    int32_t left = m.active_count;
    for (int32_t c = 0; c < kMixChannels && left > 0; c++) {
      MixChannel& ch = m.channels[c];
      if (ch.size <= 0) continue;
      left--;
      const int32_t produced = mix_channel(ch, block.data(), kMixFrames);
      // A sound shorter than the rest of the block starts again within it, once at most.
      if (end_of_pass(ch, m) == Pass::Wrapped && produced < kMixFrames) {
        mix_channel(ch, block.data() + 2 * produced, kMixFrames - produced);
        end_of_pass(ch, m);
      }
    }
  }
  h.prepared = true;
  h.done = false;
  if (!platform::wave_output().wave_write(k, reinterpret_cast<const uint8_t*>(block.data()), kMixBlockBytes)) {
    h.done = true;  // a block the device did not take is never played; it must not hold the pump
  }
}

}  // namespace

MixerState& mixer() {
  static MixerState s;
  return s;
}

int32_t mix_channel(MixChannel& ch, int16_t* out, int32_t frames) {
  const Sound& snd = ch.sound;
  const bool wide = snd.bits() == 16;
  if (!playable_form(snd)) {
    internal_error(kModule, kBadMode);
    return 0;
  }
  if (wide && ch.size <= 1) return 0;
  const RateClass cls = rate_class(snd.rate());
  const Walk w = walk_of(snd.bits(), snd.channels(), cls);
  int64_t lp = ch.left_pos & w.left_mask;
  int64_t rp = w.right_or_1 ? (ch.right_pos | 1) : (ch.right_pos & w.right_add_mask) + w.right_add;
  const Source src{ch.data, wide ? ch.size - 1 : ch.size, wide};
  const double lv = ch.left_volume, rv = ch.right_volume;
  int32_t produced = 0;
  if (cls != RateClass::Low) {
    for (int32_t f = 0; f < frames; f++) {
      if (lp >= src.limit && rp >= src.limit) break;
      if (src.valid(lp)) add_sample(out[2 * f], src.sample(lp) * lv);
      if (src.valid(rp)) add_sample(out[2 * f + 1], src.sample(rp) * rv);
      lp += w.step;
      rp += w.step;
      produced++;
    }
  } else {
    // Each source frame becomes two output frames: the sample, then its mean with the next.
    for (int32_t it = 0; it < frames / 2; it++) {
      if (lp >= src.limit && rp >= src.limit) break;
      int16_t* first = out + 4 * it;
      const int64_t pos[2] = {lp, rp};
      const double vol[2] = {lv, rv};
      for (int side = 0; side < 2; side++) {
        const int64_t p = pos[side];
        if (!src.valid(p)) continue;
        add_sample(first[side], src.sample(p) * vol[side]);
        if (!src.valid(p + w.step)) continue;
        const double mean = wide ? (src.sample(p) + src.sample(p + w.step)) * vol[side] * 0.5
                                 : ((ch.data[p] - 128) + (ch.data[p + w.step] - 128)) * 128.0 * vol[side];
        add_sample(first[2 + side], mean);
      }
      lp += w.step;
      rp += w.step;
      produced += 2;
    }
  }
  ch.left_pos = lp;
  ch.right_pos = rp;
  return produced;
}

void mixer_play(const Sound& sound, int32_t loops, bool restart, double volume, double balance) {
  MixerState& m = mixer();
  if (m.open_block > 0 || sound.size() <= 0) return;
  if (!playable_form(sound)) {
    internal_error(kModule, kBadMode);
    return;
  }
  if (pass_bytes(sound) <= 0) return;  // a 16-bit sound of one byte holds no sample
  if (loops < 1) loops = kEndlessLoops;
  if (std::isnan(balance)) balance = 0;
  const double left = limit_unit(0.8 - 0.2 * balance), right = limit_unit(0.8 + 0.2 * balance);

  // The quieter ear hears the sound a little later: up to 12 frames at balance +-1.
  const int64_t frame = (sound.bits() / 8) * sound.channels();
  int64_t left_delay = 0, right_delay = 0;
  if (left > right) {
    right_delay = static_cast<int64_t>(std::nearbyint(30 * (left - right))) * frame;
  } else {
    left_delay = static_cast<int64_t>(std::nearbyint(30 * (right - left))) * frame;
  }
  const RateClass cls = rate_class(sound.rate());
  if (cls == RateClass::Low) {
    left_delay /= 2;
    right_delay /= 2;
  } else if (cls == RateClass::High) {
    left_delay *= 2;
    right_delay *= 2;
  }
  const double left_volume = limit_gain(left * volume), right_volume = limit_gain(right * volume);

  int32_t unseen = m.active_count;
  int32_t best = -1;
  int64_t best_left = 0;
  for (int32_t c = 0; c < kMixChannels; c++) {
    if (unseen == 0) {
      if (best < 0 || m.channels[best].size > 0) best = c;  // c is free: no active one is left
      break;
    }
    MixChannel& ch = m.channels[c];
    if (ch.size > 0) {
      unseen--;
      if (ch.sound.same_record(sound)) {
        if (restart) ch.left_pos = ch.right_pos = 0;
        const int64_t d = ch.left_pos > ch.right_pos ? ch.left_pos : ch.right_pos;
        ch.left_pos = d - left_delay;
        ch.right_pos = d - right_delay;
        ch.left_volume = left_volume;
        ch.right_volume = right_volume;
        ch.loops = loops;
        return;
      }
    }
    const int64_t to_play = ch.size - ch.left_pos;  // a free channel counts 0
    if (best < 0 || to_play < best_left) {
      best = c;
      best_left = to_play;
    }
  }

  MixChannel& ch = m.channels[best];
  if (ch.size <= 0) m.active_count++;
  ch.size = sound.size();
  ch.data = sound.data();
  ch.left_pos = -left_delay;
  ch.right_pos = -right_delay;
  ch.left_volume = left_volume;
  ch.right_volume = right_volume;
  ch.loops = loops;
  ch.sound = sound;

  if (!m.open) {
    for (MixHeader& h : m.headers) h.done = true;
    m.open = platform::wave_output().wave_open(kMixRate, 2, 16);
    if (!m.open) {
      free_channel(ch);
      m.active_count = 0;
      m.open_block = kOpenRetryTicks;
    }
  }
}

void mixer_stop(const Sound& sound) {
  MixerState& m = mixer();
  int32_t unseen = m.active_count;
  for (int32_t c = 0; c < kMixChannels && unseen > 0; c++) {
    MixChannel& ch = m.channels[c];
    if (ch.size <= 0) continue;
    unseen--;
    if (!ch.sound.same_record(sound)) continue;
    free_channel(ch);
    ch.sound.make_empty();
    m.active_count--;
    return;
  }
}

void mixer_stop_all() {
  MixerState& m = mixer();
  if (m.open) platform::wave_output().wave_reset();
  for (MixHeader& h : m.headers) h = MixHeader{};
  if (m.open) platform::wave_output().wave_close();
  m.open = false;
  for (MixChannel& ch : m.channels) ch = MixChannel{};
  m.active_count = 0;
}

bool mixer_is_open() { return mixer().open; }

bool mixer_is_playing(const Sound& sound) {
  const MixerState& m = mixer();
  if (!m.open || m.active_count <= 0) return false;
  for (const MixChannel& ch : m.channels) {
    if (ch.size > 0 && ch.sound.same_record(sound)) return true;
  }
  return false;
}

void mixer_pump(bool paused) {
  MixerState& m = mixer();
  if (m.open_block > -1) m.open_block--;  // only "above 0" matters; it never runs down further
  if (m.active_count <= 0) {
    if (!m.open) return;
    bool drained = true;
    for (int32_t k = 0; k < kMixBlocks; k++) drained = header_done(m, k) && drained;
    if (drained) mixer_stop_all();
    return;
  }
  if (!m.open) return;
  for (int32_t k = 0; k < kMixBlocks; k++) {
    if (m.active_count > 0 && header_done(m, k)) refill(m, k, paused);
  }
}

void reset_mixer() {
  MixerState& m = mixer();
  for (MixChannel& ch : m.channels) ch = MixChannel{};
  m.active_count = 0;
  m.open = false;
  m.open_block = -1;
  for (MixHeader& h : m.headers) h = MixHeader{};
}

}  // namespace mokel
