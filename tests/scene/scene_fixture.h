// A scene over a recording display: every presented band is kept (its rows top first) with
// where it went, so tests can read what the platform was given.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/backend.h"
#include "platform/null_parts.h"
#include "exec/exec.h"
#include "scene/scene.h"
#include "scene/scene_internal.h"
#include "ui/console.h"
#include "values/sprite_slot.h"
#include "values/value_store.h"

namespace mokel {

struct Band {
  std::vector<uint8_t> pixels;  // width x height, top row first
  platform::FrameBand band;     // as presented (its pixels no longer valid)
  uint8_t at(int32_t col, int32_t row) const { return pixels[static_cast<size_t>(row) * band.width + col]; }
};

class RecordingDisplay : public platform::NullDisplay {
 public:
  std::vector<Band> bands;
  std::vector<platform::Rect> greys;
  int32_t ended_frames = 0;
  int32_t cw = 0, ch = 0;
  bool shown = false;
  platform::Rect rect;

  void present(const platform::FrameBand& band) override {
    Band b{{}, band};
    for (int32_t r = 0; r < band.height; r++) {
      const uint8_t* row = band.pixels + static_cast<ptrdiff_t>(r) * band.pitch;
      b.pixels.insert(b.pixels.end(), row, row + band.width);
    }
    bands.push_back(std::move(b));
  }
  void end_frame() override { ended_frames++; }
  void fill_grey(const platform::Rect& r) override { greys.push_back(r); }
  bool main_window_exists() override { return true; }
  void show_main_window(bool visible) override { shown = visible; }
  void client_size(int32_t& w, int32_t& h) override { w = cw, h = ch; }
  // A window frame of 8 pixels each side and a 30-pixel caption.
  void set_client_size(int32_t w, int32_t h) override {
    cw = w, ch = h;
    rect.right = rect.left + w + 16;
    rect.bottom = rect.top + h + 38;
  }
  platform::Rect window_rect(int32_t) override { return rect; }
  void move_window(int32_t, int32_t left, int32_t top) override {
    rect = {left, top, left + rect.right - rect.left, top + rect.bottom - rect.top};
  }
};

class RecordingBackend : public platform::Backend {
 public:
  explicit RecordingBackend(RecordingDisplay* d) : d_(d) {}
  const char* name() const override { return "recording"; }
  platform::Parts parts() override {
    platform::Parts p;
    p.display = d_;
    return p;
  }

 private:
  RecordingDisplay* d_;
};

// An icon or picture of one colour; `hole` pixels (column < hole) are 0.
template <class Image>
Image filled(int32_t w, int32_t h, uint8_t colour, int32_t hole = 0) {
  Image img;
  img.new_blank(w, h);
  uint8_t* px = img.writable_pixels();
  for (int32_t y = 0; y < img.height(); y++)
    for (int32_t x = 0; x < img.width(); x++) px[y * img.width() + x] = x < hole ? 0 : colour;
  return img;
}

// A definition of one w x h picture of one colour per phase (phase p is colour + p).
inline SpriteDef sprite_def(int32_t w, int32_t h, uint8_t colour, int32_t level, int32_t phases = 1,
                            int32_t rest_phases = 1) {
  SpriteDef d;
  d.new_def(phases, 1);
  d.set_rest_phases(rest_phases);
  d.set_level(level);
  for (int32_t p = 0; p < phases; p++) d.set_picture(p, filled<Picture>(w, h, static_cast<uint8_t>(colour + p)));
  return d;
}

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    value_store().reset();
    reset_scene();
    console_state().reset();
    console_state().main_shown = true;
    install_scene_value_hooks(true);
    display_ = new RecordingDisplay;
    owned_.reset(display_);
    platform::install(std::make_unique<RecordingBackend>(display_));
    sprite_buf().append_default();  // figures 1 and 2
    sprite_buf().append_default();
  }
  void TearDown() override {
    platform::install(nullptr);
    reset_scene();
    set_assign_hooks(default_assign_hooks());
    console_state().reset();
    value_store().reset();
  }

  // A scene map of w x h cells, every cell holding `icon`, laid out (at scale 1, the display
  // area the scene's size).
  void make_scene(int32_t w, int32_t h, const Icon& icon = Icon()) {
    if (map_buf().count() == 0) map_buf().append_default();
    Map& m = map_buf().at(0);
    m.new_map(w, h);
    for (int32_t y = 0; y < h; y++)
      for (int32_t x = 0; x < w; x++) m.set_cell(x, y, icon, 0);
    display_->cw = 32 * w;
    display_->ch = 32 * h;
    layout_scene();
  }
  void set_cell_icon(int32_t x, int32_t y, const Icon& icon) { map_buf().at(0).set_cell(x, y, icon, 0); }

  // A new shown slot with `def`, its lower-left corner at pixel (x, y).
  int32_t add_sprite(const SpriteDef& def, int32_t x, int32_t y) {
    const int32_t a = sprite_buf().append_default();
    sprites::set_def(a, def);
    sprites::move_to(a, x / 32.0, y / 32.0);  // hidden: it jumps
    sprites::set_visible(a, true);
    return a;
  }

  // The composed frame's pixel at x from the left, y from the bottom.
  uint8_t frame_at(int32_t x, int32_t y) { return scene().frame_row(y)[x]; }

  RecordingDisplay* display_ = nullptr;
  std::unique_ptr<RecordingDisplay> owned_;
};

}  // namespace mokel
