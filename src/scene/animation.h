// The sprites' part of a timer tick, and the start of a run's scene.
//
// Each tick (unless paused) walks the move list and then the rest list, both from their last
// entry to their first, so that a slot leaving a list during the walk skips no other. A
// moving slot steps every (delay + 22) / 55 ticks (at least every tick) and arrives one tick
// after its last step, snapped exactly onto its target; a resting slot cycles through its rest
// phases at the same pace. The frame countdown that follows in the tick belongs to the tick
// itself (core/message_loop).
#pragma once

namespace mokel {

// The animate duty of a tick: moving sprites, then resting sprites.
void animate();

// The scene at the start of a run: laid out from the scene map, figure 1 (slot 0) shown and
// every block dirty, with the scene's hooks installed into the value layer (sprite changes
// mark blocks), the console (showing the window again, updating the display before a box)
// and the interpreter (an assignment to the scene map). The timer starts after this.
void start_scene_run();

}  // namespace mokel
