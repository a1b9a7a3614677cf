// A small program that looks for its own program image the way the runtime does at start-up
// and prints what it found: "<kind> <offset> <size> <valid> <hash>" or "error <message>".
// The image tests attach images to a copy of it and run that copy.
#include <cstdio>

#include "image/image_reader.h"
#include "image/image_source.h"
#include "platform/headless/headless_platform.h"

int main() {
  mokel::platform::install(std::make_unique<mokel::platform::HeadlessPlatform>());
  std::vector<uint8_t> exe;
  std::string error;
  if (!mokel::read_own_executable(exe, error)) {
    std::printf("error %s\n", error.c_str());
    return 1;
  }
  mokel::ImageLocation where = mokel::locate_own_image(exe);
  if (!where.error.empty()) {
    std::printf("error %s\n", where.error.c_str());
    return 251;
  }
  std::span<const uint8_t> image = mokel::image_bytes(exe, where);
  uint32_t hash = 2166136261u;
  for (uint8_t b : image) hash = (hash ^ b) * 16777619u;
  std::printf("%d %lld %lld %d %08x\n", static_cast<int>(where.kind),
              static_cast<long long>(where.offset), static_cast<long long>(where.size),
              mokel::image_valid(image.data(), static_cast<int64_t>(image.size())) ? 1 : 0, hash);
  return 0;
}
