/*
 * Turns the bytes of a script into timed events, then hands those out as the run's tick count
 * grows. Parsing goes line by line: the tick is read first, then the event's name picks a handler,
 * which checks its arguments and appends to the result; the first failure ends the parse. Later
 * lines depend on earlier ones through the last tick, the mouse position and the held buttons.
 * Handing out uses one cursor into the events: messages and dialog answers are taken up to the
 * next widget action, which has its own call and must be taken before anything behind it comes
 * out.
 */
#include "platform/headless/input_script.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <utility>

#include "text/codepage.h"

namespace mokel::platform {
namespace {

// Carriage returns do not count as blanks; run() removes the one that ends a line.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

void skip_blanks(std::string_view& s) {
  size_t i = 0;
  while (i < s.size() && is_blank(s[i])) i++;
  s.remove_prefix(i);
}

// The next blank-separated word of `s`, removed from it; empty at the end of the line.
std::string_view next_word(std::string_view& s) {
  skip_blanks(s);
  size_t end = 0;
  while (end < s.size() && !is_blank(s[end])) end++;
  // The word is a view into the script's bytes, not a copy, so it is valid only as long as they
  // are.
  std::string_view word = s.substr(0, end);
  // The blank that ended the word stays at the front of `s`. The handlers of free text rely on
  // this and remove exactly that one.
  s.remove_prefix(end);
  return word;
}

// A word as an error message shows it: quoted, and cut short when it is long.
std::string quoted(std::string_view word) {
  constexpr size_t kShown = 40;
  std::string q = "'";
  q += word.substr(0, kShown);
  if (word.size() > kShown) q += "...";
  return q + "'";
}

// Accepts a word only when the whole of it is a decimal number within lo..hi. `12x` stops
// from_chars at the x, so r.ptr differs from `end`; a leading plus sign is refused, and a number
// too large for int64_t gives an error code instead of wrapping. `out` may hold an out-of-range
// value after false, so use it only after true.
bool parse_int(std::string_view word, int64_t lo, int64_t hi, int64_t& out) {
  if (word.empty()) return false;
  const char* end = word.data() + word.size();
  auto r = std::from_chars(word.data(), end, out);
  return r.ec == std::errc() && r.ptr == end && out >= lo && out <= hi;
}

// One code point of UTF-8 at s[i], advancing i; false for a malformed sequence (overlong
// forms, surrogates and values past U+10FFFF included).
bool decode_utf8(std::string_view s, size_t& i, uint32_t& cp) {
  // `i` must be inside `s`, which the loop in typed_text ensures. It moves only on success, so
  // after a failure it still marks the start of the bad sequence.
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t len = 0;
  // The lead byte gives the length and the top bits. 80..BF are continuation bytes, C0 and C1
  // could only begin overlong forms, and F5 upwards would pass U+10FFFF, so all of these reach the
  // last branch.
  if (c < 0x80) { cp = c; len = 1; }
  else if (c >= 0xC2 && c <= 0xDF) { cp = c & 0x1Fu; len = 2; }
  else if (c >= 0xE0 && c <= 0xEF) { cp = c & 0x0Fu; len = 3; }
  else if (c >= 0xF0 && c <= 0xF4) { cp = c & 0x07u; len = 4; }
  else return false;
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (s.size() - i < len) return false;
  for (size_t k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return false;
    // Each continuation byte adds six bits: for E2 82 AC, `cp` goes from 0x2 to 0x82 and then to
    // 0x20AC.
    cp = (cp << 6) | (cc & 0x3Fu);
  }
  // Two-byte forms need no such check, because their smallest lead byte, C2, already gives at
  // least 0x80.
  if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
  if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
  i += len;
  return true;
}

// Reads the lines of a script, keeping what the events need to know about earlier lines:
// the last tick, and the mouse position and buttons that button messages carry.
class ScriptParser {
 public:
  // Meant for one call per parser: the result is moved out at the end, and the tick, position and
  // buttons are not reset.
  InputScriptResult run(std::string_view bytes);

