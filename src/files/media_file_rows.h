// Icons, pictures and sprites in the program's files: icon_file (477) reads an .ICO icon at the
// input file's position and writes one at the output file's, picture_file (478) the same with
// .BMP pictures, sprite_file (632) with sprite files (the "MSPR" format). As a function each
// yields the empty value when the read fails; as a command each writes its operand.
// (sound_file and music_file are rows of the sound and music subsystems.)
//
// A read starts at the input position and, when it succeeds, moves the position to the end of
// what it read (an icon: to the end of its furthest image). A read that fails leaves the value
// and the position as they were and sets the file error flag. The readers go to the file
// itself, not through the input cache, and take only the bytes their headers announce.
#pragma once

#include <span>

#include "exec/compiler.h"
#include "values/image_value.h"
#include "values/sprite.h"

namespace mokel {

bool read_icon_input(Icon& out);
bool read_picture_input(Picture& out);
bool read_sprite_input(SpriteDef& out);

void write_icon_output(Icon& icon);
void write_picture_output(Picture& picture);
// A definition the sprite file cannot hold (more phases, directions or larger pictures than the
// format carries) writes nothing and sets the file error flag.
void write_sprite_output(const SpriteDef& def);

void add_media_file_rows();
std::span<const CompileRow> media_file_command_rows();
std::span<const CompileRow> media_file_icon_rows();
std::span<const CompileRow> media_file_picture_rows();
std::span<const CompileRow> media_file_sprite_rows();

}  // namespace mokel
