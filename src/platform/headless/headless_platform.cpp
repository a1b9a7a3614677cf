#include "platform/headless/headless_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <span>

#include <unistd.h>

#include "base/file_bytes.h"
#include "base/runtime_error.h"
#include "platform/civil_time.h"
#include "platform/headless/frame_png.h"
#include "platform/headless/posix_system.h"
#include "text/codepage.h"

namespace mokel::platform {

HeadlessPlatform::HeadlessPlatform(HeadlessOptions options) : options_(options), cd_(options_.cd_folder) {
  start_local_ms_ = options_.start_time_ms >= 0 ? options_.start_time_ms : real_local_time_ms();
  // A renderer without a soundfont would only lay silence over the recording's gaps.
  if (!options_.audio_path.empty() && recorder_.open(options_.audio_path, audio_error_) && options_.music_renderer &&
      options_.music_renderer->midi_audible())
    sequencer_.set_renderer(options_.music_renderer.get());
  set_notify_queue(&queue_);
}

Parts HeadlessPlatform::parts() {
  return {.display = this, .widgets = this, .dialogs = this, .wave_output = this, .sequencer = &sequencer_,
          .cd_audio = &cd_, .files = this, .host = this, .console = this};
}

std::string HeadlessPlatform::own_executable_path() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

bool HeadlessPlatform::read_whole_file(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
  return read_file_bytes(path, out, error);
}

LocalTime HeadlessPlatform::local_time() { return local_time_from_ms(start_local_ms_ + virtual_ms_); }

bool HeadlessPlatform::set_local_time(const LocalTime& t) {
  start_local_ms_ = ms_from_local_time(t) - virtual_ms_;
  return true;
}

bool HeadlessPlatform::start_program(const ProgramStart& start, int32_t& exit_code) {
  return posix_start_program(start, exit_code);
}

// The next timer message, moving virtual time on by one period. After max_ticks the main
// window is asked to close instead, so a bounded run ends the way a user closing it would.
Message HeadlessPlatform::next_tick() {
  if (options_.max_ticks >= 0 && ticks_ >= options_.max_ticks && !close_sent_) {
    close_sent_ = true;
    return Message{MessageKind::Close, 0};
  }
  ticks_++;
  const int64_t tick_start_ms = virtual_ms_;
  virtual_ms_ += timer_period_;
  // The music and the CD play on in nominal ticks; an end that comes now is heard after the
  // tick's own message.
  if (int32_t device = sequencer_.advance(kSequencerTickMs); device != 0)
    queue_.push_back(Message{MessageKind::MusicEnd, 0, device});
  if (recorder_.is_open()) record_music(tick_start_ms);
  cd_.advance(kSequencerTickMs);
  Message m{MessageKind::Timer, 0};
  m.code = timer_id_;
  return m;
}

// The music the tick played joins the recording where the tick began (the program started or
// moved it before the tick), each piece right after the one before while it plays on. Then
// everything before the tick's end is final: the mixer's next blocks start there or later.
void HeadlessPlatform::record_music(int64_t tick_start_ms) {
  const int32_t frames = sequencer_.render_played(music_piece_);
  if (frames > 0) {
    if (!music_flows_) music_frame_ = std::max(recording_frame(tick_start_ms), timeline_.settled());
    timeline_.add(music_frame_, music_piece_.data(), frames);
    music_frame_ += frames;
  }
  music_flows_ = frames > 0;
  const int64_t now = recording_frame(virtual_ms_);
  timeline_.settle(music_flows_ ? std::min(now, music_frame_) : now);
}

// The lock keys toggle their state when pressed, as a keyboard does, before the program
// hears of the press (the input filter reads the state at the key-down).
void HeadlessPlatform::press_lock_key(const Message& m) {
  if (m.kind != MessageKind::KeyDown || (m.flags & kFlagRepeat) != 0) return;
  if (m.code == 20 || m.code == 144 || m.code == 145 || m.code == 45) locks_[m.code] = !locks_[m.code];
}

// Scripted events join the queue once their tick has come. A tick is offered to a
// non-waiting take only after the program has asked whether one is queued and was told yes,
// and then only once: draining the queue must end.
bool HeadlessPlatform::peek_message(Message& out) {
  if (!options_.input.done()) feed_script(options_.input, ticks_run(), queue_);
  if (!queue_.empty()) {
    out = queue_.front();
    queue_.pop_front();
    press_lock_key(out);
    user_input(out);  // keys and characters reach the focused widget too
    return true;
  }
  if (timer_period_ > 0 && tick_offered_) {
    tick_offered_ = false;
    out = next_tick();
    return true;
  }
  return false;
}

void HeadlessPlatform::wait_message(Message& out) {
  if (peek_message(out)) return;
  if (timer_period_ > 0) {
    tick_offered_ = false;
    out = next_tick();
    return;
  }
  // Nothing could ever arrive: a real event loop would block for good. End the run instead.
  out = Message{MessageKind::Quit, 0};
}

// Only the loop check asks (a wait takes its tick with wait_message and always finds it at
// once: virtual time never idles). A busy loop runs loop_ticks checks per tick of virtual
// time, counted from the start of the run; a tick offered and not yet taken stays pending.
bool HeadlessPlatform::timer_message_queued() {
  loop_checks_++;
  // Most runs offer a tick at every check; the division is only needed for the others.
  const int64_t every = options_.loop_ticks;
  if (every <= 1 || loop_checks_ % every == 0) tick_offered_ = true;
  return tick_offered_ && timer_period_ > 0;
}

bool HeadlessPlatform::start_timer(int32_t id, int32_t period_ms) {
  timer_id_ = id;
  timer_period_ = period_ms > 0 ? period_ms : 1;
  return true;
}

void HeadlessPlatform::stop_timer(int32_t id) {
  if (id == timer_id_) timer_period_ = 0;
}

bool HeadlessPlatform::create_main_window(int32_t client_w, int32_t client_h) {
  window_exists_ = true;
  client_w_ = client_w;
  client_h_ = client_h;
  main_rect_ = {0, 0, client_w, client_h};
  return true;
}

Rect HeadlessPlatform::window_rect(int32_t window) {
  return window == 0 ? main_rect_ : widget_rect(window);
}

void HeadlessPlatform::move_window(int32_t window, int32_t left, int32_t top) {
  const Rect r = window_rect(window);
  const Rect moved{left, top, left + (r.right - r.left), top + (r.bottom - r.top)};
  if (window == 0) main_rect_ = moved;
  else set_widget_rect(window, moved);
}

void HeadlessPlatform::set_palette(const uint32_t*, int32_t) {}

// With a frames folder the backend keeps its own copy of the whole scene, top row first, so
// that each frame can be written whole however little of it a band changed. A band that does
// not lie inside the scene it names is clipped to it.
void HeadlessPlatform::present(const FrameBand& band) {
  if (options_.frames_dir.empty() || band.pixels == nullptr) return;
  if (band.scene_w < 1 || band.scene_h < 1) return;
  if (band.scene_w != frame_w_ || band.scene_h != frame_h_) {
    frame_w_ = band.scene_w;
    frame_h_ = band.scene_h;
    frame_.assign(static_cast<size_t>(frame_w_) * static_cast<size_t>(frame_h_), 0);
  }
  const int32_t x0 = std::max(band.x, 0), x1 = std::min(band.x + band.width, frame_w_);
  const int32_t y0 = std::max(band.y, 0), y1 = std::min(band.y + band.height, frame_h_);
  if (x0 >= x1 || y0 >= y1) return;
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* src = band.pixels + static_cast<std::ptrdiff_t>(y - band.y) * band.pitch + (x0 - band.x);
    std::memcpy(&frame_[static_cast<size_t>(y) * frame_w_ + x0], src, static_cast<size_t>(x1 - x0));
  }
}

