// The music and CD vocabulary as rows of the compiler's tables: the commands that play, pause,
// position and store music and drive the CD, music read from the input file, and the queries
// of the music player and the CD player. Positions in the language are seconds, converted to
// ms rounded to the nearest.
#pragma once

#include <span>

#include "exec/compiler.h"

namespace mokel {

void add_music_rows();
void add_cd_rows();

// The rows by table, as the add functions add them.
std::span<const CompileRow> music_command_rows();
std::span<const CompileRow> music_value_rows();
std::span<const CompileRow> music_number_rows();
std::span<const CompileRow> music_logic_rows();
std::span<const CompileRow> cd_command_rows();
std::span<const CompileRow> cd_number_rows();
std::span<const CompileRow> cd_logic_rows();

}  // namespace mokel
