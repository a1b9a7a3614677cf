// The MIDI tempo-map reader on arbitrary bytes: it refuses with a reason or gives a timing
// whose tempo map is ordered and whose conversions agree, and never reads outside the bytes
// (the sanitizers check that).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "media/midi_tempo.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_midi_tempo: %s\n", what);
  std::abort();
}

void check(const mokel::media::MidiTiming& t) {
  if (t.tracks < 1) fail("a timing without a track");
  if (t.end_tick < 0) fail("a negative end tick");
  if (t.ticks_per_quarter > 0) {
    if (t.tempo.empty() || t.tempo[0].tick != 0) fail("the tempo map does not start at tick 0");
    for (size_t i = 1; i < t.tempo.size(); ++i)
      if (t.tempo[i].tick <= t.tempo[i - 1].tick || t.tempo[i].ms < t.tempo[i - 1].ms)
        fail("the tempo map is out of order");
  }
  const double length = t.length_ms();
  if (!std::isfinite(length) || length < 0) fail("a length that is no number of ms");
  const int32_t limited = t.length_ms_limited(86400000);
  if (limited < 0 || limited > 86400000) fail("the limited length is out of range");
  // Half way through: the tick playing at the middle tick's time is that tick, give or take
  // the rounding of one tick.
  const int64_t mid = t.end_tick / 2;
  const int64_t back = t.tick_of_ms(t.ms_of_tick(mid));
  if (back < mid - 1 || back > mid + 1) fail("ms and ticks do not convert back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mokel::media::MidiTiming t;
  std::string error;
  if (mokel::media::read_midi_timing(std::span<const uint8_t>(data, size), t, error)) check(t);
  else if (error.empty()) fail("a refused file gave no reason");
  return 0;
}
