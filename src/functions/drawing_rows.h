// The drawing commands as rows of the command table: points, lines, rectangles, fills,
// circles, triangles, balls and text drawn into the scene's background buffer, and pictures
// copied or shaded onto it. Each command converts its parameters (fields to pixels, colours to
// palette indexes), runs one primitive of graphics/drawing or the text rasteriser, and marks
// the blocks it touched dirty; the next frame shows the result.
#pragma once

#include <span>

#include "exec/compiler.h"
#include "graphics/drawing.h"

namespace mokel {

// The drawing state: pen colour 55, pen width 1, no fill target, before the first command.
draw::DrawState& draw_state();
void reset_drawing();

void add_drawing_rows();
std::span<const CompileRow> drawing_command_rows();

}  // namespace mokel