// A frame that cannot be written ends the run: a recording with holes in it would pass for
// a complete one.
void HeadlessPlatform::end_frame() {
  if (options_.frames_dir.empty() || frame_.empty()) return;
  std::string error;
  if (write_frame_png(frame_file_name(options_.frames_dir, ticks_run()), frame_.data(), frame_w_, frame_h_,
                      frame_w_, error))
    return;
  std::fflush(stdout);
  std::fprintf(stderr, "mokel: %s\n", error.c_str());
  exit_runtime(1);
}

namespace {
// Standard output is buffered: a failure may show only when the buffer is written out.
std::string flush_error(std::FILE* f) {
  errno = 0;
  if (std::fflush(f) == 0 && !std::ferror(f)) return {};
  return errno != 0 ? std::strerror(errno) : "write failed";
}
}  // namespace

void HeadlessPlatform::console_write(std::string_view text, bool to_error) {
  std::string utf8 = cp1250_to_utf8(text);
  std::FILE* f = to_error ? stderr : stdout;
  errno = 0;
  const size_t written = std::fwrite(utf8.data(), 1, utf8.size(), f);
  if (to_error) {
    std::fflush(stderr);
  } else if (written != utf8.size() && write_error_.empty()) {
    write_error_ = errno != 0 ? std::strerror(errno) : "write failed";
  }
}

