// The MIDI renderer on FluidSynth: music from the soundfont, silence without one, and the
// same samples for the same calls.
#include "platform/fluidsynth/fluidsynth_renderer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace mokel::platform {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> example_tune() {
  std::ifstream in(std::string(MOKEL_SOURCE_DIR) + "/examples/music.mid", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<int16_t> render(MidiRenderer& r, int32_t frames) {
  std::vector<int16_t> out(2 * static_cast<size_t>(frames), 12345);
  r.midi_render(out.data(), frames);
  return out;
}

int32_t peak(const std::vector<int16_t>& s) {
  int32_t p = 0;
  for (int16_t v : s) p = std::max(p, std::abs(int32_t{v}));
  return p;
}

// The same music in a RIFF RMID file, with a chunk before its data chunk.
std::vector<uint8_t> rmid_of(const std::vector<uint8_t>& smf) {
  auto le = [](std::vector<uint8_t>& b, uint32_t v) {
    for (int k = 0; k < 4; k++) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
  le(b, static_cast<uint32_t>(4 + 8 + 3 + 1 + 8 + smf.size()));
  b.insert(b.end(), {'R', 'M', 'I', 'D', 'L', 'I', 'S', 'T'});
  le(b, 3);
  b.insert(b.end(), {1, 2, 3, 0});  // odd size: one pad byte
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  le(b, static_cast<uint32_t>(smf.size()));
  b.insert(b.end(), smf.begin(), smf.end());
  return b;
}

class TempFolder {
 public:
  TempFolder() : path_(fs::temp_directory_path() / ("mokel-sf2-" + std::to_string(::getpid()))) {
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  void touch(const std::string& name) const { std::ofstream(path_ / name) << "x"; }

 private:
  fs::path path_;
};

TEST(FluidSynthRenderer, TheInstalledSoundfontPlaysTheExampleTheSameWayEveryTime) {
  ASSERT_NE(find_soundfont(default_soundfont_folders()), "")
      << "no General MIDI soundfont: scripts/install-deps installs timgm6mb-soundfont";
  const std::vector<uint8_t> tune = example_tune();
  ASSERT_FALSE(tune.empty());
  auto a = make_fluidsynth_renderer();
  ASSERT_TRUE(a->midi_audible());
  ASSERT_TRUE(a->midi_load(tune));
  const std::vector<int16_t> first = render(*a, 2 * kMidiRenderRate);
  EXPECT_GT(peak(first), 1000);  // the flute is heard, well above rounding noise

  // Another renderer, and the same one moved back to the start after playing on: the same
  // samples, so nothing of what was played before lingers.
  auto b = make_fluidsynth_renderer();
  ASSERT_TRUE(b->midi_load(tune));
  EXPECT_EQ(render(*b, 2 * kMidiRenderRate), first);
  render(*a, kMidiRenderRate / 2);
  a->midi_seek(0);
  EXPECT_EQ(render(*a, 2 * kMidiRenderRate), first);

  // From 1 s on: what the tune plays there, not the start again.
  a->midi_seek(1000);
  const std::vector<int16_t> later = render(*a, kMidiRenderRate / 2);
  EXPECT_GT(peak(later), 1000);
  EXPECT_NE(later, std::vector<int16_t>(first.begin(), first.begin() + later.size()));

  // Wrapped in an RMID file it is the same music.
  auto c = make_fluidsynth_renderer();
  ASSERT_TRUE(c->midi_load(rmid_of(tune)));
  EXPECT_EQ(render(*c, 2 * kMidiRenderRate), first);

  a->midi_stop();
  EXPECT_EQ(peak(render(*a, 4096)), 0);
}

TEST(FluidSynthRenderer, FilesThatCannotPlayAreRefusedAndRenderSilence) {
  auto r = make_fluidsynth_renderer();
  const std::vector<uint8_t> tune = example_tune();
  const std::vector<std::vector<uint8_t>> bad = {
      {},
      {'M', 'T', 'h', 'd', 0, 0},
      {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D'},  // no data chunk
      std::vector<uint8_t>(tune.begin(), tune.begin() + 14),  // a header and no track
  };
  for (const std::vector<uint8_t>& b : bad) {
    ASSERT_TRUE(r->midi_load(tune));
    EXPECT_FALSE(r->midi_load(b)) << b.size();
    EXPECT_EQ(peak(render(*r, 8192)), 0) << b.size();
    r->midi_seek(500);  // nothing loaded: still nothing
    EXPECT_EQ(peak(render(*r, 1024)), 0) << b.size();
  }
  // A track cut short still plays what is whole.
  ASSERT_TRUE(r->midi_load(std::vector<uint8_t>(tune.begin(), tune.end() - 20)));
  render(*r, 4);
}

TEST(FluidSynthRenderer, WithoutASoundfontTheMusicIsTakenAndSilent) {
  TempFolder empty;
  EXPECT_EQ(find_soundfont({empty.path().string(), "/nonexistent-folder"}), "");
  auto r = make_fluidsynth_renderer({.soundfont_folders = {empty.path().string()}});
  EXPECT_FALSE(r->midi_audible());
  EXPECT_TRUE(r->midi_load(example_tune()));
  r->midi_seek(1000);
  EXPECT_EQ(render(*r, kMidiRenderRate), std::vector<int16_t>(2 * kMidiRenderRate, 0));
  EXPECT_FALSE(r->midi_load(std::vector<uint8_t>{'x'}));
}

TEST(FluidSynthRenderer, TheSoundfontIsChosenByNameThenInNameOrder) {
  TempFolder f;
  const std::string dir = f.path().string();
  f.touch("notes.txt");
  EXPECT_EQ(find_soundfont({dir}), "");
  f.touch("b.sf2");
  f.touch("A.SF2");
  EXPECT_EQ(find_soundfont({"/nonexistent-folder", dir}), (f.path() / "A.SF2").string());
  f.touch("TimGM6mb.sf2");
  EXPECT_EQ(find_soundfont({dir}), (f.path() / "TimGM6mb.sf2").string());
  f.touch("default-GM.sf2");
  EXPECT_EQ(find_soundfont({dir}), (f.path() / "default-GM.sf2").string());
  // A link to nothing is no soundfont.
  fs::remove(f.path() / "default-GM.sf2");
  fs::create_symlink(f.path() / "gone.sf2", f.path() / "default-GM.sf2");
  EXPECT_EQ(find_soundfont({dir}), (f.path() / "TimGM6mb.sf2").string());
}

}  // namespace
}  // namespace mokel::platform
