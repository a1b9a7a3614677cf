// The sound vocabulary as rows of the compiler's tables: the sound-valued functions, the
// commands that play, stop and write sounds, and the queries of a sound's form and of the
// mixer.
// sound_file (479) reads a WAV sound at the input file's position and writes one at the
// output file's (sound_files.h).
#pragma once

#include <span>

#include "exec/compiler.h"
#include "values/sound.h"

namespace mokel {

void add_sound_rows();

// The rows by table, as add_sound_rows adds them.
std::span<const CompileRow> sound_value_rows();
std::span<const CompileRow> sound_command_rows();
std::span<const CompileRow> sound_number_rows();
std::span<const CompileRow> sound_logic_rows();

}  // namespace mokel
