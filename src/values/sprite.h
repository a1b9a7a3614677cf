// Sprites: animated figures on the scene. A SpriteDef is the shared, reference-counted
// definition (phase pictures and animation constants) that sprite expressions, sprite files and
// the program image yield; a Sprite is one slot of the global SpriteBuf, a definition plus the
// live state of a figure on the screen. Slots 0 and 1 are the two built-in figures.
//
// The empty definition is a static record (1 phase, 1 direction, the empty picture) whose count
// starts at 1 on behalf of nobody; a default SpriteDef shares it.
//
// Checks, reported as "BufSprt": 20 release of a definition whose count is 0 or less,
// 22 phases or directions below 1 (taken as 1).
#pragma once

#include <cstdint>

#include "values/handle_buf.h"
#include "values/image_value.h"
#include "values/ref_handle.h"

namespace mokel {

struct SpriteDefData {
  int32_t ref_count;
  int32_t phases;       // at least 1
  int32_t directions;   // at least 1; direction d faces d * 2 pi / directions
  int32_t rest_phases;  // 1 .. phases: phases shown while standing
  int32_t delay;        // milliseconds per animation step
  int32_t level;        // drawing depth, higher over lower
  double steps;         // movement steps per field
  Picture* pictures;    // phases x directions; phase p of direction d at p + d * phases
};

inline constexpr int32_t kSpriteDefaultDelay = 55;
inline constexpr int32_t kSpriteDefaultLevel = 1000;
inline constexpr double kSpriteDefaultSteps = 8.0;

struct SpriteDefRefTraits {
  using Record = SpriteDefData;
  static constexpr const char* kModule = "BufSprt";
  static constexpr int kBadRelease = 20;
  static SpriteDefData* empty_record();
  static void free_payload(SpriteDefData* d);  // the phase pictures
};
extern template class RefHandle<SpriteDefRefTraits>;

class SpriteDef {
 public:
  // The empty definition. Copies share the record; a move leaves the source empty.
  SpriteDef() noexcept = default;

  // Releases the record and takes a new private definition of p phases and d directions with
  // the defaults (rest phases 1, delay 55, level 1000, steps 8, empty pictures). Counts below 1
  // are reported and taken as 1.
  void new_def(int32_t phases, int32_t directions);
  // Before changing the definition: a record held by this handle alone.
  void make_unique();

  const SpriteDefData* record() const { return d_.get(); }
  bool same_record(const SpriteDef& other) const { return d_.get() == other.d_.get(); }
  bool is_empty() const { return d_.is_empty(); }
  int32_t phases() const { return d_->phases; }
  int32_t directions() const { return d_->directions; }
  int32_t rest_phases() const { return d_->rest_phases; }
  int32_t delay() const { return d_->delay; }
  int32_t level() const { return d_->level; }
  double steps() const { return d_->steps; }
  int64_t picture_count() const { return int64_t{d_->phases} * d_->directions; }

  // The picture of phase p, direction d, unpacked; the empty picture outside the grid.
  Picture picture(int32_t phase, int32_t direction) const;
  // Picture entry i as stored (may still be packed); the empty picture outside the grid.
  const Picture& picture_at(int64_t i) const;

  // Setters change the record in place (after make_unique). rest_phases is kept in
  // 1 .. phases.
  void set_rest_phases(int32_t n);
  void set_delay(int32_t ms);
  void set_level(int32_t level);
  void set_steps(double steps);
  void set_picture(int64_t i, const Picture& picture);  // ignored outside the grid

 private:
  RefHandle<SpriteDefRefTraits> d_;
};

// One SpriteBuf slot: a definition and the figure's state on the screen.
struct Sprite {
  SpriteDef def;
  uint8_t visible = 0;   // shown
  uint8_t moving = 0;    // a move is in progress (in the move list)
  uint8_t queued = 0;    // in the redraw queue of the next frame
  uint8_t resting = 0;   // in the rest list (animated while standing)
  int32_t x_pixel = 0;   // lower-left corner in scene pixels, from the left and the bottom
  int32_t y_pixel = 0;
  int32_t countdown = 0;   // ticks to the next animation step
  int32_t steps_left = 0;  // movement steps still to do; -1 when no move is in progress
  int32_t phase = 0;
  int32_t direction = 0;
  double target_x = 0, target_y = 0;  // fields
  double pos_x = 0, pos_y = 0;
  double step_x = 0, step_y = 0;
  double angle = 0;        // radians, direction * 2 pi / directions
  int32_t next_phase = -1; // phase requested by the program, -1 when none
};

// A copy of a sprite value is a new slot showing the same definition: the screen state of a
// slot (visibility, motion, list membership) belongs to that slot alone.
struct SpriteBufTraits {
  static constexpr const char* kModule = "BufSprt";
  static Sprite copy_of(const Sprite& v) {
    Sprite s;
    s.def = v.def;
    return s;
  }
};
using SpriteBuf = HandleBuf<Sprite, SpriteBufTraits>;

}  // namespace mokel
