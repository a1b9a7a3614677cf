// Small MIDI files for the tests, put together event by event.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace mokel::test {

using Bytes = std::vector<uint8_t>;

inline void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

inline Bytes vlq(uint32_t v) {
  Bytes b{static_cast<uint8_t>(v & 0x7F)};
  while (v >>= 7) b.insert(b.begin(), static_cast<uint8_t>(0x80 | (v & 0x7F)));
  return b;
}

// An event: its delta time, then its bytes.
inline Bytes ev(uint32_t delta, std::initializer_list<uint8_t> bytes) {
  Bytes b = vlq(delta);
  b.insert(b.end(), bytes);
  return b;
}
inline Bytes tempo(uint32_t delta, uint32_t us_per_quarter) {
  return ev(delta, {0xFF, 0x51, 0x03, uint8_t(us_per_quarter >> 16), uint8_t(us_per_quarter >> 8),
                    uint8_t(us_per_quarter)});
}
inline Bytes end_of_track(uint32_t delta) { return ev(delta, {0xFF, 0x2F, 0x00}); }

inline Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
inline Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

inline Bytes header(uint16_t format, uint16_t tracks, uint16_t division) {
  Bytes b{'M', 'T', 'h', 'd', 0, 0, 0, 6};
  append(b, {uint8_t(format >> 8), uint8_t(format), uint8_t(tracks >> 8), uint8_t(tracks),
             uint8_t(division >> 8), uint8_t(division)});
  return b;
}

// A track chunk of the events; `claimed` replaces the true length (a lying chunk).
inline Bytes track(std::initializer_list<Bytes> events, int64_t claimed = -1) {
  Bytes body;
  for (const Bytes& e : events) append(body, e);
  Bytes b{'M', 'T', 'r', 'k'};
  append(b, be32(claimed >= 0 ? uint32_t(claimed) : uint32_t(body.size())));
  append(b, body);
  return b;
}

inline Bytes smf(uint16_t format, uint16_t division, std::initializer_list<Bytes> tracks) {
  Bytes b = header(format, uint16_t(tracks.size()), division);
  for (const Bytes& t : tracks) append(b, t);
  return b;
}

// The file inside a RIFF RMID file.
inline Bytes rmid(const Bytes& midi) {
  Bytes b{'R', 'I', 'F', 'F'};
  append(b, le32(uint32_t(midi.size() + 12)));
  append(b, {'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'});
  append(b, le32(uint32_t(midi.size())));
  append(b, midi);
  if (midi.size() % 2) b.push_back(0);
  return b;
}

// A piece that plays `ms` milliseconds: 500 ticks a quarter note at the default tempo (half
// a second a quarter) make 1 ms a tick; one note is held over the whole length.
inline Bytes piece_of_ms(uint32_t ms) {
  return smf(0, 500, {track({ev(0, {0x90, 60, 100}), ev(ms, {0x80, 60, 0}), end_of_track(0)})});
}

inline std::string hex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t c : b) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

}  // namespace mokel::test
