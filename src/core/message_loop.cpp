#include "core/message_loop.h"

#include <cmath>

#include "exec/exec.h"
#include "input/input_filter.h"
#include "input/input_state.h"

namespace mokel {
namespace {

void set_quit() { exec_flags |= kExecQuit; }

bool must_end() { return exec_flags != 0; }

void present_frame() {
  TimingState& t = timing();
  if (t.duties.compose_and_present) t.duties.compose_and_present();
  t.frame_countdown = 4;
}

// The window procedure's part that exists without the window subsystem: a new size lays the
// scene out again, a paint request repaints it, and closing the main window ends the program.
void default_dispatch(const platform::Message& m) {
  const TickDuties& d = timing().duties;
  const bool for_items = m.kind == platform::MessageKind::ControlNotify ||
                         (m.kind == platform::MessageKind::Close && m.window != 0);
  if (for_items && d.item_message) return d.item_message(m);
  if (m.window != 0) return;
  switch (m.kind) {
    case platform::MessageKind::Size:
      if (d.relayout_display) d.relayout_display();
      break;
    case platform::MessageKind::Paint:
      if (d.repaint) d.repaint();
      break;
    case platform::MessageKind::MusicEnd:
      if (d.music_end) d.music_end(m.code);
      break;
    case platform::MessageKind::Close:
      platform::display().destroy_main_window();
      platform::display().post_message({platform::MessageKind::Quit, 0});
      break;
    default:
      break;
  }
}

// Keyboard, mouse and focus messages are recorded for the program's input queries.
bool filter_input(const platform::Message& m) {
  TimingState& t = timing();
  if (t.duties.input_filter) return t.duties.input_filter(m);
  return input_filter(m, t.paused, t.mouse_from_messages);
}

// Until the scene's display supplies its mapping, the scene fills the client area at scale 1.
void default_update_mouse() {
  int32_t w = 0, h = 0;
  platform::display().client_size(w, h);
  SceneMapping mapping;
  mapping.dh = h;
  update_mouse_fields(mapping);
}

// Takes messages until the queue is empty (or, blocking, until the first timer message has
// been handled and the rest drained). Returns false when the quit message ended the loop.
bool run_messages(bool blocking) {
  TimingState& t = timing();
  platform::Display& os = platform::display();
  platform::Message m;
  while (true) {
    if (blocking) {
      os.wait_message(m);
    } else if (!os.peek_message(m)) {
      break;
    }
    if (m.kind == platform::MessageKind::Timer) {
      if (!blocking) tick();
      loop_counter = kLoopCheckInterval;
      blocking = false;
      // The input filter and the window procedure of this module do nothing with a timer
      // message; it comes at every tick, so it stops here unless others were installed.
      if (!t.duties.input_filter && !t.duties.dispatch) continue;
    } else if (m.kind == platform::MessageKind::Quit) {
      set_quit();
      return false;
    }
    // While paused, the next key press only ends the pause (the input filter's rule).
    if (m.kind == platform::MessageKind::KeyDown && !t.paused && t.duties.item_keys && t.duties.item_keys(m)) continue;
    if (filter_input(m)) continue;
    if (t.duties.dispatch) t.duties.dispatch(m);
    else default_dispatch(m);
  }
  return true;
}

void handle_messages(bool blocking) {
  TimingState& t = timing();
  if (t.duties.apply_lock_changes) t.duties.apply_lock_changes();
  else apply_lock_changes();
  if (blocking) {
    tick();
    present_frame();
  }
  if (!run_messages(blocking)) return;
  if (t.duties.update_mouse) t.duties.update_mouse(t.mouse_from_messages);
  else default_update_mouse();
}

}  // namespace

TimingState& timing() {
  static TimingState s;
  return s;
}

void tick() {
  TimingState& t = timing();
  const TickDuties& d = t.duties;
  t.ticks++;
  t.mouse_from_messages = false;
  if (d.joystick_countdowns) d.joystick_countdowns();
  if (d.mixer_pump) d.mixer_pump();
  if (d.music_tick) d.music_tick();
  if (d.cd_tick) d.cd_tick();
  if (d.file_tick) d.file_tick();
  if (t.paused) return;
  if (d.animate) d.animate();
  if (t.frame_countdown-- <= 1) present_frame();
}

void wait_tick() { handle_messages(true); }

void pump_messages() { handle_messages(false); }

bool timer_pending() { return platform::display().timer_message_queued(); }

void wait_ticks(int32_t n) {
  while (true) {
    if (n < 1 && !timing().paused) return;
    if (must_end()) return;
    wait_tick();
    n--;
  }
}

void wait_one_tick() { wait_ticks(1); }

void install_exec_hooks() {
  ExecHooks hooks;
  hooks.timer_message_queued = timer_pending;
  hooks.pump_messages = pump_messages;
  hooks.paused = [] { return timing().paused; };
  hooks.wait_message = wait_one_tick;
  set_exec_hooks(hooks);
}

void wait_seconds(double seconds) {
  double ticks = std::nearbyint(seconds * 18.20648);
  if (ticks > 0) {
    wait_ticks(ticks > 2147483647.0 ? 2147483647 : static_cast<int32_t>(ticks));
    return;
  }
  pump_messages();
  present_frame();
}

}  // namespace mokel