std::string HeadlessPlatform::console_write_error() {
  if (write_error_.empty()) write_error_ = flush_error(stdout);
  return write_error_;
}

void HeadlessPlatform::console_close() { console_write_error(); }

void HeadlessPlatform::console_title(std::string_view title) {
  console_title_ = title;
  if (::isatty(STDOUT_FILENO) != 1) return;
  // Control characters of the title would be the terminal's commands: they become blanks.
  std::string shown(title);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  const std::string osc = "\033]2;" + cp1250_to_utf8(shown) + "\007";
  std::fwrite(osc.data(), 1, osc.size(), stdout);
  std::fflush(stdout);
}

// Reads up to a line break or until max_bytes characters are taken, whichever comes first,
// so that endless input without a line break still gives a line. The characters are counted
// in UTF-8 (each becomes one code page 1250 byte); the rest of a longer line stays unread for
// the next call. A line break right after the limit still ends this line.
bool HeadlessPlatform::console_read_line(std::string& line, int32_t max_bytes) {
  std::fflush(stdout);
  std::string raw;
  int32_t chars = 0;
  int c;
  bool any = false;
  while ((c = std::fgetc(stdin)) != EOF) {
    any = true;
    if (c == '\n') break;
    const bool starts_char = (c & 0xC0) != 0x80;
    if (starts_char && chars >= max_bytes) {
      std::ungetc(c, stdin);
      break;
    }
    chars += starts_char;
    raw.push_back(static_cast<char>(c));
  }
  if (!any) {
    line.clear();
    return false;
  }
  while (!raw.empty() && (raw.back() == '\r' || raw.back() == '\n')) raw.pop_back();
  line = utf8_to_cp1250(raw);
  return true;
}

bool HeadlessPlatform::wave_open(int32_t rate, int32_t channels, int32_t bits) {
  if (rate <= 0 || channels <= 0 || bits <= 0 || bits % 8 != 0) return false;
  wave_rate_ = rate;
  wave_frame_bytes_ = channels * bits / 8;
  pending_blocks_.clear();
  wave_end_ = wave_now();
  return true;
}

bool HeadlessPlatform::wave_write(int32_t block, const uint8_t* data, int32_t bytes) {
  if (bytes < 0 || (bytes > 0 && data == nullptr)) return false;
  record_block(data, bytes);
  const int64_t start = std::max(wave_now(), wave_end_);
  wave_end_ = start + int64_t{bytes / wave_frame_bytes_} * 1000;
  pending_blocks_[block] = wave_end_;
  return true;
}

// A block is recorded where it starts to play, and never over the block before it: the
// blocks of a queue that was dropped (wave_reset) stay in the recording, and the next ones
// follow them. A last part of a frame is filled up with zero bytes.
void HeadlessPlatform::record_block(const uint8_t* data, int32_t bytes) {
  if (!recorder_.is_open() || bytes <= 0) return;
  const int32_t frames = (bytes + 3) / 4;
  std::vector<int16_t> samples(2 * static_cast<size_t>(frames), 0);
  for (int32_t k = 0; k + 1 < bytes; k += 2)
    samples[static_cast<size_t>(k / 2)] = static_cast<int16_t>(data[k] | (data[k + 1] << 8));
  if (bytes % 2 != 0) samples[static_cast<size_t>(bytes / 2)] = static_cast<int16_t>(data[bytes - 1]);
  const int64_t at = std::max(recording_frame(virtual_ms_), block_frame_);
  timeline_.add(at, samples.data(), frames);
  block_frame_ = at + frames;
}

bool HeadlessPlatform::wave_block_done(int32_t block) {
  auto it = pending_blocks_.find(block);
  if (it == pending_blocks_.end()) return true;
  if (it->second > wave_now()) return false;
  pending_blocks_.erase(it);
  return true;
}

void HeadlessPlatform::wave_reset() {
  pending_blocks_.clear();
  wave_end_ = wave_now();
}

}  // namespace mokel::platform
