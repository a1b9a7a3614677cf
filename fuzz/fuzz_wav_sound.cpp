// The run-time WAV reader (sound_file) on arbitrary bytes, from a read position the first
// byte picks. A refusal must leave the position where it was; a sound read must carry only
// bytes the file holds and a form the mixer can play. The sanitizers check every access.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "media/wav_file.h"
#include "memory/memory.h"

namespace {
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_wav_sound: %s\n", what);
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = mokel::memory_start();
  if (!started || size == 0) return 0;
  std::span<const uint8_t> file(data + 1, size - 1);
  const int64_t at = data[0] % 16;
  mokel::media::SpanWavSource src(file, at);
  mokel::Sound s;
  if (!mokel::media::read_wav_sound(src, s)) {
    if (src.position() != at) fail("a refused file moved the position");
    if (!s.is_empty()) fail("a refused file changed the sound");
    return 0;
  }
  if (s.size() < 0 || int64_t(s.size()) > int64_t(file.size()) - at) fail("more samples than the file holds");
  if ((s.channels() != 1 && s.channels() != 2) || (s.bits() != 8 && s.bits() != 16) || s.rate() <= 0 ||
      s.format() != 1)
    fail("a sound of a form the mixer cannot play");
  if (src.position() <= at) fail("a sound read left the position where it was");
  return 0;
}
