// Music in the program's files: music_file reads a MIDI or RMID file at the input file's
// position and writes music at the output file's, byte for byte.
#pragma once

#include "values/music.h"

namespace mokel {

inline constexpr int64_t kMusicFileMaxBytes = 100000000;

// Reads the music at the input position into `out` and moves the position past it. What is
// read is the file's own extent: a RIFF RMID file by its RIFF size, a Standard MIDI file by its
// header (6 bytes assumed) and the announced 1 .. 1000 tracks, each of which must be an
// "MTrk" chunk; 17 bytes to 100000000. On failure the position stays, `file_error` is set,
// `out` is unchanged and the result is false.
bool read_music_file(Music& out);
// Writes the music's bytes as they are at the output position.
void write_music_file(const Music& music);

}  // namespace mokel
