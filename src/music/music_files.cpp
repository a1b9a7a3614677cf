#include "music/music_files.h"

#include <cstring>

#include "files/file_access.h"
#include "platform/files.h"

namespace mokel {

namespace {

// Exactly n bytes of the input file at `at`.
bool read_exact(int64_t at, uint8_t* out, int64_t n) {
  return platform::files().read_file_at(files_state().input.handle, at, out, n) == n;
}

uint32_t be32(const uint8_t* b) {
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}
uint32_t le32(const uint8_t* b) {
  return b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

// The length of the Standard MIDI file at p0, walking its track headers; 0 when it is not one.
int64_t smf_length(int64_t p0, const uint8_t* head) {
  const int32_t tracks = (head[10] << 8) | head[11];
  if (tracks < 1 || tracks > 1000) return 0;
  int64_t at = p0 + 14;
  for (int32_t t = 0; t < tracks; ++t) {
    uint8_t chunk[8];
    if (!read_exact(at, chunk, 8) || std::memcmp(chunk, "MTrk", 4) != 0) return 0;
    at += 8 + int64_t{be32(chunk + 4)};
    if (at - p0 > kMusicFileMaxBytes) return 0;
  }
  const int64_t length = at - p0;
  return length > 16 ? length : 0;
}

// The length of the music file at p0 from its first 16 bytes; 0 when it is none.
int64_t music_length(int64_t p0, const uint8_t* head) {
  if (std::memcmp(head, "RIFF", 4) == 0) {
    const int64_t length = int64_t{le32(head + 4)} + 8;
    const bool rmid = std::memcmp(head + 8, "RMID", 4) == 0 && std::memcmp(head + 12, "data", 4) == 0;
    return rmid && length < kMusicFileMaxBytes ? length : 0;
  }
  if (std::memcmp(head, "MThd", 4) == 0) return smf_length(p0, head);
  return 0;
}

}  // namespace

bool read_music_file(Music& out) {
  if (!open_input()) return false;  // the error flag is set
  InputFile& in = files_state().input;
  const int64_t p0 = in.pos;
  uint8_t head[16];
  const int64_t length = read_exact(p0, head, 16) ? music_length(p0, head) : 0;
  if (length == 0) {
    set_file_error();
    return false;
  }
  Music m;
  m.new_music(static_cast<int32_t>(length));
  if (!read_exact(p0, m.writable_data(), length)) {
    set_file_error();
    return false;
  }
  out = std::move(m);
  in.pos = advanced(in.pos, length);
  return true;
}

void write_music_file(const Music& music) {
  if (music.size() > 0) write_block(music.data(), music.size());
}

}  // namespace mokel
