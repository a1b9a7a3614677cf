// Sounds in the program's files: sound_file reads a WAV sound at the input file's position
// and writes one at the output file's.
#pragma once

#include "values/sound.h"

namespace mokel {

// Reads the WAV sound at the input position into `out` and moves the position to the end of
// its RIFF chunk. On failure the position stays, `file_error` is set, `out` is unchanged and
// the result is false.
bool read_sound_file(Sound& out);
// Writes the 44-byte WAV head and the samples at the output position.
void write_sound_file(const Sound& sound);

}  // namespace mokel