 private:
  bool line(std::string_view text);
  bool event(std::string_view name, std::string_view rest);
  bool key(MessageKind kind, std::string_view rest);
  bool text(std::string_view rest);
  bool character(std::string_view rest);
  bool mouse_move(std::string_view rest);
  bool mouse_button(MessageKind kind, std::string_view rest);
  bool no_arguments(std::string_view rest);
  bool widget_action(WidgetAction::Kind kind, std::string_view rest);
  bool dialog_text(std::string_view rest);
  bool dialog_button(std::string_view rest);
  bool item_number(std::string_view word, int32_t& out);
  bool typed_text(std::string_view rest, std::string& out);
  // The words of a line up to its end or its comment; false past `max` words.
  bool arguments(std::string_view rest, std::string_view* words, size_t max, size_t& count);
  // Stamps the message with the current line's tick, which line() stores before it calls a
  // handler. The action and the answer keep Kind::None, which marks the event as a plain message.
  void add(const Message& m) {
    TimedMessage e;
    e.tick = tick_;
    e.message = m;
    result_.events.push_back(std::move(e));
  }
  Message mouse_message(MessageKind kind, int32_t button) const;
  // Returns false so that a handler can report and leave in one statement; run() adds the line
  // number.
  bool fail(std::string message) {
    result_.error = std::move(message);
    return false;
  }

  InputScriptResult result_;
  // The lower bound for the next line's tick; an equal tick is allowed.
  int64_t tick_ = 0;
  // Stays 0, 0 until the first mouse_move.
  int32_t mouse_x_ = 0, mouse_y_ = 0;
  // A set of kFlagLeftHeld and kFlagRightHeld bits.
  uint32_t held_ = 0;
};

// The result is all or nothing: a bad line discards the events parsed before it. Blank and comment
// lines count towards the line number, so the number reported matches the one an editor shows.
InputScriptResult ScriptParser::run(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);  // a UTF-8 byte order mark
  int32_t number = 0;
  while (!bytes.empty()) {
    number++;
    size_t nl = bytes.find('\n');
    // Without a newline `nl` is npos and substr takes all that is left, so a last line needs no
    // line end.
    std::string_view text = bytes.substr(0, nl);
    bytes.remove_prefix(nl == std::string_view::npos ? bytes.size() : nl + 1);
    // With CRLF line ends the '\r' would otherwise become part of the last word or of the typed
    // text.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (!line(text)) {
      result_.events.clear();
      result_.error_line = number;
      break;
    }
  }
  return std::move(result_);
}

bool ScriptParser::line(std::string_view text) {
  skip_blanks(text);
  if (text.empty() || text.front() == '#') return true;
  std::string_view tick_word = next_word(text);
  int64_t tick = 0;
  if (!parse_int(tick_word, 0, INT64_MAX, tick)) {
    return fail("expected a tick (a whole number 0 or more), found " + quoted(tick_word));
  }
  // The events are handed out from the front, stopping at the first that is not due. If tick 3
  // could follow tick 5, its event would be held back until tick 5.
  if (tick < tick_) {
    return fail("tick " + std::to_string(tick) + " comes before tick " + std::to_string(tick_) +
                " of an earlier line");
  }
  tick_ = tick;
  std::string_view name = next_word(text);
  if (name.empty() || name.front() == '#') return fail("an event must follow the tick");
  // `text` now begins with the blank after the name, or is empty; the handlers get it in that
  // state.
  return event(name, text);
}

// Names are matched exactly, case included. Each handler checks its own arguments and sets the
// error itself, so its result is passed on unchanged.
bool ScriptParser::event(std::string_view name, std::string_view rest) {
  if (name == "key_down") return key(MessageKind::KeyDown, rest);
  if (name == "key_up") return key(MessageKind::KeyUp, rest);
  if (name == "text") return text(rest);
  if (name == "char") return character(rest);
  if (name == "mouse_move") return mouse_move(rest);
  if (name == "mouse_down") return mouse_button(MessageKind::MouseDown, rest);
  if (name == "mouse_up") return mouse_button(MessageKind::MouseUp, rest);
  if (name == "double_click") return mouse_button(MessageKind::MouseDoubleClick, rest);
  if (name == "pause") {
    if (!no_arguments(rest)) return false;
    // One script event becomes two messages at the same tick, the press and the release of key
    // code 19.
    add({MessageKind::KeyDown, 0, 19});
    add({MessageKind::KeyUp, 0, 19});
    return true;
  }
  if (name == "click") return widget_action(WidgetAction::Kind::Click, rest);
  if (name == "type") return widget_action(WidgetAction::Kind::Type, rest);
  if (name == "select") return widget_action(WidgetAction::Kind::Select, rest);
  if (name == "check") return widget_action(WidgetAction::Kind::Check, rest);
  if (name == "answer") return dialog_text(rest);
  if (name == "button") return dialog_button(rest);
  if (name == "close") {
    if (!no_arguments(rest)) return false;
    add({MessageKind::Close, 0});
    return true;
  }
  return fail("unknown event " + quoted(name));
}

