// Ticks and the message loop: how time passes while a program runs.
//
// The runtime has one thread. Time passes only when the interpreter lets the platform deliver
// messages: in the waits, and every 50 loop iterations when a timer message is waiting. Each
// timer message runs one tick: the per-tick duties of the subsystems in a fixed order, then
// the sprite steps and, now and then, a frame.
#pragma once

#include <cstdint>

#include "platform/display.h"

namespace mokel {

// The per-tick duties, in the order a tick runs them; a subsystem that is not there leaves
// its slot empty.
struct TickDuties {
  void (*joystick_countdowns)() = nullptr;
  void (*mixer_pump)() = nullptr;
  void (*music_tick)() = nullptr;
  void (*cd_tick)() = nullptr;
  void (*music_end)(int32_t device) = nullptr;  // the sequencer's end notification (MusicEnd)
  void (*file_tick)() = nullptr;
  void (*animate)() = nullptr;           // sprite motion and rest animation
  void (*compose_and_present)() = nullptr;
  void (*relayout_display)() = nullptr;  // the main window's client area changed size
  void (*repaint)() = nullptr;           // the main window must be painted again
  bool (*input_filter)(const platform::Message&) = nullptr;   // true: consumed
  void (*dispatch)(const platform::Message&) = nullptr;        // the window procedure
  void (*apply_lock_changes)() = nullptr;
  void (*update_mouse)(bool from_messages) = nullptr;
  // The window items: key-downs go to their keyboard rules first (true: handled, nobody else
  // sees the key); control notifications and the close box of an owned window go to them.
  bool (*item_keys)(const platform::Message&) = nullptr;
  void (*item_message)(const platform::Message&) = nullptr;
};

struct TimingState {
  TickDuties duties;
  int32_t frame_countdown = 4;
  bool paused = false;
  bool mouse_from_messages = false;
  int64_t ticks = 0;       // ticks run so far
  void reset() { *this = TimingState{}; }
};

TimingState& timing();

// One timer tick.
void tick();
// Runs a tick and a frame now, then blocks until the next timer message and drains the queue.
void wait_tick();
// Handles every queued message without blocking.
void pump_messages();
// Waits n ticks, and longer while paused; returns at once when the program must end.
void wait_ticks(int32_t n);
// Whether a timer message is queued.
bool timer_pending();
// The wait command: without seconds one tick; with s seconds s x 18.20648 ticks rounded.
void wait_seconds(double seconds);
void wait_one_tick();
// Hands the interpreter its ways to let time pass (the check inside loops, the pause).
void install_exec_hooks();

}  // namespace mokel
