// The media file readers on arbitrary bytes: pictures (PNG, BMP plain and run-length), WAV
// sounds, MIDI music. Every reader either fills its result or gives a reason, and never reads
// outside the bytes (the sanitizers check that). The first byte picks the reader, so each gets
// the whole corpus. A run-length BMP must also not read past the data size its header gives:
// changing the bytes after that leaves the picture as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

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

uint32_t le32_at(std::span<const uint8_t> b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// For a run-length BMP (info header of 40 bytes or more, compression 1 or 2) whose announced
// data end before the file does, and after its headers and colour table: the picture read
// with every byte after the data inverted.
void check_runs_stay_inside(std::span<const uint8_t> bytes, const mokel::media::IndexedPicture& pic) {
  if (bytes.size() < 54 || le32_at(bytes, 14) < 40) return;
  const uint32_t compression = le32_at(bytes, 30);
  if (compression != 1 && compression != 2) return;
  const uint32_t used = le32_at(bytes, 46);
  const uint64_t colours = used == 0 || used > 256 ? (used ? 256 : (compression == 1 ? 256 : 16)) : used;
  const uint64_t tables_end = 14 + uint64_t{le32_at(bytes, 14)} + 4 * colours;
  const uint64_t end = uint64_t{le32_at(bytes, 10)} + le32_at(bytes, 34);
  if (le32_at(bytes, 34) == 0 || end >= bytes.size() || end < tables_end) return;
  std::vector<uint8_t> changed(bytes.begin(), bytes.end());
  for (size_t k = static_cast<size_t>(end); k < changed.size(); ++k) changed[k] = static_cast<uint8_t>(~changed[k]);
  mokel::media::IndexedPicture again;
  std::string error;
  if (!mokel::media::read_bmp(changed, again, error)) fail("the bytes after the run-length data decided the header");
  if (again.pixels != pic.pixels) fail("a run-length BMP was read past its announced data");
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
      if (ok) check_runs_stay_inside(bytes, pic);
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
