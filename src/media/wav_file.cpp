// RIFF WAVE sounds: the format and data chunks, every chunk checked against the file.
#include "media/wav_file.h"

#include <algorithm>
#include <cstring>

#include "media/media_bytes.h"

namespace mokel::media {

// Walks the whole chunk list before judging it, so the format and data chunks may come in either
// order, and of two with the same tag the later one counts. `out` is written only after the last
// check, so a failure leaves it as it was and sets `error` instead.
bool read_wav(std::span<const uint8_t> b, SoundRecord& out, std::string& error) {
  if (b.size() < 12 || !has_tag(b, 0, "RIFF") || !has_tag(b, 8, "WAVE")) {
    error = "not a WAV file (no RIFF WAVE header)";
    return false;
  }
  bool have_fmt = false, have_data = false;
  uint32_t tag = 0, channels = 0, rate = 0, bits = 0;
  std::span<const uint8_t> data;
  size_t at = 12;
  while (at + 8 <= b.size()) {
    uint32_t size = le32(b, at + 4);
    size_t body = at + 8;
    // The loop condition guarantees `body` is at most the file size, so the subtraction cannot
    // wrap. Comparing against what is left avoids adding an unchecked `size` to an offset.
    if (size > b.size() - body) {
      error = "truncated WAV file: the '" + std::string(reinterpret_cast<const char*>(&b[at]), 4) +
              "' chunk claims " + std::to_string(size) + " bytes but only " +
              std::to_string(b.size() - body) + " follow";
      return false;
    }
    if (has_tag(b, at, "fmt ")) {
      if (size < 16) {
        error = "bad WAV file: the format chunk is too short";
        return false;
      }
      tag = le16(b, body);
      channels = le16(b, body + 2);
      rate = le32(b, body + 4);
      bits = le16(b, body + 14);
      // The two bytes at offset 24 need a chunk of at least 26; a shorter one keeps 0xFFFE and is
      // refused below as not PCM.
      if (tag == 0xFFFE && size >= 26) tag = le16(b, body + 24);  // extensible: the sub-format
      have_fmt = true;
    } else if (has_tag(b, at, "data")) {
      data = b.subspan(body, size);
      have_data = true;
    }
    // Chunks start at even distances: a 5-byte body advances 6. If the file lacks the last pad
    // byte, `at` ends one past the end and the loop stops.
    at = body + size + (size & 1);
  }
  if (!have_fmt || !have_data) {
    error = std::string("bad WAV file: no '") + (have_fmt ? "data" : "fmt ") + "' chunk";
    return false;
  }
  if (tag != 1) {
    error = "the WAV file is not PCM (format " + std::to_string(tag) + ")";
    return false;
  }
  if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16)) {
    error = "the WAV file has " + std::to_string(channels) + " channels of " + std::to_string(bits) +
            " bits; sounds are mono or stereo, 8 or 16 bits";
    return false;
  }
  // The upper bound keeps the rate positive when it is stored as int32_t.
  if (rate == 0 || rate > 0x7FFFFFFF) {
    error = "the WAV file has a sample rate of " + std::to_string(rate);
    return false;
  }
  // The check above makes this 1, 2 or 4, never 0. For 16-bit stereo it is 4, so 10 data bytes
  // give 8 copied.
  size_t frame = channels * bits / 8;
  out.rate = static_cast<int32_t>(rate);
  out.format = 1;
  out.channels = static_cast<uint8_t>(channels);
  out.bits = static_cast<uint8_t>(bits);
  out.data.assign(data.begin(), data.begin() + (data.size() / frame) * frame);
  return true;
}

// ---- the run-time reader and writer ----------------------------------------------------

int64_t SpanWavSource::read(uint8_t* out, int64_t n) {
  const int64_t size = static_cast<int64_t>(b_.size());
  // `seek` accepts any position, so both ends are tested here, before the pointer is formed.
  if (n <= 0 || at_ < 0 || at_ >= size) return 0;
  const int64_t k = std::min(n, size - at_);
  std::memcpy(out, b_.data() + at_, static_cast<size_t>(k));
  at_ += k;
  return k;
}

