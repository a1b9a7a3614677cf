/*
 * Feeds small text scripts to the parser and compares the outcome as text, so one table row holds
 * a script and its expected result. Good scripts become lists of timed events, and bad ones must
 * give a line number, an exact message and no events. Further tests move the parsed events into an
 * InputScript and pull them out by tick, where messages and widget actions leave through separate
 * calls that wait for one another. The last test takes the same route through a file on disk.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/headless/input_script.h"

namespace mokel::platform {
namespace {

// A message as a short line, so a whole script's result compares as one list.
std::string describe(const TimedMessage& t) {
  const Message& m = t.message;
  // Indexed by the numeric value of MessageKind, so the names must stay in the enum's order. A
  // kind added in the middle of the enum shifts every later name, and one added after "quit" reads
  // past the array.
  const char* kinds[] = {"none", "timer", "down", "up", "char", "move", "press", "release",
                         "double", "wheel", "size", "paint", "focus", "close", "notify",
                         "music", "quit"};
  std::string s = std::to_string(t.tick) + " " + kinds[static_cast<int>(m.kind)] + " " +
                  std::to_string(m.code);
  // This range test relies on the four mouse kinds from move to double click being neighbours in
  // the enum. The wheel lies outside it and takes the other branch.
  if (m.kind >= MessageKind::MouseMove && m.kind <= MessageKind::MouseDoubleClick) {
    s += " @" + std::to_string(m.x) + "," + std::to_string(m.y) + " held ";
    if (m.flags & kFlagLeftHeld) s += "L";
    if (m.flags & kFlagRightHeld) s += "R";
    // A dash stands for no button held, so "held -" differs visibly from a missing field.
    if (!(m.flags & (kFlagLeftHeld | kFlagRightHeld))) s += "-";
  } else if (m.flags || m.scan_code) {
    // Printed when at least one of the two is nonzero. An expected "0 down 65" therefore also
    // asserts that flags and scan code are both 0.
    s += " flags " + std::to_string(m.flags) + " scan " + std::to_string(m.scan_code);
  }
  return s;
}

std::vector<std::string> parse(std::string_view script) {
  InputScriptResult r = parse_input_script(script);
  // A function that returns a value cannot use ASSERT, so a failed parse is recorded here and the
  // caller still compares whatever events came back.
  EXPECT_TRUE(r.ok()) << r.error_line << ": " << r.error;
  std::vector<std::string> out;
  for (const TimedMessage& t : r.events) out.push_back(describe(t));
  return out;
}

TEST(InputScript, GoodLines) {
  struct Case { const char* script; std::vector<std::string> events; };
  // Events are listed in the order they are handed out. One script line may give several: "text"
  // gives one per character, and "pause" gives a key down and a key up at the same tick. In the
  // mouse row the buttons held are tracked across lines: after the left release R remains, and the
  // double click brings L back, giving LR. The last row uses the largest signed 64-bit number as
  // its tick.
  const Case cases[] = {
      {"", {}},
      {"# only a comment\n\n   \t\n", {}},
      {"0 key_down 65\n3 key_up 65", {"0 down 65", "3 up 65"}},
      {"  5\tkey_down\t38   ext  # the cursor block's Up\r\n", {"5 down 38 flags 1 scan 0"}},
      // The runtime's own codes of the right-hand keys arrive as the window system sends them.
      {"1 key_down 161\n1 key_down 163\n1 key_down 165\n1 key_up 173",
       {"1 down 16 flags 0 scan 54", "1 down 17 flags 1 scan 0", "1 down 18 flags 1 scan 0",
        "1 up 13 flags 1 scan 0"}},
      // The rest of the line after one blank is typed, blanks and '#' included.
      {"2 text  a #", {"2 char 32", "2 char 97", "2 char 32", "2 char 35"}},
      {"2 text \xC5\xBE\xE2\x82\xAC?\r\n", {"2 char 158", "2 char 128", "2 char 63"}},  // žEUR?
      {"4 char 13\n4 char 0", {"4 char 13", "4 char 0"}},
      // Button messages carry the last position and the buttons held after them.
      {"1 mouse_move 10 -20\n2 mouse_down left\n2 mouse_down right\n3 mouse_up left\n"
       "4 double_click left\n5 mouse_up left # done\n6 mouse_up right\n6 mouse_move 32767 -32768",
       {"1 move 0 @10,-20 held -", "2 press 1 @10,-20 held L", "2 press 2 @10,-20 held LR",
        "3 release 1 @10,-20 held R", "4 double 1 @10,-20 held LR", "5 release 1 @10,-20 held R",
        "6 release 2 @10,-20 held -", "6 move 0 @32767,-32768 held -"}},
      {"7 pause\n7 close   # the user closes the window",
       {"7 down 19", "7 up 19", "7 close 0"}},
      {"\xEF\xBB\xBF" "0 close", {"0 close 0"}},  // a byte order mark is skipped
      {"9223372036854775807 close", {"9223372036854775807 close 0"}},
  };
  for (const Case& c : cases) {
    // The trace names the script in a failure raised inside parse() as well as in the comparison
    // here.
    SCOPED_TRACE(c.script);
    EXPECT_EQ(parse(c.script), c.events);
  }
}

TEST(InputScript, BadLinesNameTheLineAndTheFault) {
  struct Case { const char* script; int32_t line; const char* message; };
  const Case cases[] = {
      {"key_down 65", 1, "expected a tick (a whole number 0 or more), found 'key_down'"},
      {"-1 close", 1, "expected a tick (a whole number 0 or more), found '-1'"},
      {"9223372036854775808 close", 1, "expected a tick (a whole number 0 or more), found '9223372036854775808'"},
      {"1.5 close", 1, "expected a tick (a whole number 0 or more), found '1.5'"},
      {"# c\n5 close\n\n4 close", 4, "tick 4 comes before tick 5 of an earlier line"},
      {"3", 1, "an event must follow the tick"},
      {"3 # close", 1, "an event must follow the tick"},
      {"3 keydown 65", 1, "unknown event 'keydown'"},
      {"3 key_down", 1, "a key code 1..255 must follow the event"},
      {"3 key_down 0", 1, "bad key code '0' (1..255)"},
      {"3 key_up 256", 1, "bad key code '256' (1..255)"},
      {"3 key_down 0x41", 1, "bad key code '0x41' (1..255)"},
      {"3 key_down 65 extended", 1, "expected 'ext' or nothing, found 'extended'"},
      {"3 key_down 65 ext ext", 1, "unexpected 'ext' after the event"},
      {"3 text", 1, "text needs at least one character"},
      {"3 text ", 1, "text needs at least one character"},
      {"3 text ab\xC5", 1, "malformed UTF-8 at byte 3 of the text"},
      {"3 text \xC0\x80", 1, "malformed UTF-8 at byte 1 of the text"},      // overlong
      {"3 text \xED\xA0\x80", 1, "malformed UTF-8 at byte 1 of the text"},  // a surrogate
      {"3 text \xF4\x90\x80\x80", 1, "malformed UTF-8 at byte 1 of the text"},
      {"3 text \xE4\xB8\xAD", 1, "'\xE4\xB8\xAD' has no code page 1250 character"},
      {"3 char 256", 1, "bad character code '256' (0..255)"},
      {"3 char", 1, "a character code 0..255 must follow the event"},
      {"3 mouse_move 10", 1, "mouse_move needs X and Y (client pixels)"},
      {"3 mouse_move 10 40000", 1, "bad mouse position '40000' (-32768..32767)"},
      {"3 mouse_move 1 2 3", 1, "unexpected '3' after the event"},
      {"3 mouse_down middle", 1, "expected left or right, found 'middle'"},
      {"3 double_click", 1, "expected left or right"},
      {"3 pause now", 1, "unexpected 'now' after the event"},
      {"1 close\r\n2 close\r\n2 shut", 3, "unknown event 'shut'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    InputScriptResult r = parse_input_script(c.script);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error_line, c.line);
    EXPECT_EQ(r.error, c.message);
    // One bad line discards the whole script, including events of good lines before it, such as
    // the "5 close" that precedes the tick out of order.
    EXPECT_TRUE(r.events.empty());
  }
  // A long word is cut short in the message.
  InputScriptResult r = parse_input_script("1 " + std::string(100, 'x'));
  // Of the 100 characters the first 40 are quoted, followed by three dots, which keeps the message
  // short however long the word is.
  EXPECT_EQ(r.error, "unknown event '" + std::string(40, 'x') + "...'");
}

TEST(InputScript, TakeDueHandsOutEventsAsTheirTicksCome) {
  InputScriptResult r = parse_input_script("0 key_down 65\n0 key_up 65\n2 text ab\n5 close\n");
  ASSERT_TRUE(r.ok());
  // The events are moved into the player, so r.events must not be read after this.
  InputScript script(std::move(r.events));
  std::deque<Message> queue;
  // The return value is the number of messages added by this call. Asking again for the same tick
  // gives 0, because an event is handed out once.
  EXPECT_EQ(script.take_due(0, queue), 2);
  EXPECT_EQ(script.take_due(0, queue), 0);
  EXPECT_EQ(script.take_due(1, queue), 0);
  EXPECT_EQ(script.take_due(4, queue), 2);  // a late call takes everything that came due
  // The calls append to the queue and leave what is already there: 2 + 0 + 0 + 2 messages.
  ASSERT_EQ(queue.size(), 4u);
  EXPECT_EQ(queue[0].kind, MessageKind::KeyDown);
  EXPECT_EQ(queue[1].kind, MessageKind::KeyUp);
  EXPECT_EQ(queue[2].code, 'a');
  EXPECT_EQ(queue[3].code, 'b');
  // The close of tick 5 is still waiting, so the script is not done although the queue holds all
  // that was due by tick 4.
  EXPECT_FALSE(script.done());
  EXPECT_EQ(script.take_due(100, queue), 1);
  EXPECT_EQ(queue.back().kind, MessageKind::Close);
  EXPECT_TRUE(script.done());
}

// ---- Widget actions ---------------------------------------------------------------------------

std::string describe_action(const TimedMessage& t) {
  const WidgetAction& a = t.action;
  // Indexed by the action kind's numeric value, so the order must follow the enum, with the empty
  // kind first.
  const char* kinds[] = {"-", "click", "type", "select", "check"};
  // The brackets around the text make leading and trailing blanks visible in a comparison.
  return std::to_string(t.tick) + " " + kinds[static_cast<int>(a.kind)] + " " + std::to_string(a.item) + " " +
         std::to_string(a.value) + " [" + a.text + "]";
}

TEST(InputScript, WidgetActionsNameTheItemAndCarryTheirValue) {
  struct Case { const char* script; const char* action; };
  // Fields that an action does not use stay at 0 or empty. Text is converted to code page 1250, so
  // the two UTF-8 bytes C3 A1 arrive as the single byte E1. Unlike the "text" event, "type"
  // accepts an empty text, with or without the blank after the item number.
  const Case cases[] = {
      {"3 click 7", "3 click 7 0 []"},
      {"3 click 7   # the OK button", "3 click 7 0 []"},
      {"3 select 4 0", "3 select 4 0 []"},
      {"3 select 4 2147483647", "3 select 4 2147483647 []"},
      {"3 check 5 1", "3 check 5 1 []"},
      {"3 check 5 0", "3 check 5 0 []"},
      // The text is everything after the one blank behind the item: blanks and '#' included.
      {"3 type 2 Honza  # Nov\xC3\xA1k ", "3 type 2 0 [Honza  # Nov\xE1k ]"},
      {"3 type 2  x", "3 type 2 0 [ x]"},
      {"3 type 2", "3 type 2 0 []"},
      {"3 type 2 ", "3 type 2 0 []"},
  };
  for (const Case& c : cases) {
    InputScriptResult r = parse_input_script(c.script);
    ASSERT_TRUE(r.ok()) << c.script << ": " << r.error;
    // Must stop the test on a mismatch, since the next line reads element 0.
    ASSERT_EQ(r.events.size(), 1u) << c.script;
    EXPECT_EQ(describe_action(r.events[0]), c.action) << c.script;
  }
}

TEST(InputScript, BadWidgetActions) {
  struct Case { const char* script; const char* message; };
  // Item numbers start at 1 while row numbers start at 0, so "click 0" is refused but "select 4 0"
  // is good. 2147483648 is one above the largest 32-bit signed value. An unencodable character is
  // reported for "type" with the same message as for "text".
  const Case cases[] = {
      {"1 click", "an item number 1..2147483647 must follow the event"},
      {"1 click 0", "bad item number '0' (1..2147483647)"},
      {"1 click -3", "bad item number '-3' (1..2147483647)"},
      {"1 click 2147483648", "bad item number '2147483648' (1..2147483647)"},
      {"1 click 3 4", "unexpected '4' after the event"},
      {"1 type", "an item number 1..2147483647 must follow the event"},
      {"1 type x abc", "bad item number 'x' (1..2147483647)"},
      {"1 type 2 \xE4\xB8\xAD", "'\xE4\xB8\xAD' has no code page 1250 character"},
      {"1 select 4", "select needs a row number (0 is the first row)"},
      {"1 select 4 -1", "bad row '-1' (0..2147483647)"},
      {"1 select 4 1 2", "unexpected '2' after the event"},
      {"1 check 5", "check needs 0 or 1"},
      {"1 check 5 2", "check needs 0 or 1, found '2'"},
  };
  for (const Case& c : cases) {
    InputScriptResult r = parse_input_script(c.script);
    EXPECT_EQ(r.error_line, 1) << c.script;
    EXPECT_EQ(r.error, c.message) << c.script;
    EXPECT_TRUE(r.events.empty());
  }
}

// The messages before an action are handed out first; the action waits for them.
TEST(InputScript, AnActionStopsTheMessagesBehindIt) {
  // Messages and actions alternate here, three of the four events at the same tick, so it is their
  // order in the script and not the tick that decides which call succeeds.
  InputScriptResult r = parse_input_script("1 key_down 65\n1 click 3\n1 key_up 65\n2 click 4\n");
  ASSERT_TRUE(r.ok());
  InputScript script(std::move(r.events));
  std::deque<Message> queue;
  WidgetAction a;
  // Fails on two counts: nothing is due at tick 0, and a message stands at the front.
  EXPECT_FALSE(script.take_action(0, a));
  EXPECT_EQ(script.take_due(1, queue), 1);
  EXPECT_EQ(script.take_due(1, queue), 0);  // the click is next
  // Taking the click releases the key_up behind it, which take_due(1) refused a moment ago.
  ASSERT_TRUE(script.take_action(1, a));
  EXPECT_EQ(a.item, 3);
  EXPECT_FALSE(script.take_action(1, a));   // a message is next
  EXPECT_EQ(script.take_due(1, queue), 1);
  // The click on item 4 is now at the front, but it belongs to tick 2.
  EXPECT_FALSE(script.take_action(1, a));   // not due yet
  ASSERT_TRUE(script.take_action(2, a));
  EXPECT_EQ(a.item, 4);
  EXPECT_TRUE(script.done());
}

TEST(InputScript, LoadReportsFileAndLine) {
  std::string path = testing::TempDir() + "input_script_test.txt";
  {
    // Binary mode keeps the line ends as written. The inner block closes the stream, so the text
    // is on disk before the loader opens the file.
    std::ofstream out(path, std::ios::binary);
    out << "0 key_down 65\n# fine so far\n1 mouse_down up\n";
  }
  InputScript script;
  std::string error;
  EXPECT_FALSE(load_input_script(path, script, error));
  EXPECT_EQ(error, path + ":3: expected left or right, found 'up'");
  {
    // Opening for output empties the file first, so nothing of the faulty script remains.
    std::ofstream out(path, std::ios::binary);
    out << "0 key_down 65\n";
  }
  ASSERT_TRUE(load_input_script(path, script, error)) << error;
  std::deque<Message> queue;
  EXPECT_EQ(script.take_due(0, queue), 1);
  // With the file gone the next load fails at opening, and that error has no line number to give.
  std::remove(path.c_str());
  EXPECT_FALSE(load_input_script(path, script, error));
  EXPECT_EQ(error, path + ": cannot open the input script");
}

}  // namespace
}  // namespace mokel::platform