bool ScriptParser::arguments(std::string_view rest, std::string_view* words, size_t max,
                             size_t& count) {
  // `words` must have room for `max` entries. A '#' begins a comment only at the start of a word,
  // so `a#b` is a single word.
  count = 0;
  while (true) {
    std::string_view w = next_word(rest);
    if (w.empty() || w.front() == '#') return true;
    // Tested before the store, so with a `max` of 0 the null array from no_arguments is never
    // written to.
    if (count == max) return fail("unexpected " + quoted(w) + " after the event");
    words[count++] = w;
  }
}

bool ScriptParser::no_arguments(std::string_view rest) {
  size_t n = 0;
  return arguments(rest, nullptr, 0, n);
}

// The key codes the runtime keeps apart for right-hand and keypad keys are written as such in
// a script and arrive as the window system sends those keys: the shared code with the
// extended flag, or right Shift's scan code.
bool ScriptParser::key(MessageKind kind, std::string_view rest) {
  std::string_view words[2];
  size_t n = 0;
  if (!arguments(rest, words, 2, n)) return false;
  int64_t vk = 0;
  if (n == 0) return fail("a key code 1..255 must follow the event");
  if (!parse_int(words[0], 1, 255, vk)) return fail("bad key code " + quoted(words[0]) + " (1..255)");
  if (n == 2 && words[1] != "ext") return fail("expected 'ext' or nothing, found " + quoted(words[1]));
  Message m{kind, 0, static_cast<int32_t>(vk)};
  if (n == 2) m.flags = kFlagExtended;
  // For example, `key_down 163` arrives as code 17 with kFlagExtended whether or not `ext` is
  // written, while `key_down 161` arrives as code 16 with scan code 54 and has the flag only if
  // `ext` is there.
  switch (vk) {
    case 161: m.code = 16; m.scan_code = 54; break;
    case 163: m.code = 17; m.flags = kFlagExtended; break;
    case 165: m.code = 18; m.flags = kFlagExtended; break;
    case 173: m.code = 13; m.flags = kFlagExtended; break;
    default: break;
  }
  add(m);
  return true;
}

// UTF-8 text as code page 1250, every character checked.
bool ScriptParser::typed_text(std::string_view rest, std::string& out) {
  out.clear();
  size_t i = 0;
  while (i < rest.size()) {
    size_t start = i;
    uint32_t cp = 0;
    // The position is 1-based and counts bytes from the start of the typed text, not of the line.
    if (!decode_utf8(rest, i, cp)) return fail("malformed UTF-8 at byte " + std::to_string(start + 1) + " of the text");
    std::string_view one = rest.substr(start, i - start);
    std::string c = utf8_to_cp1250(one);
    // A '?' result counts as a failed conversion unless the script itself has a '?' there.
    // Converting one character at a time lets the message show which one failed.
    if (c.size() != 1 || (c[0] == '?' && cp != '?')) {
      return fail("'" + std::string(one) + "' has no code page 1250 character");
    }
    out += c[0];
  }
  return true;
}

// The rest of the line after the one blank that ends the word `text`, blanks and '#'
// included; one character message per character, in code page 1250.
bool ScriptParser::text(std::string_view rest) {
  // Only the blank that ended the event name goes, so `text` followed by two blanks and `a` sends
  // a blank and then the a.
  if (!rest.empty()) rest.remove_prefix(1);
  if (rest.empty()) return fail("text needs at least one character");
  std::string chars;
  if (!typed_text(rest, chars)) return false;
  // Where char is signed, the cast keeps codes above 127 positive: byte 0xB9 is sent as 185, not
  // -71.
  for (char c : chars) add({MessageKind::Char, 0, static_cast<unsigned char>(c)});
  return true;
}

// An empty word stands for a missing argument and gets its own message. `out` is written only on
// success, and the range check makes the narrowing cast exact.
bool ScriptParser::item_number(std::string_view word, int32_t& out) {
  int64_t n = 0;
  if (word.empty()) return fail("an item number 1..2147483647 must follow the event");
  if (!parse_int(word, 1, INT32_MAX, n)) return fail("bad item number " + quoted(word) + " (1..2147483647)");
  out = static_cast<int32_t>(n);
  return true;
}

