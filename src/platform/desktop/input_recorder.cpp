#include "platform/desktop/input_recorder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "text/codepage.h"

namespace mokel::platform::desktop {
namespace {

constexpr int32_t kRightShiftScan = 0x36;

bool same(const Message& a, const Message& b) {
  return a.kind == b.kind && a.window == b.window && a.code == b.code && a.x == b.x && a.y == b.y &&
         a.flags == b.flags && a.scan_code == b.scan_code;
}

// A key-down that toggles a lock key (Caps, Num and Scroll Lock, Insert) in a replay, where
// every scripted key-down is a fresh press: a held key's repeats must not be written.
bool lock_key(int32_t vk) { return vk == 20 || vk == 144 || vk == 145 || vk == 45; }

int32_t clamp16(double v) { return static_cast<int32_t>(std::clamp(std::lround(v), -32768L, 32767L)); }

}  // namespace

// The core lays the scene out in steps of 1/16 that fit the area (with 4 pixels to spare),
// centred; the headless area is the scene at scale 1 with no margin.
void to_scene_pixel(const ViewSize& v, int32_t& x, int32_t& y) {
  if (v.client_w <= 0 || v.client_h <= 0 || v.scene_w <= 0 || v.scene_h <= 0) return;
  double scale = std::min((v.client_w + 4.0) / v.scene_w, (v.client_h + 4.0) / v.scene_h);
  scale = std::max(std::floor(scale * 16.0) / 16.0, 1.0 / 16.0);
  const int32_t dw = static_cast<int32_t>(std::lround(v.scene_w * scale));
  const int32_t dh = static_cast<int32_t>(std::lround(v.scene_h * scale));
  const int32_t off_x = (v.client_w - dw) / 2, off_y = (v.client_h - dh) / 2;
  x = clamp16((x - off_x) / scale);
  y = clamp16(v.scene_h - (off_y + dh - y) / scale);  // the core measures up from the bottom
}

// The codes the core keeps apart for right-hand and keypad keys are written as their own
// codes, which the script turns back into the shared code, the flag and the scan code.
std::string ScriptWriter::key(int64_t tick, const Message& m) const {
  const bool ext = (m.flags & kFlagExtended) != 0;
  int32_t vk = m.code;
  bool ext_word = ext;
  if (vk == 16 && m.scan_code == kRightShiftScan) vk = 161;
  if (ext && (vk == 17 || vk == 18 || vk == 13)) {
    vk = vk == 17 ? 163 : vk == 18 ? 165 : 173;
    ext_word = false;
  }
  return std::to_string(tick) + (m.kind == MessageKind::KeyDown ? " key_down " : " key_up ") + std::to_string(vk) +
         (ext_word ? " ext\n" : "\n");
}

std::string ScriptWriter::lines(int64_t tick, const Message& m, const ViewSize& view) {
  const std::string at = std::to_string(tick) + " ";
  if (m.window != 0) return {};  // the program's own windows and items: no script event
  switch (m.kind) {
    case MessageKind::KeyDown:
    case MessageKind::KeyUp:
      if (m.code < 1 || m.code > 255) return {};
      if ((m.flags & kFlagRepeat) != 0 && lock_key(m.code)) return {};
      return key(tick, m);
    case MessageKind::Char:
      if (m.code < 0 || m.code > 255) return {};
      return at + "char " + std::to_string(m.code) + "\n";
    case MessageKind::Close:
      return at + "close\n";
    case MessageKind::MouseMove:
    case MessageKind::MouseDown:
    case MessageKind::MouseUp:
    case MessageKind::MouseDoubleClick:
      break;
    default:
      return {};
  }
  const bool move = m.kind == MessageKind::MouseMove;
  if (!move && m.code != 1 && m.code != 2) return {};  // the middle button has no event
  int32_t x = m.x, y = m.y;
  to_scene_pixel(view, x, y);
  std::string out;
  // A button event happens where the script's mouse is: move it there first when the window
  // reported the press somewhere else (a press without a move before it).
  if (move || x != x_ || y != y_) out = at + "mouse_move " + std::to_string(x) + " " + std::to_string(y) + "\n";
  x_ = x;
  y_ = y;
  if (move) return out;
  const char* name = m.kind == MessageKind::MouseDown ? "mouse_down " : m.kind == MessageKind::MouseUp ? "mouse_up " : "double_click ";
  return out + at + name + (m.code == 1 ? "left\n" : "right\n");
}

InputRecorder::~InputRecorder() {
  if (file_) std::fclose(file_);
}

bool InputRecorder::open(const std::string& path, std::string& error) {
  if (file_) std::fclose(file_);
  path_ = path;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    error = "--record " + path + ": " + std::strerror(errno);
    return false;
  }
  if (write("# mokel input script, recorded from a window (replay: mokel run --headless --input)\n")) return true;
  error = "--record " + path + ": cannot write: " + std::strerror(errno);
  return false;
}

void InputRecorder::queued(const Message& m) {
  if (file_) pending_.push_back(m);
}

void InputRecorder::delivered(int64_t tick, const Message& m, const ViewSize& view) {
  if (!file_ || pending_.empty() || !same(m, pending_.front())) return;  // not the user's
  pending_.pop_front();
  const std::string text = writer_.lines(tick, m, view);
  if (!text.empty()) write_line(text);
}

void InputRecorder::pressed_button(int64_t tick, int32_t n) {
  if (file_ && n >= 1 && n <= 3) write_line(std::to_string(tick) + " button " + std::to_string(n) + "\n");
}

// The answer is the rest of its line: a line break in it (pasted into the field) would end
// the line early, so it becomes a blank.
void InputRecorder::typed_answer(int64_t tick, std::string_view text) {
  if (!file_) return;
  std::string utf8 = cp1250_to_utf8(text);
  std::replace_if(utf8.begin(), utf8.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  write_line(std::to_string(tick) + " answer " + utf8 + "\n");
}

void InputRecorder::write_line(const std::string& text) {
  if (!write(text)) std::fprintf(stderr, "mokel: --record %s: cannot write: %s\n", path_.c_str(), std::strerror(errno));
}

// A failed write ends the recording; what was written before stays.
bool InputRecorder::write(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fflush(file_) == 0) return true;
  const int why = errno;
  std::fclose(file_);
  file_ = nullptr;
  pending_.clear();
  errno = why;
  return false;
}

}  // namespace mokel::platform::desktop
