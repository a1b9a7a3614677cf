#include "core/subsystems.h"

#include "base/runtime_error.h"
#include "base/shell.h"
#include "core/message_loop.h"
#include "core/timing_rows.h"
#include "exec/compiler.h"
#include "exec/exec.h"
#include "files/file_access.h"
#include "files/file_rows.h"
#include "files/media_file_rows.h"
#include "functions/date_time.h"
#include "functions/drawing_rows.h"
#include "functions/function_rows.h"
#include "input/input_state.h"
#include "functions/graphics_rows.h"
#include "functions/input_rows.h"
#include "input/joystick.h"
#include "items/item_rows.h"
#include "items/window_items.h"
#include "input/input_state.h"
#include "loader/loader.h"
#include "music/cd_player.h"
#include "music/music_player.h"
#include "music/music_rows.h"
#include "scene/animation.h"
#include "scene/scene.h"
#include "sound/mixer.h"
#include "sound/sound_rows.h"
#include "system/system_rows.h"
#include "ui/console.h"
#include "ui/ui_rows.h"

namespace mokel {
namespace {

// The item tables, the value buffers and the text store.
void reset_program() { reset_loaded_state(); }

// The threaded code, its registers, the compile tables back to the engine's own rows, and
// the hooks the start-up installed.
void reset_engine() {
  exec_array.clear();
  reset_exec_registers();
  main_start = 0;
  reset_compile_rows();
  compile_state() = CompileState{};
  run_state() = RunState{};
  set_exec_hooks(default_exec_hooks());
  set_assign_hooks(default_assign_hooks());
}

void reset_functions() { date_time_state().reset(); }
void reset_ui() { console_state().reset(); }
void reset_timing() { timing().reset(); }
void reset_input() {
  input_state().reset();
  joysticks().reset();
}

// Every tick lets the joysticks be read again and counts down the wait of a failed one.
void start_input() { timing().duties.joystick_countdowns = joystick_countdowns; }

// The scene's passes become the tick's animation and frame duties, and a frame composed
// anywhere (a drawing command's, a wait's) starts the tick's frame countdown again.
void start_scene() {
  TickDuties& d = timing().duties;
  d.animate = animate;
  d.compose_and_present = compose_and_present;
  d.relayout_display = relayout_display;
  d.repaint = repaint;
  d.update_mouse = [](bool) {  // the mouse in fields, over the scene where the display put it
    const DisplayMapping& m = scene().display;
    update_mouse_fields(SceneMapping{m.scale, m.off_x, m.off_y, m.dh});
  };
  set_scene_hooks(SceneHooks{[] { timing().frame_countdown = 4; }});
  start_scene_run();
}

// The files close after 10 idle ticks.
void start_files() { timing().duties.file_tick = file_tick; }

// The mixer is pumped by every tick, silent while the program is paused.
void start_sound() { timing().duties.mixer_pump = [] { mixer_pump(timing().paused); }; }

// The music player and the CD player are refreshed by every tick, after the mixer; the
// sequencer's end notification reaches the music player through the window procedure.
void start_music() {
  timing().duties.music_tick = music_tick;
  timing().duties.music_end = music_end_message;
}
void start_cd() { timing().duties.cd_tick = cd_tick; }

// Item 0 is the main window; the window procedure hands the items their notifications and
// their keys before the input filter sees them.
void start_window_items_run() {
  start_window_items();
  timing().duties.item_keys = item_key_down;
  timing().duties.item_message = item_message;
}

void reset_shell() {
  shell().reset();
  internal_error_log().reset();
}

// Rows add their compile rows, start and end in this order: shutdown closes files, stops the
// wave output and the music, then frees the console.
constexpr Subsystem kSubsystems[] = {
    // name       add_rows           start    after_run         reset
    {"program",   nullptr,           nullptr, nullptr,          reset_program},
    {"engine",    nullptr,           nullptr, nullptr,          reset_engine},
    {"functions", add_function_rows, nullptr, nullptr,          reset_functions},
    {"graphics",  add_graphics_rows, nullptr, nullptr,          nullptr},
    {"files",     add_file_rows,     start_files, end_files,    reset_files},
    {"system",    add_system_rows,   nullptr, nullptr,          nullptr},
    {"media_files", add_media_file_rows, nullptr, nullptr,      nullptr},
    {"sound",     add_sound_rows,    start_sound, mixer_stop_all, reset_mixer},
    {"music",     add_music_rows,    start_music, music_close,  reset_music},
    {"cd",        add_cd_rows,       start_cd,    cd_close,     reset_cd},
    {"ui",        add_ui_rows,       nullptr, console_shutdown, reset_ui},
    {"scene",     nullptr,           start_scene, nullptr,      reset_scene},
    {"drawing",   add_drawing_rows,  nullptr, nullptr,          reset_drawing},
    {"input",     add_input_rows,    start_input, nullptr,      reset_input},
    {"window_items", add_item_rows,  start_window_items_run, end_window_items, reset_window_items},
    {"timing",    add_timing_rows,   nullptr, nullptr,          reset_timing},
    {"shell",     nullptr,           nullptr, nullptr,          reset_shell},
};

using Step = void (*)();

void each(Step Subsystem::*step) {
  for (const Subsystem& s : kSubsystems)
    if (s.*step != nullptr) (s.*step)();
}

}  // namespace

std::span<const Subsystem> subsystems() { return kSubsystems; }

void add_subsystem_rows() { each(&Subsystem::add_rows); }
void start_subsystems() { each(&Subsystem::start); }
void end_subsystems() { each(&Subsystem::after_run); }
void reset_subsystems() { each(&Subsystem::reset); }

}  // namespace mokel
