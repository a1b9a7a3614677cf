// The subsystem steps of start-up and shutdown, in the order the runtime calls them.
// Each subsystem's step lives with its subsystem; this module only sequences them.
#pragma once

#include <cstdint>

namespace mokel {

// Empty media values, global buffers, the standard palette and colour tables.
void startup_tables();
// Loads the image into the item tables and value buffers.
void startup_load(const uint8_t* base, int32_t size);
// Compiles every function body and the main call.
void startup_compile();
// Creates the main window; false when it cannot be created.
bool startup_main_window();
// Scene buffers, sound output, joystick, first sprite: what the run needs before the timer starts.
void startup_before_run();
// Runs the main function to its end, a quit request or the window's closing.
void startup_run_main();
// Closes files, stops sound and music, frees the console.
void startup_after_run();

}  // namespace mokel
