/*
 * Builds the WAV file by hand with C stdio: a fixed 44-byte head, then the samples. open writes
 * the head, append is write_at at the end of the samples, and write_at rewrites both size fields
 * after its block. f_ doubles as the state: while it is null, blocks are dropped, and fail sets it
 * to null.
 */
#include "platform/headless/wave_recorder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mokel::platform {
namespace {

constexpr uint32_t kRate = 22050, kChannels = 2, kBits = 16;
constexpr uint32_t kHeadBytes = 44;
// The RIFF size (36 + data) must stay within 32 bits.
constexpr uint32_t kMaxDataBytes = 0xFFFFFFFFu - 36;

// Lowest byte first whatever the host's byte order, as RIFF wants: 22050 (0x5622) in 4 bytes
// becomes 22 56 00 00.
void put_le(uint8_t* at, uint32_t v, int bytes) {
  for (int k = 0; k < bytes; k++) at[k] = static_cast<uint8_t>(v >> (8 * k));
}

// Callers clear errno first, so an older error is not reported; stdio may fail without setting it.
std::string reason() { return errno != 0 ? std::strerror(errno) : "write failed"; }

}  // namespace

WaveRecorder::~WaveRecorder() {
  if (f_ != nullptr) std::fclose(f_);
}

bool WaveRecorder::open(const std::string& path, std::string& error) {
  errno = 0;
  f_ = std::fopen(path.c_str(), "wb");
  if (f_ == nullptr) {
    error = "cannot write " + path + ": " + reason();
    return false;
  }
  path_ = path;
  uint8_t head[kHeadBytes] = {};
  std::memcpy(head, "RIFF", 4);
  std::memcpy(head + 8, "WAVEfmt ", 8);
  put_le(head + 16, 16, 4);
  put_le(head + 20, 1, 2);  // PCM
  put_le(head + 22, kChannels, 2);
  put_le(head + 24, kRate, 4);
  put_le(head + 28, kRate * kChannels * kBits / 8, 4);
  put_le(head + 32, kChannels * kBits / 8, 2);
  put_le(head + 34, kBits, 2);
  std::memcpy(head + 36, "data", 4);
  errno = 0;
  if (std::fwrite(head, 1, sizeof head, f_) != sizeof head || !write_sizes()) {
    error = "cannot write " + path + ": " + reason();
    std::fclose(f_);
    f_ = nullptr;
    return false;
  }
  return true;
}

void WaveRecorder::append(const uint8_t* data, int32_t bytes) { write_at(data_bytes_, data, bytes); }

void WaveRecorder::write_at(uint32_t at, const uint8_t* data, int32_t bytes) {
  if (f_ == nullptr || bytes <= 0) return;
  // Also keeps the subtraction below from wrapping, since data_bytes_ never exceeds kMaxDataBytes.
  at = std::min(at, data_bytes_);
  if (uint32_t(bytes) > kMaxDataBytes - at) {
    fail("the recording has reached the largest size a WAV file holds");
    return;
  }
  errno = 0;
  // write_sizes leaves the file position in the head, so each block must seek first.
  if (std::fseek(f_, long{kHeadBytes} + long(at), SEEK_SET) != 0 ||
      std::fwrite(data, 1, size_t(bytes), f_) != size_t(bytes)) {
    fail(reason());
    return;
  }
  // With 1000 bytes held, 200 at 900 gives 1100, but 200 at 100 leaves 1000.
  data_bytes_ = std::max(data_bytes_, at + uint32_t(bytes));
  if (!write_sizes()) fail(reason());
}

bool WaveRecorder::write_sizes() {
  uint8_t riff[4], data[4];
  put_le(riff, 36 + data_bytes_, 4);
  put_le(data, data_bytes_, 4);
  return std::fseek(f_, 4, SEEK_SET) == 0 && std::fwrite(riff, 1, 4, f_) == 4 && std::fseek(f_, 40, SEEK_SET) == 0 &&
         std::fwrite(data, 1, 4, f_) == 4 && std::fflush(f_) == 0;
}

void WaveRecorder::fail(const std::string& why) {
  std::fprintf(stderr, "mokel: recording audio to %s stopped: %s\n", path_.c_str(), why.c_str());
  std::fclose(f_);
  f_ = nullptr;
}

}  // namespace mokel::platform