// click ITEM, select ITEM ROW, check ITEM 0|1, and type ITEM TEXT, whose text is the rest of
// the line after the one blank that follows ITEM (blanks and '#' included; none: empty).
bool ScriptParser::widget_action(WidgetAction::Kind kind, std::string_view rest) {
  // Built locally and appended only after its arguments have passed. Its action kind, other than
  // None, is what makes take_due stop in front of it.
  TimedMessage e;
  e.tick = tick_;
  WidgetAction& a = e.action;
  a.kind = kind;
  // The text to type must not go through arguments(), which would end it at a '#' and lose runs of
  // blanks.
  if (kind == WidgetAction::Kind::Type) {
    std::string_view item = next_word(rest);
    if (!item_number(item, a.item)) return false;
    if (!rest.empty()) rest.remove_prefix(1);
    if (!typed_text(rest, a.text)) return false;
    result_.events.push_back(std::move(e));
    return true;
  }
  const size_t wanted = kind == WidgetAction::Kind::Click ? 1 : 2;
  std::string_view words[2];
  size_t n = 0;
  if (!arguments(rest, words, wanted, n)) return false;
  // With no words an empty view is passed, so that item_number reports the missing number.
  if (!item_number(n > 0 ? words[0] : std::string_view(), a.item)) return false;
  if (kind == WidgetAction::Kind::Select) {
    int64_t row = 0;
    if (n < 2) return fail("select needs a row number (0 is the first row)");
    if (!parse_int(words[1], 0, INT32_MAX, row)) return fail("bad row " + quoted(words[1]) + " (0..2147483647)");
    a.value = static_cast<int32_t>(row);
  } else if (kind == WidgetAction::Kind::Check) {
    // The word is compared as text, so `01` is refused although it reads as a number.
    if (n < 2 || (words[1] != "0" && words[1] != "1"))
      return fail("check needs 0 or 1" + (n == 2 ? ", found " + quoted(words[1]) : std::string()));
    a.value = words[1] == "1" ? 1 : 0;
  }
  result_.events.push_back(std::move(e));
  return true;
}

// answer TEXT: the rest of the line after the one blank that follows `answer`, blanks and
// '#' included; nothing after it answers with the empty text.
bool ScriptParser::dialog_text(std::string_view rest) {
  // The action stays Kind::None, so take_due does not stop here but moves the answer to the kept
  // ones.
  TimedMessage e{tick_, {}, {}, {}};
  e.answer.kind = DialogAnswer::Kind::Text;
  if (!rest.empty()) rest.remove_prefix(1);
  if (!typed_text(rest, e.answer.text)) return false;
  result_.events.push_back(std::move(e));
  return true;
}

// button N: the N-th button of the box, 1 .. 3 (no box has more).
bool ScriptParser::dialog_button(std::string_view rest) {
  std::string_view words[1];
  size_t n = 0;
  if (!arguments(rest, words, 1, n)) return false;
  int64_t button = 0;
  if (n == 0) return fail("a button number 1..3 must follow the event");
  if (!parse_int(words[0], 1, 3, button)) return fail("bad button number " + quoted(words[0]) + " (1..3)");
  TimedMessage e{tick_, {}, {}, {}};
  e.answer.kind = DialogAnswer::Kind::Button;
  e.answer.button = static_cast<int32_t>(button);
  result_.events.push_back(std::move(e));
  return true;
}

// The number goes out as it stands, without the code page conversion that `text` applies: `char
// 13` sends code 13.
bool ScriptParser::character(std::string_view rest) {
  std::string_view words[1];
  size_t n = 0;
  if (!arguments(rest, words, 1, n)) return false;
  int64_t code = 0;
  if (n == 0) return fail("a character code 0..255 must follow the event");
  if (!parse_int(words[0], 0, 255, code)) return fail("bad character code " + quoted(words[0]) + " (0..255)");
  add({MessageKind::Char, 0, static_cast<int32_t>(code)});
  return true;
}

// Reads the position and the held buttons at the time of the call, so a handler must update them
// first.
Message ScriptParser::mouse_message(MessageKind kind, int32_t button) const {
  Message m{kind, 0, button, mouse_x_, mouse_y_};
  m.flags = held_;
  return m;
}

