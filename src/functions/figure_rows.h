// The two built-in figures (SpriteBuf slots 0 and 1) as the language drives them: stepping,
// turning, showing, placing, the icons ahead of and under a figure, and the parameter word of
// the scene-map cell a figure stands on.
//
// A figure's cell is its target position rounded to integers; it is valid inside the scene
// map. The cell ahead is the neighbour in the direction the figure faces, one of eight picked
// from 16 sectors of its definition's directions (see kAheadMoves in figure_rows.cpp).
//
// The commands that step, turn, show or hide a figure, or put an icon into a cell that holds
// another, first wait until the figure has no movement steps left; figure 1's step also waits
// for the walk it starts, figure 2's returns while the figure walks.
#pragma once

#include <cstdint>

namespace mokel {

// Adds the figure commands and the figure queries of the number, logic and icon tables.
void add_figure_rows();

// Waits (letting ticks through) until slot `slot` has no movement steps left or the program
// must end. Nothing when the slot does not exist.
void wait_figure(int32_t slot);

// The scene-map cell of a figure (its target rounded) and the cell ahead of it; false when the
// cell lies outside the scene map or the slot does not exist.
bool figure_cell(int32_t slot, int32_t& x, int32_t& y);
bool figure_cell_ahead(int32_t slot, int32_t& x, int32_t& y);

}  // namespace mokel