namespace {

constexpr int64_t kMaxRiffSize = 700000000;

struct WavHead {
  int32_t rate = 0, channels = 0, bits = 0;
  // A position in the source, not a length.
  int64_t riff_end = 0;
};

// The fixed head: RIFF, WAVE and the fmt chunk; the source is left behind the fmt chunk.
bool read_head(WavSource& in, WavHead& h) {
  const int64_t p0 = in.position();
  uint8_t b[36];
  if (in.read(b, sizeof b) != sizeof b) return false;
  std::span<const uint8_t> s(b);
  // Read as signed, so a size of 0x80000000 or more turns negative and fails the lower bound.
  const int32_t riff_size = static_cast<int32_t>(le32(s, 4));
  const uint32_t fmt_size = le32(s, 16);
  if (!has_tag(s, 0, "RIFF") || riff_size < 36 || riff_size > kMaxRiffSize || !has_tag(s, 8, "WAVE") ||
      !has_tag(s, 12, "fmt ") || fmt_size < 16 || fmt_size > 100 || le16(s, 20) != 1)
    return false;
  h.channels = le16(s, 22) == 2 ? 2 : 1;
  const int32_t rate = static_cast<int32_t>(le32(s, 24));
  h.rate = rate > 0 ? rate : kDefaultSoundRate;
  h.bits = le16(s, 34) == 16 ? 16 : 8;
  // 16 bytes of the fmt body are already in `b`; a chunk of 18 skips 2 more.
  in.seek(in.position() + (fmt_size - 16));
  // The RIFF size leaves out its own tag and size field, hence the 8: a head at 100 with size 36
  // ends at 144.
  h.riff_end = p0 + riff_size + 8;
  return true;
}

// Walks the chunks up to the RIFF end; true with the source at the data chunk's samples.
bool find_data(WavSource& in, int64_t riff_end, uint32_t& length) {
  while (in.position() < riff_end) {
    uint8_t b[8];
    if (in.read(b, sizeof b) != sizeof b) return false;
    std::span<const uint8_t> s(b);
    length = le32(s, 4);
    // A data chunk of 700000000 bytes or more is not accepted; it is passed over like a foreign
    // chunk, or fails on the next line.
    if (has_tag(s, 0, "data") && length < kMaxRiffSize) return true;
    if (length & 0x80000000u) return false;
    in.seek(in.position() + length);  // no pad byte after an odd length
  }
  return false;
}

// Low byte first: 44100 (0xAC44) in 2 bytes becomes 44 AC.
void put_le(uint8_t* at, uint32_t v, int bytes) {
  for (int k = 0; k < bytes; k++) at[k] = static_cast<uint8_t>(v >> (8 * k));
}

}  // namespace

bool read_wav_sound(WavSource& in, Sound& out) {
  const int64_t p0 = in.position();
  WavHead h;
  uint32_t length = 0;
  if (!read_head(in, h) || !find_data(in, h.riff_end, length)) {
    in.seek(p0);
    return false;
  }
  // Only the bytes the file holds: a lying length must not make the program allocate for
  // samples that are not there.
  const int64_t there = std::max<int64_t>(0, in.size() - in.position());
  // With 1000 bytes claimed and 600 left, n is 600. `find_data` bounds the length, so n also fits
  // the int32_t below.
  const int64_t n = std::min<int64_t>(length, there);
  Sound s;
  s.new_sound(static_cast<int32_t>(n));
  SoundData* d = s.writable();
  const int64_t got = n > 0 ? in.read(d->data, n) : 0;
  // A read that comes up short leaves silence-free zero bytes rather than whatever the buffer
  // held.
  if (got < n) std::memset(d->data + got, 0, static_cast<size_t>(n - got));
  d->rate = h.rate;
  d->format = 1;
  d->channels = h.channels;
  d->bits = h.bits;
  d->reserved = 0;
  // Moves past chunks after the data, whatever the data chunk's own length was.
  in.seek(h.riff_end);
  out = std::move(s);
  return true;
}

std::array<uint8_t, 44> wav_header(const SoundData& s) {
  std::array<uint8_t, 44> h{};
  const uint32_t frame = static_cast<uint32_t>(s.bits / 8) * static_cast<uint32_t>(s.channels);
  std::memcpy(&h[0], "RIFF", 4);
  // 36 is the 44-byte head less the 8 bytes the RIFF size does not count: 1000 sample bytes give
  // 1036.
  put_le(&h[4], static_cast<uint32_t>(s.size) + 36, 4);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  put_le(&h[16], 16, 4);
  put_le(&h[20], s.format, 2);
  put_le(&h[22], static_cast<uint32_t>(s.channels), 2);
  put_le(&h[24], static_cast<uint32_t>(s.rate), 4);
  // Bytes per second: 16-bit stereo at 22050 Hz gives 4 * 22050 = 88200.
  put_le(&h[28], frame * static_cast<uint32_t>(s.rate), 4);
  put_le(&h[32], frame, 2);
  put_le(&h[34], static_cast<uint32_t>(s.bits), 2);
  std::memcpy(&h[36], "data", 4);
  put_le(&h[40], static_cast<uint32_t>(s.size), 4);
  return h;
}

std::vector<uint8_t> wav_bytes(const Sound& s) {
  const std::array<uint8_t, 44> h = wav_header(*s.record());
  std::vector<uint8_t> out(h.size() + static_cast<size_t>(s.size()));
  std::memcpy(out.data(), h.data(), h.size());
  // An empty sound gives the head alone.
  if (s.size() > 0) std::memcpy(out.data() + h.size(), s.data(), static_cast<size_t>(s.size()));
  return out;
}

}  // namespace mokel::media
