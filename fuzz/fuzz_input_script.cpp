// Arbitrary bytes as a headless input script: the reader either names a line and a fault, or
// gives events in tick order that the input filter then records without harm, and whose widget
// actions and keys a widget model of every kind carries out.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string_view>

#include "input/input_filter.h"
#include "input/input_state.h"
#include "memory/memory.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/headless_widgets.h"
#include "platform/headless/input_script.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_input_script: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mokel::memory_start();
  mokel::platform::install(std::make_unique<mokel::platform::HeadlessPlatform>());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mokel;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  platform::InputScriptResult r = platform::parse_input_script(bytes);
  if (!r.ok()) {
    if (r.error.empty()) fail("a refusal without a message");
    if (!r.events.empty()) fail("events kept after a refusal");
    size_t lines = 1;
    for (char c : bytes) lines += c == '\n';
    if (r.error_line < 1 || static_cast<size_t>(r.error_line) > lines) fail("error line out of the script");
    return 0;
  }
  int64_t last = 0;
  for (const platform::TimedMessage& t : r.events) {
    if (t.tick < last) fail("ticks out of order");
    last = t.tick;
  }
  input_state().reset();
  bool paused = false, from_messages = false;
  platform::InputScript script(std::move(r.events));
  std::deque<platform::Message> queue;
  // Widgets 1 .. 18, one of each kind, shown, the lists with rows, a window holding the last.
  platform::HeadlessWidgets widgets;
  widgets.set_notify_queue(&queue);
  for (int32_t k = 0; k < platform::kWidgetKindCount; k++) {
    const int32_t parent = k == platform::kWidgetKindCount - 1 ? 1 : 0;
    widgets.create_widget({k + 1, static_cast<platform::WidgetKind>(k), parent, {0, 0, 50, 20}});
    widgets.show_widget(k + 1, true);
    widgets.widget_list_add(k + 1, "row");
    widgets.widget_list_add(k + 1, "");
  }
  // Once the tick has passed the last event's, every round hands out at least one, so the loop ends.
  for (int64_t tick = 0; !script.done(); tick = tick < INT64_MAX / 2 ? tick * 2 + 1 : INT64_MAX) {
    widgets.feed_script(script, tick, queue);
    while (!queue.empty()) {
      widgets.user_input(queue.front());
      input_filter(queue.front(), paused, from_messages);
      queue.pop_front();
    }
    while (key_waiting()) take_key();
    uint8_t c = 0;
    while (take_char(c)) {}
  }
  // The dialog answers kept meanwhile go out in order, buttons within 1 .. 3.
  platform::DialogAnswer answer;
  while (script.take_answer(INT64_MAX, true, queue, answer))
    if (answer.kind == platform::DialogAnswer::Kind::Button && (answer.button < 1 || answer.button > 3))
      fail("a button number out of range");
  int32_t down = 0;
  for (uint8_t k : input_state().key_down) down += k;
  if (down != input_state().keys_down) fail("the keys-down count disagrees with the table");
  return 0;
}
