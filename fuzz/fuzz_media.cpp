// The media file readers on arbitrary bytes: pictures (PNG, BMP), WAV sounds, MIDI music.
// Every reader either fills its result or gives a reason, and never reads outside the bytes
// (the sanitizers check that). The first byte picks the reader, so each gets the whole corpus.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "media/bmp_file.h"
#include "media/midi_file.h"
#include "media/picture_file.h"
#include "media/picture_png.h"
#include "media/wav_file.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_media: %s\n", what);
  std::abort();
}

void check_picture(bool ok, const mokel::media::IndexedPicture& pic, const std::string& error) {
  if (!ok) {
    if (error.empty()) fail("a refused picture gave no reason");
    return;
  }
  if (pic.width < 1 || pic.height < 1 || pic.width > mokel::media::kMaxPictureSide ||
      pic.height > mokel::media::kMaxPictureSide)
    fail("a picture of a size out of range");
  if (pic.pixels.size() != static_cast<size_t>(pic.width) * pic.height) fail("pixels do not fill the picture");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  std::string error;
  switch (data[0] % 4) {
    case 0: {
      mokel::media::IndexedPicture pic;
      bool ok = mokel::media::read_picture(bytes, pic, error);
      check_picture(ok, pic, error);
      break;
    }
    case 1: {
      mokel::media::IndexedPicture pic;
      bool ok = mokel::media::read_bmp(bytes, pic, error);
      check_picture(ok, pic, error);
      break;
    }
    case 2: {
      mokel::SoundRecord sound;
      bool ok = mokel::media::read_wav(bytes, sound, error);
      if (!ok && error.empty()) fail("a refused sound gave no reason");
      if (ok && (sound.data.size() > bytes.size() || sound.data.size() % (sound.channels * sound.bits / 8) != 0))
        fail("the samples are not whole frames of the file's data");
      break;
    }
    default:
      if (!mokel::media::check_midi(bytes, error) && error.empty()) fail("a refused MIDI file gave no reason");
      break;
  }
  return 0;
}
