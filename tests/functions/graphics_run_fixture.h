// The state a graphics or input element test runs in: the runtime's subsystems with all their
// rows, a scene laid out from a scene map of the test's size, the two figures, and the headless
// backend's virtual clock, so that waits let real ticks (sprite steps, frames) through.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <string>

#include "core/message_loop.h"
#include "core/runtime.h"
#include "core/subsystems.h"
#include "exec/compiler.h"
#include "exec/exec.h"
#include "loader/program.h"
#include "platform/headless/headless_platform.h"
#include "scene/scene.h"
#include "text/text.h"
#include "values/sprite_slot.h"
#include "values/value_store.h"
#include "../support/expression_tree.h"

namespace mokel::test {

inline constexpr double kQuarter = std::numbers::pi / 2;

// An icon of one colour.
inline Icon icon_of(uint8_t colour) {
  Icon icon;
  icon.new_blank();
  uint8_t* px = icon.writable_pixels();
  for (int32_t i = 0; i < kIconPixels; i++) px[i] = colour;
  return icon;
}

// A figure definition of `directions` directions with 8 steps a field and one tick a step.
inline SpriteDef figure_def(int32_t directions) {
  SpriteDef d;
  d.new_def(1, directions);
  return d;
}

class GraphicsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::install(std::make_unique<platform::HeadlessPlatform>());
    reset_runtime_state();
    add_subsystem_rows();
  }
  void TearDown() override {
    exec_array.clear();
    reset_runtime_state();
    platform::install(nullptr);
  }

  // A w x h scene map whose cell (x, y) holds icon `cells[x + y * w]` when given, the two
  // figures (figure 1 shown by the start of the run, at (0, 0) facing right) and the start of
  // the run: subsystems started, ticks flowing.
  void start(int32_t w, int32_t h, int32_t directions = 4) {
    map_buf().append_default();
    map_buf().at(0).new_map(w, h);
    sprite_buf().append_default();
    sprite_buf().append_default();
    sprites::set_def(0, figure_def(directions));
    sprites::set_def(1, figure_def(directions));
    platform::display().create_main_window(32 * w, 32 * h);
    start_subsystems();
    install_exec_hooks();
    platform::display().start_timer(kTickTimerId, kTickPeriodMs);
  }

  // Puts figure k on cell (x, y) at once, facing direction d.
  void place(int32_t k, double x, double y, int32_t d = 0) {
    Sprite& s = *sprite_buf().find(k);
    const bool shown = s.visible;
    sprites::set_visible(k, false);
    sprites::move_to(k, x, y);
    sprites::set_direction(k, d * 2 * std::numbers::pi / s.def.directions());
    sprites::set_visible(k, shown);
  }

  Sprite& fig(int32_t k) { return *sprite_buf().find(k); }
  Map& scene_map() { return map_buf().at(0); }

  // Runs one command; returns the ticks it let through.
  int64_t run(const Node& command) {
    const int64_t before = timing().ticks;
    run_commands({command});
    return timing().ticks - before;
  }

  Icon eval_icon(const Node& n) { return eval_value<Icon>(ExprType::Icon, n); }

  // Composes a frame, so that no block is dirty any more.
  void settle() { compose_and_present(); }
  int32_t dirty_blocks() {
    const SceneState& s = scene();
    int32_t n = 0;
    for (int32_t i = 0; i < s.blocks_w * s.blocks_h; i++) n += s.dirty[i];
    return n;
  }
  bool block_dirty(int32_t bx, int32_t by) { return scene().dirty[bx + by * scene().blocks_w] != 0; }
};

}  // namespace mokel::test