bool ScriptParser::mouse_move(std::string_view rest) {
  std::string_view words[2];
  size_t n = 0;
  if (!arguments(rest, words, 2, n)) return false;
  if (n < 2) return fail("mouse_move needs X and Y (client pixels)");
  int64_t x = 0, y = 0;
  for (size_t k = 0; k < 2; ++k) {
    if (!parse_int(words[k], -32768, 32767, k == 0 ? x : y)) {
      return fail("bad mouse position " + quoted(words[k]) + " (-32768..32767)");
    }
  }
  // Kept for the button events that follow: after `mouse_move 10 20`, a `mouse_down left` is sent
  // at 10, 20.
  mouse_x_ = static_cast<int32_t>(x);
  mouse_y_ = static_cast<int32_t>(y);
  add(mouse_message(MessageKind::MouseMove, 0));
  return true;
}

// A press holds its button until a release; the messages carry the buttons held after them
// and the last position the mouse moved to.
bool ScriptParser::mouse_button(MessageKind kind, std::string_view rest) {
  std::string_view words[1];
  size_t n = 0;
  if (!arguments(rest, words, 1, n)) return false;
  int32_t button = 0;
  if (n == 1 && words[0] == "left") button = 1;
  if (n == 1 && words[0] == "right") button = 2;
  // `button` is still 0 both for a missing word and for an unknown one; only the latter can be
  // quoted.
  if (button == 0) return fail("expected left or right" + (n ? ", found " + quoted(words[0]) : ""));
  uint32_t bit = button == 1 ? kFlagLeftHeld : kFlagRightHeld;
  // Done before the message is built, so `mouse_down left` carries kFlagLeftHeld and its `mouse_up
  // left` does not. A double click holds the button like a press and needs a mouse_up to let it
  // go.
  if (kind == MessageKind::MouseUp) held_ &= ~bit;
  else held_ |= bit;
  add(mouse_message(kind, button));
  return true;
}

}  // namespace

InputScriptResult parse_input_script(std::string_view bytes) { return ScriptParser().run(bytes); }

// Dialog answers that come due are put aside in `answers_` and are not counted; the result covers
// only the messages appended to `out`.
int32_t InputScript::take_due(int64_t ticks_run, std::deque<Message>& out) {
  int32_t n = 0;
  while (next_ < events_.size() && events_[next_].tick <= ticks_run &&
         events_[next_].action.kind == WidgetAction::Kind::None) {
    // The cursor moves on before the event is used, so each is handed out once and its answer can
    // be moved from.
    TimedMessage& e = events_[next_++];
    if (e.answer.kind != DialogAnswer::Kind::None) {
      answers_.push_back(std::move(e.answer));
      continue;
    }
    out.push_back(e.message);
    n++;
  }
  return n;
}

// Taking the due events first lets an answer of this same tick be found. Answers behind a widget
// action not yet taken stay out of reach.
bool InputScript::take_answer(int64_t ticks_run, bool input_dialog, std::deque<Message>& due, DialogAnswer& out) {
  take_due(ticks_run, due);
  for (auto it = answers_.begin(); it != answers_.end(); ++it) {
    // With a text answer and then a button answer kept, a message box takes the button and the
    // next input dialog gets the text. An input dialog takes whichever kind is first.
    if (!input_dialog && it->kind != DialogAnswer::Kind::Button) continue;
    out = std::move(*it);
    answers_.erase(it);
    return true;
  }
  return false;
}

// Gives false while a message or an answer is next, so take_due has to move the cursor past those
// first.
bool InputScript::take_action(int64_t ticks_run, WidgetAction& out) {
  if (next_ >= events_.size() || events_[next_].tick > ticks_run) return false;
  if (events_[next_].action.kind == WidgetAction::Kind::None) return false;
  out = events_[next_++].action;
  return true;
}

bool load_input_script(const std::string& path, InputScript& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) {
    error = path + ": cannot open the input script";
    return false;
  }
  // The extra parentheses around the first argument keep this from being read as a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = path + ": cannot read the input script";
    return false;
  }
  InputScriptResult r = parse_input_script(bytes);
  if (!r.ok()) {
    error = path + ":" + std::to_string(r.error_line) + ": " + r.error;
    return false;
  }
  // Reached only after the whole script has parsed; on a failure `out` keeps the script it had.
  out = InputScript(std::move(r.events));
  return true;
}

}  // namespace mokel::platform
