// The timing of a MIDI file: its tempo map, how long it plays and the conversion between
// milliseconds and MIDI ticks.
//
// A sequencer needs the length of a piece in milliseconds before it plays a note, and a
// position in ms to start from; both come from the tempo map, which is spread over the
// tracks' Set Tempo events. read_midi_timing walks every event of every track once and keeps
// only what timing needs. It accepts Standard MIDI files of format 0 and 1 (also inside a
// RIFF RMID file) with running status, system exclusive and meta events.
//
// Damage is handled the way a player handles it: a file whose header cannot be read (no
// MThd, format 2, a zero or unknown time division, no track) is refused with a reason; a
// track that is cut short (its chunk runs past the end of the file, or its events break off
// in the middle, or its chunk length lies and ends inside an event) counts up to its last
// whole event, and `whole` says that something was cut. Nothing is read outside the bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mokel::media {

struct TempoChange {
  int64_t tick = 0;
  int64_t us_per_quarter = 500000;  // microseconds per quarter note (120 beats a minute)
  double ms = 0;                    // the time at `tick`
};

struct MidiTiming {
  int32_t format = 0;          // 0 or 1
  int32_t tracks = 0;          // MTrk chunks read
  int32_t ticks_per_quarter = 0;  // metrical time; 0 with SMPTE time
  double smpte_ms_per_tick = 0;   // SMPTE time (frames a second x ticks a frame); 0 otherwise
  std::vector<TempoChange> tempo;  // by tick, the first at tick 0 (SMPTE time: none)
  int64_t end_tick = 0;        // the tick of the last event of the longest track
  bool whole = true;           // false: a track was cut short (see above)

  // The time of a tick, in ms from the start; ticks before 0 count as 0.
  double ms_of_tick(int64_t tick) const;
  // The last tick at or before `ms` (the tick playing at that time); 0 for ms <= 0.
  int64_t tick_of_ms(double ms) const;
  double length_ms() const { return ms_of_tick(end_tick); }
  // The length rounded to whole ms and limited to `max_ms`.
  int32_t length_ms_limited(int32_t max_ms) const;
};

// Reads the timing of a Standard MIDI file or RMID file; false (with a reason in `error`) when
// the file is refused, as described above.
bool read_midi_timing(std::span<const uint8_t> bytes, MidiTiming& out, std::string& error);

}  // namespace mokel::media
