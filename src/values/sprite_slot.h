// The operations that change the state of a sprite slot (a SpriteBuf element): moving,
// turning, showing and hiding, a new definition, a requested phase, and the lists the scene
// composer and the motion tick work through.
//
// A slot stands (moving 0, target = position) or moves (moving 1, in the move list, steps_left
// counting down to the tick that snaps it onto its target). Independently it is shown or
// hidden; a shown standing slot whose definition has two or more rest phases rests (in the
// rest list, cycling through them). Hidden slots never move: a move of a hidden slot jumps.
//
// What the scene does with a change (which 32 x 32 blocks to compose again) is the scene's
// business: the slot code reports the pixel rectangle a sprite covers through SpriteSceneHooks,
// which the scene installs; the default does nothing, so the slot logic runs without a scene.
// Nothing here allocates while sprites move: the lists are integer buffers that only grow.
//
// Checks, reported as "BufSprt": 30 a slot index not below the SpriteBuf count (the operation
// is skipped; upcoming_phase gives 0).
#pragma once

#include <cstdint>

#include "values/buffers.h"
#include "values/sprite.h"

namespace mokel {

// The global sprite lists, each a list of slot indexes.
struct SpriteLists {
  IntBuf visible;       // slots with visible 1, in the order they became visible
  IntBuf moving;        // slots with moving 1
  IntBuf resting;       // slots with resting 1 (the tick may push a slot before setting it)
  IntBuf queue;         // the redraw queue of the next frame: slots with queued 1 ...
  IntBuf queue_levels;  // ... and their levels, in descending order of level
  void clear();
};

// What the slot code asks of the scene. mark_dirty gets a pixel rectangle with both corners
// included, in scene pixels from the bottom-left: every block it meets must be composed again.
struct SpriteSceneHooks {
  void (*mark_dirty)(int32_t left, int32_t bottom, int32_t right, int32_t top);
};
void set_sprite_scene_hooks(const SpriteSceneHooks& hooks);  // a null member keeps the default

// The ticks between two animation steps: (delay + 22) / 55, so 55 ms is one tick and 0 .. 32 ms
// is a step on every tick (0).
int32_t delay_ticks(int32_t delay_ms);

// Slot operations; `a` is the SpriteBuf index.
namespace sprites {

// Starts a move to (x, y) in fields; a hidden slot jumps there instead.
void move_to(int32_t a, double x, double y);
// Turns to the direction of the definition nearest to an angle in radians.
void set_direction(int32_t a, double angle);
void set_visible(int32_t a, bool visible);
// Another definition for the slot, keeping its place, its walking or resting phase and its
// angle.
void set_def(int32_t a, const SpriteDef& def);
// The phase the program asks for (rounded), shown at the next animation step.
void request_phase(int32_t a, double phase);
// The phase the next animation step will show.
int32_t upcoming_phase(int32_t a);

// Helpers of the operations above, of the scene composer and of the motion tick.
void mark_dirty(int32_t a);    // the area of a shown slot, for the scene
void queue_redraw(int32_t a);  // into the redraw queue of the next frame, by level
void start_rest(int32_t a);    // into the rest list when it has rest phases to cycle
void stop_rest(int32_t a);

}  // namespace sprites
}  // namespace mokel
