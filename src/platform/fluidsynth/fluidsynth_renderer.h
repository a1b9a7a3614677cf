// The MIDI renderer on FluidSynth, for the backends that want their music heard.
//
// Only this library includes and links FluidSynth; whoever uses it sees the toolkit-neutral
// MidiRenderer of platform/midi_renderer.h. The synthesiser runs with fixed settings, so that
// the same calls give the same samples on every run: 22050 Hz, one core and no threads, no
// reverb and no chorus, the player timed by the samples rendered rather than by a clock, and
// the conversion to 16 bits done here without dither.
//
// The General MIDI soundfont is looked for in folders (soundfont_folders): in each one
// default-GM.sf2, then TimGM6mb.sf2, then any other .sf2 file, in name order. Without one the
// renderer still takes music and positions, and renders silence.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/midi_renderer.h"

namespace mokel::platform {

// /usr/share/sounds/sf2 (where Debian's soundfont packages put theirs), /usr/share/soundfonts.
std::vector<std::string> default_soundfont_folders();
// The soundfont file to use from `folders`, or "" when none holds one.
std::string find_soundfont(const std::vector<std::string>& folders);

struct FluidSynthOptions {
  std::vector<std::string> soundfont_folders = default_soundfont_folders();
};

// Never null. The soundfont is found and loaded here, once.
std::unique_ptr<MidiRenderer> make_fluidsynth_renderer(const FluidSynthOptions& options = {});

}  // namespace mokel::platform
