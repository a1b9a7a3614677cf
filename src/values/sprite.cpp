/*
 * Creates, shares and edits reference-counted sprite definitions. Each setter calls make_unique
 * before it writes, so other handles on the same record keep their values. Creation and release
 * both work out the length of the picture array from phases and directions, so those two fields
 * must stay fixed while a record lives.
 */
#include "values/sprite.h"

#include "base/runtime_error.h"
#include "memory/memory.h"

namespace mokel {

namespace {
enum : int { kBadSize = 22 };
constexpr const char* kModule = SpriteDefRefTraits::kModule;

struct EmptyDef {
  Picture picture;
  SpriteDefData record{1, 1, 1, 1, kSpriteDefaultDelay, kSpriteDefaultLevel, kSpriteDefaultSteps,
                       &picture};
};

// The count starts at 1 for the handle that takes the record. Widening phases first keeps the
// product from overflowing 32 bits.
SpriteDefData* new_record(int32_t phases, int32_t directions) {
  auto* d = static_cast<SpriteDefData*>(allocate(sizeof(SpriteDefData)));
  Picture* pictures = new_handle_array<Picture>(int64_t{phases} * directions);
  *d = SpriteDefData{1, phases, directions, 1, kSpriteDefaultDelay, kSpriteDefaultLevel,
                     kSpriteDefaultSteps, pictures};
  return d;
}
}  // namespace

template class RefHandle<SpriteDefRefTraits>;

SpriteDefData* SpriteDefRefTraits::empty_record() {
  static EmptyDef* empty = new EmptyDef;  // never destroyed: handles may outlive statics
  return &empty->record;
}

void SpriteDefRefTraits::free_payload(SpriteDefData* d) {
  free_handle_array(d->pictures, int64_t{d->phases} * d->directions);
}

void SpriteDef::new_def(int32_t phases, int32_t directions) {
  if (phases < 1 || directions < 1) {
    internal_error(kModule, kBadSize);
    if (phases < 1) phases = 1;
    if (directions < 1) directions = 1;
  }
  d_.adopt(new_record(phases, directions));
}

// The old record is read until the copy is complete, so leave_shared comes last.
void SpriteDef::make_unique() {
  if (d_->ref_count < 2) return;
  SpriteDefData* d = new_record(d_->phases, d_->directions);
  const Picture* from = d_->pictures;
  Picture* to = d->pictures;
  const int64_t n = int64_t{d_->phases} * d_->directions;
  for (int64_t i = 0; i < n; i++) to[i] = from[i];
  d->rest_phases = d_->rest_phases;
  d->delay = d_->delay;
  d->level = d_->level;
  d->steps = d_->steps;
  d_.leave_shared(d);
}

const Picture& SpriteDef::picture_at(int64_t i) const {
  // The result is a reference, so the fallback must be a picture that outlives the call, not a
  // temporary.
  if (i < 0 || i >= picture_count()) return SpriteDefRefTraits::empty_record()->pictures[0];
  return d_->pictures[i];
}

Picture SpriteDef::picture(int32_t phase, int32_t direction) const {
  // Each axis is tested separately: with 4 phases, phase 5 of direction 0 would otherwise yield
  // phase 1 of direction 1.
  if (phase < 0 || phase >= d_->phases || direction < 0 || direction >= d_->directions) {
    return Picture();
  }
  Picture& p = d_->pictures[phase + int64_t{direction} * d_->phases];
  p.unpack_value();  // unpacking changes how the record holds its pixels, not what it shows
  return p;
}

void SpriteDef::set_rest_phases(int32_t n) {
  make_unique();
  d_->rest_phases = n < 1 ? 1 : (n > d_->phases ? d_->phases : n);
}

void SpriteDef::set_delay(int32_t ms) {
  make_unique();
  d_->delay = ms;
}

void SpriteDef::set_level(int32_t level) {
  make_unique();
  d_->level = level;
}

void SpriteDef::set_steps(double steps) {
  make_unique();
  d_->steps = steps;
}

void SpriteDef::set_picture(int64_t i, const Picture& picture) {
  // Tested before make_unique, so an ignored index does not cost a copy of a shared record.
  if (i < 0 || i >= picture_count()) return;
  make_unique();
  d_->pictures[i] = picture;
}

}  // namespace mokel
