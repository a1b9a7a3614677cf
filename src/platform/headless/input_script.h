// Input scripts: keyboard and mouse events for a headless run, read from a text file.
//
// One event a line, `TICK EVENT ARGS`: the event reaches the program as the window system's
// message after TICK ticks have run, before the next tick's duties. The format is described
// in docs/headless.md. Parsing is a pure function from bytes to timed messages; a malformed
// line gives its line number and what is wrong with it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"

namespace mokel::platform {

// What the user does to a window item, written in a script as an action on the item's number
// (docs/headless.md, "Window items"). The headless widget model carries it out and reports it
// as the toolkit would.
struct WidgetAction {
  enum class Kind : uint8_t { None, Click, Type, Select, Check };
  Kind kind = Kind::None;
  int32_t item = 0;   // the item number the program sees
  int32_t value = 0;  // Select: the row, from 0; Check: 0 or 1
  std::string text;   // Type: code page 1250
};

// The user's answer to a dialog, written in a script as `answer TEXT` or `button N`
// (docs/headless.md, "Dialogs"). Answers are kept, in script order, for the dialogs the
// program opens next.
struct DialogAnswer {
  enum class Kind : uint8_t { None, Text, Button };
  Kind kind = Kind::None;
  std::string text;    // Text: what is typed into the input dialog, code page 1250
  int32_t button = 0;  // Button: the 1-based button pressed
};

struct TimedMessage {
  int64_t tick = 0;  // the number of ticks that have run when the message arrives
  Message message;
  WidgetAction action;  // Kind::None: the event is `message`
  DialogAnswer answer;  // Kind::None: not a dialog answer
};

struct InputScriptResult {
  std::vector<TimedMessage> events;  // in script order, ticks non-decreasing
  int32_t error_line = 0;            // 1-based line of the first malformed line; 0: no error
  std::string error;                 // what is wrong with that line

  bool ok() const { return error_line == 0; }
};

// Reads a whole script. Stops at the first malformed line.
InputScriptResult parse_input_script(std::string_view bytes);

// The events of a script, handed out as their ticks come due.
class InputScript {
 public:
  InputScript() = default;
  explicit InputScript(std::vector<TimedMessage> events) : events_(std::move(events)) {}

  // Appends to `out`, in script order, every event not yet handed out whose tick is at most
  // `ticks_run`, stopping before a widget action. Returns how many it appended.
  int32_t take_due(int64_t ticks_run, std::deque<Message>& out);
  // The next event when it is a widget action whose tick has come; the caller takes it once
  // the messages before it have been handled, so that the user acts in script order.
  bool take_action(int64_t ticks_run, WidgetAction& out);
  // Every event has been handed out.
  bool done() const { return next_ >= events_.size(); }
  // An event (a message, an answer or an action) is due by tick `ticks_run`.
  bool has_due(int64_t ticks_run) const { return !done() && events_[next_].tick <= ticks_run; }
  // The answer for a dialog the program opens now, after taking the events due (their
  // messages go to `due`): for the input dialog the first answer kept, for a message box the
  // first `button` answer (text answers stay for the next input dialog). False: none is kept,
  // the dialog takes its default.
  bool take_answer(int64_t ticks_run, bool input_dialog, std::deque<Message>& due, DialogAnswer& out);

 private:
  std::vector<TimedMessage> events_;
  size_t next_ = 0;
  std::deque<DialogAnswer> answers_;  // due, waiting for their dialogs
};

// Reads and parses the script file `path`. On failure returns false with `error` set to
// `path:line: message` (or `path: message` when the file cannot be read).
bool load_input_script(const std::string& path, InputScript& out, std::string& error);

}  // namespace mokel::platform
