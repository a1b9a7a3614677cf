// The sprite property commands' effect on their slot.
#include "functions/graphics_rows.h"

#include <gtest/gtest.h>

#include <numbers>

#include "base/runtime_error.h"
#include "exec/exec.h"
#include "values/value_store.h"

namespace mokel {
namespace {

class GraphicsRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add_graphics_rows();
    SpriteDef def;
    def.new_def(4, 4);
    Sprite s;
    s.def = def;
    a = sprite_buf().append_value(s);
  }
  void TearDown() override {
    set_assign_hooks(default_assign_hooks());
    value_store().reset();
  }
  Sprite& slot() { return *sprite_buf().find(a); }
  void property(int32_t code, double value) { assign_hooks().sprite_property(code, a, value); }
  int32_t a = -1;
};

TEST_F(GraphicsRowsTest, PropertiesChangeTheSlotThroughItsOperations) {
  property(250, 2);  // hidden: jumps, keeping y
  EXPECT_EQ(slot().x_pixel, 64);
  EXPECT_EQ(slot().moving, 0);
  property(254, 1);
  EXPECT_EQ(sprite_lists().visible.count(), 1);
  property(251, 3);  // shown: a move to (2, 3) starts, facing up
  EXPECT_EQ(slot().moving, 1);
  EXPECT_EQ(slot().target_x, 2);
  EXPECT_EQ(slot().direction, 1);
  property(250, 5);  // x changes; y stays the target's, not the position's
  EXPECT_EQ(slot().target_y, 3);
  property(252, std::numbers::pi);
  EXPECT_EQ(slot().direction, 2);
  property(636, 2.5);
  EXPECT_EQ(slot().next_phase, 2);
  property(254, 0);  // hiding ends the move at its target
  EXPECT_EQ(slot().pos_x, 5);
  EXPECT_EQ(slot().pos_y, 3);
  EXPECT_EQ(slot().moving, 0);
}

}  // namespace
}  // namespace mokel
