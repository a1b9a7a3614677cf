#include "platform/desktop/sdl_wave_output.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>

namespace mokel::platform::desktop {
namespace {

constexpr int32_t kMaxPending = 4;       // the mixer's rotating blocks
constexpr Uint16 kDeviceFrames = 1024;   // SDL's own buffer: about 46 ms at 22050 Hz

bool valid_format(int32_t rate, int32_t channels, int32_t bits) {
  return rate > 0 && channels >= 1 && channels <= 8 && (bits == 8 || bits == 16);
}

void alsa_quiet(const char*, int, const char*, int, const char*, ...) {}

// While SDL looks for a device, ALSA's library writes on standard error what it did not find
// (no card, no "default" PCM). Without sound hardware that is the normal case and means
// nothing to the person running a program, so the messages are dropped unless
// MOKEL_AUDIO_WARNINGS is set. The handler is the library's one for the whole process, so it
// holds for the copy SDL uses too; the library stays loaded for as long as the handler may run.
void quieten_alsa() {
  static bool done = false;
  if (done || std::getenv("MOKEL_AUDIO_WARNINGS") != nullptr) return;
  done = true;
  void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return;  // no ALSA here: SDL will not use it either
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(lib, "snd_lib_error_set_handler"))) set(alsa_quiet);
}

}  // namespace

SdlWaveOutput::SdlWaveOutput() { pending_.reserve(kMaxPending); }

SdlWaveOutput::~SdlWaveOutput() {
  wave_close();
  stop();
}

// Starts the audio subsystem on the driver SDL chooses (SDL_AUDIODRIVER, else the first that
// works), or on the dummy driver. The dummy driver is chosen by a hint that outranks the
// environment and is taken back at once, so it leaves nothing behind for other code.
bool SdlWaveOutput::start(bool on_dummy) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!on_dummy) quieten_alsa();
  if (on_dummy) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
  started_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (on_dummy) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  if (started_) dummy_ = on_dummy;
  return started_;
}

void SdlWaveOutput::stop() {
  if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  started_ = false;
}

std::string SdlWaveOutput::driver() const {
  const char* name = started_ ? SDL_GetCurrentAudioDriver() : nullptr;
  return name ? name : "";
}

// A device without a callback, playing at once; SDL converts to what the device takes.
uint32_t SdlWaveOutput::open_device(int32_t rate, int32_t channels, int32_t bits) {
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(channels);
  want.samples = kDeviceFrames;
  want.callback = nullptr;
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (id != 0) SDL_PauseAudioDevice(id, 0);
  return id;
}

bool SdlWaveOutput::wave_open(int32_t rate, int32_t channels, int32_t bits) {
  if (!valid_format(rate, channels, bits)) return false;
  if (device_ != 0) wave_close();
  if (!started_ && !start(dummy_)) {
    if (dummy_ || !start(true)) return false;
  }
  device_ = open_device(rate, channels, bits);
  if (device_ == 0 && !dummy_) {  // no sound device here: play nowhere, at the same pace
    stop();
    if (start(true)) device_ = open_device(rate, channels, bits);
  }
  queued_total_ = 0;
  return device_ != 0;
}

void SdlWaveOutput::drop_pending() {
  blocks_dropped_ += static_cast<int64_t>(pending_.size());
  pending_.clear();
}

void SdlWaveOutput::wave_close() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  queued_total_ = 0;
  drop_pending();
}

void SdlWaveOutput::wave_reset() {
  if (device_ != 0) SDL_ClearQueuedAudio(device_);
  drop_pending();
}

// A device that went away (unplugged) is stopped by SDL and takes nothing more.
bool SdlWaveOutput::device_lost() const { return SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED; }

bool SdlWaveOutput::wave_write(int32_t block, const uint8_t* data, int32_t bytes) {
  if (device_ == 0 || bytes < 0 || (bytes > 0 && data == nullptr) || device_lost()) return false;
  if (bytes > 0 && SDL_QueueAudio(device_, data, static_cast<Uint32>(bytes)) != 0) return false;
  queued_total_ += static_cast<uint64_t>(bytes);
  blocks_written_++;
  auto it = std::find_if(pending_.begin(), pending_.end(), [&](const auto& p) { return p.first == block; });
  if (it != pending_.end()) {  // written again before it was done: it ends with its new bytes
    it->second = queued_total_;
    blocks_dropped_++;
  } else {
    pending_.emplace_back(block, queued_total_);
  }
  return true;
}

bool SdlWaveOutput::wave_block_done(int32_t block) {
  auto it = std::find_if(pending_.begin(), pending_.end(), [&](const auto& p) { return p.first == block; });
  if (it == pending_.end()) return true;  // never written, or already reported
  if (device_lost()) {
    blocks_dropped_++;
  } else {
    const uint64_t taken = queued_total_ - SDL_GetQueuedAudioSize(device_);
    if (taken < it->second) return false;
    blocks_finished_++;
  }
  pending_.erase(it);
  return true;
}

}  // namespace mokel::platform::desktop
