// The MIDI sequencer: a device that plays one MIDI file and reports its end.
//
// The calls follow a media device's life: open a device on a file, ask its length and
// position in milliseconds, seek, play, pause, close. A device is named by the id music_open
// returned. When a play reaches the end of the music by itself (not when it is paused,
// moved or closed) the backend posts a MusicEnd message to the main window with code = the
// device id; the core's music player keeps every other piece of state itself.
#pragma once

#include <cstdint>
#include <span>

namespace mokel::platform {

class Sequencer {
 public:
  virtual ~Sequencer() = default;
  // Opens a device on a Standard MIDI file or RMID file at position 0, paused. The bytes are
  // valid during the call only. Returns the device id (> 0), or 0 when it cannot play them.
  virtual int32_t music_open(std::span<const uint8_t> midi_file) = 0;
  // Stops and closes the device.
  virtual void music_close(int32_t device) = 0;
  // Each query fills `ms` and returns true, or returns false and leaves `ms` as it was.
  virtual bool music_length_ms(int32_t device, int32_t& ms) = 0;
  virtual bool music_position_ms(int32_t device, int32_t& ms) = 0;
  // Moves the position; a playing device is paused first by the caller.
  virtual bool music_seek(int32_t device, int32_t ms) = 0;
  // Plays from the position; the end arrives as a MusicEnd message.
  virtual bool music_play(int32_t device) = 0;
  virtual bool music_pause(int32_t device) = 0;
};

Sequencer& sequencer();

}  // namespace mokel::platform
