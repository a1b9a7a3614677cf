// MIDI music files.
#pragma once

#include <span>
#include <string>

namespace mokel::media {

// A standard MIDI file ("MThd" header and at least one "MTrk" chunk, every chunk inside the
// file), or the same wrapped in a RIFF "RMID" file. The bytes are kept as they are, so this
// only checks them.
bool check_midi(std::span<const uint8_t> bytes, std::string& error);

}  // namespace mokel::media
