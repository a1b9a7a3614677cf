// The icon and bitmap files a program reads at run time, from untrusted bytes.
//
// Input that starts with "BM" goes to the bitmap reader, everything else to the icon reader;
// a picture read is written again and read back, which must give the same pixels. None of
// them may read outside the input, write outside their output, or allocate what the input's
// size fields claim beyond the readers' limits.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/runtime_error.h"
#include "media/bmp_runtime.h"
#include "media/bmp_writer.h"
#include "media/ico_file.h"
#include "memory/memory.h"

namespace {

void quiet_box(std::string_view, std::string_view, mokel::BoxIcon) {}

void fuzz_bmp(std::span<const uint8_t> bytes) {
  mokel::media::IndexedPicture p;
  if (!mokel::media::read_bmp_picture(bytes, p)) return;
  if (p.pixels.size() != static_cast<size_t>(p.width) * p.height) __builtin_trap();
  const std::vector<uint8_t> again = mokel::media::write_bmp(p.width, p.height, p.pixels);
  mokel::media::IndexedPicture back;
  if (!mokel::media::read_bmp_picture(again, back) || back.pixels != p.pixels) __builtin_trap();
}

void fuzz_icon(std::span<const uint8_t> bytes) {
  mokel::media::SpanSource src(bytes);
  std::array<uint8_t, mokel::media::kIcoIconPixels> pixels{};
  const mokel::media::IcoRead r = mokel::media::read_ico(src, pixels);
  if (r.ok && r.end < 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mokel::memory_start();
  mokel::set_error_box(quiet_box);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') fuzz_bmp(bytes);
  else fuzz_icon(bytes);
  mokel::internal_error_log().reset();
  return 0;
}
