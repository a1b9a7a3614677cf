// The tempo map of a MIDI file: one pass over every track's events, keeping the Set Tempo
// events and the tick at which each track ends.
#include "media/midi_tempo.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "media/media_bytes.h"

namespace mokel::media {

namespace {

constexpr int64_t kDefaultTempo = 500000;

// A track's bytes with a read position; every read checks the end first.
struct TrackReader {
  std::span<const uint8_t> b;
  size_t at = 0;

  bool left(size_t n) const { return b.size() - at >= n; }
  // A variable-length quantity: at most 4 bytes of 7 bits, the last without the high bit.
  bool vlq(uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
      if (at >= b.size()) return false;
      const uint8_t c = b[at++];
      out = (out << 7) | (c & 0x7F);
      if ((c & 0x80) == 0) return true;
    }
    return false;  // a fifth byte would be needed: not a valid quantity
  }
  // A length field followed by that many bytes, which must all be there.
  bool sized_data(uint32_t& length, size_t& data_at) {
    if (!vlq(length) || !left(length)) return false;
    data_at = at;
    at += length;
    return true;
  }
};

// The data bytes of a channel message with this status.
size_t channel_data_bytes(uint8_t status) { return (status & 0xE0) == 0xC0 ? 1 : 2; }

struct TrackResult {
  int64_t end_tick = 0;  // the tick of the last whole event
  bool whole = true;
};

// Walks one track's events. Running status holds across channel messages and is cancelled by
// system exclusive and meta events; a data byte without a status to run on, a status byte
// that may not appear in a file (system common and real-time) or an event that breaks off
// ends the track at the last whole event.
TrackResult read_track(std::span<const uint8_t> bytes, std::vector<TempoChange>& tempo) {
  TrackReader r{bytes};
  TrackResult out;
  int64_t tick = 0;
  uint8_t running = 0;
  out.whole = false;  // until the events run to the end of the track without a break
  while (true) {
    if (r.at >= r.b.size()) {
      out.whole = true;
      break;
    }
    uint32_t delta = 0;
    if (!r.vlq(delta) || !r.left(1)) break;
    uint8_t status = r.b[r.at];
    if (status < 0x80) {
      if (running == 0) break;
      status = running;
    } else {
      r.at++;
    }
    const int64_t event_tick = tick + delta;
    if (status < 0xF0) {
      const size_t n = channel_data_bytes(status);
      if (!r.left(n)) break;
      r.at += n;
      running = status;
    } else if (status == 0xFF) {
      running = 0;
      if (!r.left(1)) break;
      const uint8_t type = r.b[r.at++];
      uint32_t length = 0;
      size_t data = 0;
      if (!r.sized_data(length, data)) break;
      if (type == 0x51 && length >= 3) {
        const int64_t us = (int64_t{r.b[data]} << 16) | (r.b[data + 1] << 8) | r.b[data + 2];
        if (us > 0) tempo.push_back({event_tick, us, 0});  // a tempo of 0 would never move on
      }
      if (type == 0x2F) {  // End of Track: whatever follows is not part of the track
        out.end_tick = event_tick;
        out.whole = true;
        return out;
      }
    } else if (status == 0xF0 || status == 0xF7) {
      running = 0;
      uint32_t length = 0;
      size_t data = 0;
      if (!r.sized_data(length, data)) break;
    } else {
      break;
    }
    tick = event_tick;
    out.end_tick = tick;
  }
  return out;
}

// The time division word of the header: metrical (ticks per quarter note) or SMPTE (frames a
// second in the high byte as a negative number, ticks a frame in the low byte).
bool read_division(uint32_t division, MidiTiming& out, std::string& error) {
  if ((division & 0x8000) == 0) {
    if (division == 0) {
      error = "bad MIDI file: the time division is 0";
      return false;
    }
    out.ticks_per_quarter = static_cast<int32_t>(division);
    return true;
  }
  const int fps = -static_cast<int8_t>(division >> 8);
  const int per_frame = static_cast<int>(division & 0xFF);
  if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || per_frame == 0) {
    error = "bad MIDI file: unknown SMPTE time division " + std::to_string(division);
    return false;
  }
  const double frames = fps == 29 ? 29.97 : fps;
  out.smpte_ms_per_tick = 1000.0 / (frames * per_frame);
  return true;
}

