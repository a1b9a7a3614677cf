// MIDI files: the chunk structure is checked, the bytes are kept as they are.
#include "media/midi_file.h"

#include "media/media_bytes.h"

namespace mokel::media {

namespace {

// Only the chunk framing is tested: the events inside a track are not looked at, and chunks with
// other tags are stepped over.
bool check_smf(std::span<const uint8_t> b, std::string& error) {
  if (b.size() < 14 || !has_tag(b, 0, "MThd")) {
    error = "not a MIDI file (no MThd header)";
    return false;
  }
  uint32_t head = be32(b, 4);
  // The size test above makes b.size() - 8 at least 6, so it cannot wrap, and a length of 6 or
  // more covers the track count read from bytes 10 and 11 below.
  if (head < 6 || head > b.size() - 8) {
    error = "bad MIDI file: the header chunk has length " + std::to_string(head);
    return false;
  }
  int tracks = 0;
  size_t at = 8 + head;
  while (at + 8 <= b.size()) {
    uint32_t size = be32(b, at + 4);
    // The loop condition guarantees eight bytes at `at`, so the subtraction cannot wrap.
    if (size > b.size() - at - 8) {
      error = "truncated MIDI file: a chunk at byte " + std::to_string(at) + " claims " +
              std::to_string(size) + " bytes but only " + std::to_string(b.size() - at - 8) + " follow";
      return false;
    }
    if (has_tag(b, at, "MTrk")) ++tracks;
    at += 8 + size;
  }
  if (tracks == 0) {
    error = "bad MIDI file: it has no track (MTrk chunk)";
    return false;
  }
  uint32_t announced = (b[10] << 8) | b[11];
  // More tracks than announced are accepted; only fewer count as a cut file.
  if (static_cast<uint32_t>(tracks) < announced) {
    error = "truncated MIDI file: the header announces " + std::to_string(announced) + " tracks but " +
            std::to_string(tracks) + " are present";
    return false;
  }
  return true;
}

}  // namespace

bool check_midi(std::span<const uint8_t> b, std::string& error) {
  if (b.size() >= 12 && has_tag(b, 0, "RIFF") && has_tag(b, 8, "RMID")) {
    size_t at = 12;
    while (at + 8 <= b.size()) {
      uint32_t size = le32(b, at + 4);
      if (size > b.size() - at - 8) break;
      if (has_tag(b, at, "data")) return check_smf(b.subspan(at + 8, size), error);
      // RIFF chunks are padded to an even length, so a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
      at += 8 + size + (size & 1);
    }
    error = "bad RMID file: no complete 'data' chunk";
    return false;
  }
  return check_smf(b, error);
}

}  // namespace mokel::media
