// The language elements over maps, sprite variables and the scene that draw nothing: map
// cells and their parameter words, pasting maps, the empty icon, icons and pictures cut from
// the background and the colour of one of its pixels, the sprite queries, moving every sprite and the sprite area.
//
// Positions of the background functions and the sprite area are in fields (32 pixels each,
// rounded to the nearest pixel); map cell positions are cells, rounded to integers.
#pragma once

namespace mokel {

// Adds these rows to the command, number, logic, icon, picture and map tables.
void add_scene_rows();

}  // namespace mokel
