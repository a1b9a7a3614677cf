#include "sound/sound_files.h"

#include <algorithm>
#include <climits>

#include "files/file_access.h"
#include "media/wav_file.h"
#include "platform/files.h"

namespace mokel {
namespace {

// The input file as the WAV reader sees it: bytes read straight from the file at a position
// of its own, past the input cache; the file's position is set once the reader is done.
class InputFileSource : public media::WavSource {
 public:
  explicit InputFileSource(int64_t at) : at_(at) {}
  int64_t position() override { return at_; }
  void seek(int64_t position) override { at_ = position; }
  int64_t size() override {
    const int64_t n = platform::files().file_size(files_state().input.handle);
    return n < 0 ? 0 : n;
  }
  int64_t read(uint8_t* out, int64_t n) override {
    if (n <= 0 || at_ < 0) return 0;
    const int64_t got = platform::files().read_file_at(files_state().input.handle, at_, out, n);
    if (got <= 0) return 0;
    at_ += got;
    return got;
  }

 private:
  int64_t at_;
};

}  // namespace

bool read_sound_file(Sound& out) {
  if (!open_input()) return false;  // the error flag is set
  InputFile& in = files_state().input;
  InputFileSource src(in.pos);
  if (!media::read_wav_sound(src, out)) {
    set_file_error();
    return false;
  }
  in.pos = static_cast<int32_t>(std::clamp<int64_t>(src.position(), 0, INT32_MAX));
  return true;
}

void write_sound_file(const Sound& sound) {
  const std::array<uint8_t, 44> head = media::wav_header(*sound.record());
  write_block(head.data(), static_cast<int32_t>(head.size()));
  if (sound.size() > 0) write_block(sound.data(), sound.size());
}

}  // namespace mokel
