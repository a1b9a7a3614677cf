#include "platform/fluidsynth/fluidsynth_renderer.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "media/midi_tempo.h"

namespace mokel::platform {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kChunkFrames = 1024;  // frames rendered per call of the synthesiser
// The synthesiser's output level. Its default (0.2) leaves General MIDI music far quieter
// than the program's sounds (one flute voice peaks near -30 dB); at 0.8 it sits about 12 dB
// higher, and a dozen voices at once still fit in 16 bits.
constexpr double kGain = 0.8;

bool is_sf2(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".sf2";
}

bool readable_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && !ec;  // a link (default-GM.sf2 is one) counts by its target
}

// FluidSynth reports on standard error what a soundfont or a file lacks; to a person running
// a program that is noise. MOKEL_AUDIO_WARNINGS shows it.
void quieten_fluidsynth() {
  static const bool done = [] {
    if (std::getenv("MOKEL_AUDIO_WARNINGS") == nullptr) {
      for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, nullptr, nullptr);
    }
    return true;
  }();
  (void)done;
}

bool has_tag(std::span<const uint8_t> b, size_t at, const char* tag) {
  return b.size() >= at + 4 && std::memcmp(b.data() + at, tag, 4) == 0;
}

uint32_t le32(std::span<const uint8_t> b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

// The Standard MIDI file inside an RMID file (its "data" chunk, cut to the bytes there are),
// or the bytes themselves. The synthesiser's player reads Standard MIDI files only.
std::span<const uint8_t> standard_midi(std::span<const uint8_t> b) {
  if (b.size() < 12 || !has_tag(b, 0, "RIFF") || !has_tag(b, 8, "RMID")) return b;
  size_t at = 12;
  while (b.size() - at >= 8) {
    const uint32_t size = le32(b, at + 4);
    const size_t avail = b.size() - at - 8;
    if (has_tag(b, at, "data")) return b.subspan(at + 8, std::min<size_t>(size, avail));
    if (size >= avail) break;
    at += 8 + size_t{size} + (size & 1);
  }
  return {};
}

int16_t to_s16(float v) {
  float x = v * 32767.0f;
  if (std::isnan(x)) return 0;
  if (x < -32768.0f) x = -32768.0f;
  if (x > 32767.0f) x = 32767.0f;
  return static_cast<int16_t>(std::lrint(x));
}

// The soundfont is loaded once, into a synthesiser that only holds it. Every load and seek
// plays on a new synthesiser that borrows it (a fraction of a millisecond to make), so what
// is rendered from a position depends on the file and the position alone: a synthesiser
// that has played keeps state a reset does not clear (voices that go on releasing, where its
// timer stands within its block of samples), and the same position would sound a little
// different each time.
class FluidSynthRenderer : public MidiRenderer {
 public:
  explicit FluidSynthRenderer(const std::string& soundfont) {
    if (soundfont.empty()) return;
    quieten_fluidsynth();
    settings_ = new_fluid_settings();
    if (settings_ == nullptr) return;
    fluid_settings_setnum(settings_, "synth.sample-rate", kMidiRenderRate);
    fluid_settings_setint(settings_, "synth.cpu-cores", 1);
    fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
    fluid_settings_setint(settings_, "synth.reverb.active", 0);
    fluid_settings_setint(settings_, "synth.chorus.active", 0);
    fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 0);
    fluid_settings_setint(settings_, "synth.lock-memory", 0);
    fluid_settings_setnum(settings_, "synth.gain", kGain);
    fluid_settings_setstr(settings_, "player.timing-source", "sample");
    fluid_settings_setint(settings_, "player.reset-synth", 1);
    holder_ = new_fluid_synth(settings_);
    if (holder_ == nullptr) return;
    const int id = fluid_synth_sfload(holder_, soundfont.c_str(), 0);
    sfont_ = id == FLUID_FAILED ? nullptr : fluid_synth_get_sfont_by_id(holder_, id);
  }
  FluidSynthRenderer(const FluidSynthRenderer&) = delete;
  FluidSynthRenderer& operator=(const FluidSynthRenderer&) = delete;
  ~FluidSynthRenderer() override {
    end_play();
    if (holder_ != nullptr) delete_fluid_synth(holder_);
    if (settings_ != nullptr) delete_fluid_settings(settings_);
  }

  bool midi_load(std::span<const uint8_t> midi_file) override {
    midi_stop();
    std::string error;
    if (!media::read_midi_timing(midi_file, timing_, error)) return false;
    const std::span<const uint8_t> smf = standard_midi(midi_file);
    smf_.assign(smf.begin(), smf.end());
    if (sfont_ == nullptr) return true;  // silent, but the music is fine
    return start_play(0);
  }

  void midi_seek(int32_t ms) override {
    if (sfont_ == nullptr || smf_.empty()) return;
    const int64_t tick = timing_.tick_of_ms(std::max(ms, 0));
    start_play(static_cast<int32_t>(std::min<int64_t>(tick, INT32_MAX)));
  }

  void midi_render(int16_t* out, int32_t frames) override {
    if (frames <= 0) return;
    if (synth_ == nullptr) {
      std::fill(out, out + 2 * static_cast<size_t>(frames), int16_t{0});
      return;
    }
    float buf[2 * kChunkFrames];
    while (frames > 0) {
      const int32_t n = std::min(frames, kChunkFrames);
      if (fluid_synth_write_float(synth_, n, buf, 0, 2, buf, 1, 2) != FLUID_OK) std::fill(buf, buf + 2 * n, 0.0f);
      for (int32_t k = 0; k < 2 * n; k++) out[k] = to_s16(buf[k]);
      out += 2 * n;
      frames -= n;
    }
  }

  void midi_stop() override {
    end_play();
    smf_.clear();
  }

  bool midi_audible() const override { return sfont_ != nullptr; }

 private:
  // A new synthesiser with the soundfont and a player on it, at `tick`: the player skips the
  // notes before it and sends everything else (programs, controllers, tempo).
  bool start_play(int32_t tick) {
    end_play();
    synth_ = new_fluid_synth(settings_);
    if (synth_ == nullptr) return false;
    if (fluid_synth_add_sfont(synth_, sfont_) == FLUID_FAILED) {
      delete_fluid_synth(synth_);
      synth_ = nullptr;
      return false;
    }
    player_ = new_fluid_player(synth_);
    if (player_ == nullptr || fluid_player_add_mem(player_, smf_.data(), smf_.size()) != FLUID_OK ||
        (tick > 0 && fluid_player_seek(player_, tick) != FLUID_OK) || fluid_player_play(player_) != FLUID_OK) {
      end_play();
      return false;
    }
    return true;
  }

  // The soundfont is the holder's: it leaves the playing synthesiser before that is deleted.
  void end_play() {
    if (player_ != nullptr) {
      fluid_player_stop(player_);
      delete_fluid_player(player_);
      player_ = nullptr;
    }
    if (synth_ != nullptr) {
      fluid_synth_all_sounds_off(synth_, -1);
      fluid_synth_remove_sfont(synth_, sfont_);
      delete_fluid_synth(synth_);
      synth_ = nullptr;
    }
  }

  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* holder_ = nullptr;   // owns the soundfont; never plays
  fluid_sfont_t* sfont_ = nullptr;    // null: no soundfont, everything renders silence
  fluid_synth_t* synth_ = nullptr;    // the music playing; null: nothing loaded
  fluid_player_t* player_ = nullptr;
  std::vector<uint8_t> smf_;          // the Standard MIDI file the player reads
  media::MidiTiming timing_;          // for positions in ms
};

}  // namespace

std::vector<std::string> default_soundfont_folders() { return {"/usr/share/sounds/sf2", "/usr/share/soundfonts"}; }

std::string find_soundfont(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    for (const char* name : {"default-GM.sf2", "TimGM6mb.sf2"}) {
      const fs::path p = fs::path(folder) / name;
      if (readable_file(p)) return p.string();
    }
    std::vector<fs::path> others;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (is_sf2(it->path()) && readable_file(it->path())) others.push_back(it->path());
    if (!others.empty()) return std::min_element(others.begin(), others.end())->string();
  }
  return {};
}

std::unique_ptr<MidiRenderer> make_fluidsynth_renderer(const FluidSynthOptions& options) {
  return std::make_unique<FluidSynthRenderer>(find_soundfont(options.soundfont_folders));
}

}  // namespace mokel::platform