// The tempo changes in tick order, each with its time. Changes of different tracks at the
// same tick keep track order, and the last one holds.
void build_tempo_map(std::vector<TempoChange>& changes, MidiTiming& out) {
  std::stable_sort(changes.begin(), changes.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
  out.tempo.clear();
  out.tempo.push_back({0, kDefaultTempo, 0});
  for (const TempoChange& c : changes) {
    TempoChange& last = out.tempo.back();
    if (c.tick == last.tick) {
      last.us_per_quarter = c.us_per_quarter;
      continue;
    }
    const double ms = last.ms + static_cast<double>(c.tick - last.tick) * static_cast<double>(last.us_per_quarter) /
                                    (1000.0 * out.ticks_per_quarter);
    out.tempo.push_back({c.tick, c.us_per_quarter, ms});
  }
}

bool read_smf(std::span<const uint8_t> b, MidiTiming& out, std::string& error) {
  if (b.size() < 14 || !has_tag(b, 0, "MThd")) {
    error = "not a MIDI file (no MThd header)";
    return false;
  }
  const uint32_t head = be32(b, 4);
  if (head < 6 || head > b.size() - 8) {
    error = "bad MIDI file: the header chunk has length " + std::to_string(head);
    return false;
  }
  out.format = static_cast<int32_t>((b[8] << 8) | b[9]);
  if (out.format > 1) {
    error = "MIDI file of format " + std::to_string(out.format) + " (only formats 0 and 1 play)";
    return false;
  }
  const uint32_t announced = (b[10] << 8) | b[11];
  if (announced == 0) {
    error = "bad MIDI file: the header announces no track";
    return false;
  }
  if (!read_division((b[12] << 8) | b[13], out, error)) return false;

  std::vector<TempoChange> changes;
  size_t at = 8 + size_t{head};
  while (b.size() - at >= 8 && static_cast<uint32_t>(out.tracks) < announced) {
    const uint32_t size = be32(b, at + 4);
    const size_t avail = b.size() - at - 8;
    const size_t length = std::min<size_t>(size, avail);
    if (size > avail) out.whole = false;  // the last chunk runs past the end of the file
    if (has_tag(b, at, "MTrk")) {
      const TrackResult t = read_track(b.subspan(at + 8, length), changes);
      out.tracks++;
      out.end_tick = std::max(out.end_tick, t.end_tick);
      if (!t.whole) out.whole = false;
    }
    at += 8 + length;
  }
  if (out.tracks == 0) {
    error = "bad MIDI file: it has no track (MTrk chunk)";
    return false;
  }
  if (static_cast<uint32_t>(out.tracks) < announced) out.whole = false;
  if (out.ticks_per_quarter > 0) build_tempo_map(changes, out);
  return true;
}

}  // namespace

double MidiTiming::ms_of_tick(int64_t tick) const {
  if (tick <= 0) return 0;
  if (ticks_per_quarter <= 0) return static_cast<double>(tick) * smpte_ms_per_tick;
  if (tempo.empty()) return 0;
  auto it = std::upper_bound(tempo.begin(), tempo.end(), tick,
                             [](int64_t t, const TempoChange& c) { return t < c.tick; });
  const TempoChange& c = *(it - 1);  // tempo[0] is at tick 0, so there is one at or before
  return c.ms + static_cast<double>(tick - c.tick) * static_cast<double>(c.us_per_quarter) /
                    (1000.0 * ticks_per_quarter);
}

int64_t MidiTiming::tick_of_ms(double ms) const {
  if (!(ms > 0)) return 0;
  double ticks = 0;
  if (ticks_per_quarter <= 0) {
    if (smpte_ms_per_tick <= 0) return 0;
    ticks = ms / smpte_ms_per_tick;
  } else {
    if (tempo.empty()) return 0;
    auto it = std::upper_bound(tempo.begin(), tempo.end(), ms,
                               [](double m, const TempoChange& c) { return m < c.ms; });
    const TempoChange& c = *(it - 1);
    ticks = static_cast<double>(c.tick) +
            (ms - c.ms) * 1000.0 * ticks_per_quarter / static_cast<double>(c.us_per_quarter);
  }
  constexpr double kMax = 9.0e18;  // below the largest int64
  return ticks >= kMax ? static_cast<int64_t>(kMax) : static_cast<int64_t>(std::floor(ticks + 1e-9));
}

int32_t MidiTiming::length_ms_limited(int32_t max_ms) const {
  const double ms = std::nearbyint(length_ms());
  if (!(ms < max_ms)) return max_ms;
  return ms < 0 ? 0 : static_cast<int32_t>(ms);
}

bool read_midi_timing(std::span<const uint8_t> b, MidiTiming& out, std::string& error) {
  out = MidiTiming{};
  if (b.size() >= 12 && has_tag(b, 0, "RIFF") && has_tag(b, 8, "RMID")) {
    size_t at = 12;
    while (b.size() - at >= 8) {
      const uint32_t size = le32(b, at + 4);
      const size_t avail = b.size() - at - 8;
      if (has_tag(b, at, "data")) {
        const bool cut = size > avail;
        if (!read_smf(b.subspan(at + 8, std::min<size_t>(size, avail)), out, error)) return false;
        if (cut) out.whole = false;
        return true;
      }
      if (size >= avail) break;
      at += 8 + size_t{size} + (size & 1);
      if (at > b.size()) break;
    }
    error = "bad RMID file: no 'data' chunk";
    return false;
  }
  return read_smf(b, out, error);
}

}  // namespace mokel::media
