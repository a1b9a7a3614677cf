// What the scene's own files share and nothing else includes.
#pragma once

namespace mokel {

// The four passes of a frame over the dirty blocks and the redraw queue (scene_compose.cpp).
void compose_frame();
// The scene's side of the value layer: a sprite's change marks the blocks it covers. Off
// puts back the value layer's default, which marks nothing.
void install_scene_value_hooks(bool on);
// The main window resized to the scene at the current scale, around its old centre.
void resize_main_window();

}  // namespace mokel
