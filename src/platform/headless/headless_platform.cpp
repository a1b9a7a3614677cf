#include "platform/headless/headless_platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <span>

#include "base/file_bytes.h"
#include "platform/civil_time.h"
#include "text/codepage.h"

namespace mokel::platform {

HeadlessPlatform::HeadlessPlatform(HeadlessOptions options) : options_(options) {
  start_local_ms_ = options_.start_time_ms >= 0 ? options_.start_time_ms : real_local_time_ms();
}

Parts HeadlessPlatform::parts() {
  return {this, this, this, this, this, this, this, this, this};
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

// The next timer message, moving virtual time on by one period. After max_ticks the main
// window is asked to close instead, so a bounded run ends the way a user closing it would.
Message HeadlessPlatform::next_tick() {
  if (options_.max_ticks >= 0 && ticks_ >= options_.max_ticks && !close_sent_) {
    close_sent_ = true;
    return Message{MessageKind::Close, 0};
  }
  ticks_++;
  virtual_ms_ += timer_period_;
  for (auto it = pending_blocks_.begin(); it != pending_blocks_.end(); ++it) {
    if (it->second < 0) it->second = ticks_;
  }
  Message m{MessageKind::Timer, 0};
  m.code = timer_id_;
  return m;
}

// A tick is offered to a non-waiting take only after the program has asked whether one is
// queued, and then only once: draining the queue must end, and a busy program that checks
// for ticks every so often sees one tick of virtual time per check.
bool HeadlessPlatform::peek_message(Message& out) {
  if (!queue_.empty()) {
    out = queue_.front();
    queue_.pop_front();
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

// A waiting program always finds its tick at once: virtual time never idles.
bool HeadlessPlatform::timer_message_queued() {
  tick_offered_ = timer_period_ > 0;
  return tick_offered_;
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
  if (window == 0) return main_rect_;
  auto it = widgets_.find(window);
  return it == widgets_.end() ? Rect{} : it->second.desc.rect;
}

void HeadlessPlatform::move_window(int32_t window, int32_t left, int32_t top) {
  Rect* r = window == 0 ? &main_rect_ : nullptr;
  if (!r) {
    auto it = widgets_.find(window);
    if (it == widgets_.end()) return;
    r = &it->second.desc.rect;
  }
  int32_t w = r->right - r->left, h = r->bottom - r->top;
  *r = {left, top, left + w, top + h};
}

void HeadlessPlatform::set_palette(const uint32_t*, int32_t) {}

void HeadlessPlatform::present(const FrameBand&) {}

int32_t HeadlessPlatform::create_widget(const WidgetDesc& desc) {
  int32_t id = next_widget_id_++;
  widgets_[id].desc = desc;
  return id;
}

void HeadlessPlatform::set_widget_text(int32_t id, std::string_view text) {
  auto it = widgets_.find(id);
  if (it != widgets_.end()) it->second.desc.text = text;
}

std::string HeadlessPlatform::widget_text(int32_t id) {
  auto it = widgets_.find(id);
  return it == widgets_.end() ? std::string() : it->second.desc.text;
}

void HeadlessPlatform::set_widget_rect(int32_t id, const Rect& rect) {
  auto it = widgets_.find(id);
  if (it != widgets_.end()) it->second.desc.rect = rect;
}

void HeadlessPlatform::show_widget(int32_t id, bool visible) {
  auto it = widgets_.find(id);
  if (it != widgets_.end()) it->second.desc.visible = visible;
}

int32_t HeadlessPlatform::widget_state(int32_t id) {
  auto it = widgets_.find(id);
  return it == widgets_.end() ? 0 : it->second.state;
}

void HeadlessPlatform::set_widget_state(int32_t id, int32_t state) {
  auto it = widgets_.find(id);
  if (it != widgets_.end()) it->second.state = state;
}

void HeadlessPlatform::widget_list_add(int32_t id, std::string_view row) {
  auto it = widgets_.find(id);
  if (it != widgets_.end()) it->second.rows.emplace_back(row);
}

void HeadlessPlatform::widget_list_clear(int32_t id) {
  auto it = widgets_.find(id);
  if (it != widgets_.end()) it->second.rows.clear();
}

namespace {
// The answer of the default button: the n-th (1-based) button of the set, the first when n is
// out of range.
Answer default_answer(Buttons buttons, int32_t n) {
  static const Answer ok[] = {Answer::Ok};
  static const Answer ok_cancel[] = {Answer::Ok, Answer::Cancel};
  static const Answer yes_no[] = {Answer::Yes, Answer::No};
  static const Answer yes_no_cancel[] = {Answer::Yes, Answer::No, Answer::Cancel};
  static const Answer retry_cancel[] = {Answer::Retry, Answer::Cancel};
  static const Answer abort_retry_ignore[] = {Answer::Abort, Answer::Retry, Answer::Ignore};
  std::span<const Answer> set = ok;
  switch (buttons) {
    case Buttons::Ok: set = ok; break;
    case Buttons::OkCancel: set = ok_cancel; break;
    case Buttons::YesNo: set = yes_no; break;
    case Buttons::YesNoCancel: set = yes_no_cancel; break;
    case Buttons::RetryCancel: set = retry_cancel; break;
    case Buttons::AbortRetryIgnore: set = abort_retry_ignore; break;
  }
  return (n >= 1 && n <= static_cast<int32_t>(set.size())) ? set[n - 1] : set[0];
}
}  // namespace

Answer HeadlessPlatform::message_box(std::string_view caption, std::string_view text, Buttons buttons,
                                     BoxIcon, int32_t default_button) {
  std::string out = "[" + cp1250_to_utf8(caption) + "] " + cp1250_to_utf8(text);
  if (out.empty() || out.back() != '\n') out += '\n';
  std::fflush(stdout);
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
  return default_answer(buttons, default_button);
}

bool HeadlessPlatform::input_dialog(std::string_view caption, std::string_view prompt, std::string&) {
  message_box(caption, prompt, Buttons::OkCancel, BoxIcon::Question);
  return false;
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

bool HeadlessPlatform::wave_write(int32_t block, const uint8_t*, int32_t) {
  pending_blocks_[block] = -1;  // played by the next tick
  return true;
}

bool HeadlessPlatform::wave_block_done(int32_t block) {
  auto it = pending_blocks_.find(block);
  if (it == pending_blocks_.end()) return true;
  if (it->second >= 0 && it->second <= ticks_) {
    pending_blocks_.erase(it);
    return true;
  }
  return false;
}

}  // namespace mokel::platform
