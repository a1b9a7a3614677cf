// The steps of start-up and shutdown that have an order of their own, in the order the
// runtime calls them. What each subsystem contributes comes from the subsystem table
// (core/subsystems.h); this module only sequences it.
#pragma once

#include <cstdint>

namespace mokel {

// Loads the image into the item tables and value buffers.
void startup_load(const uint8_t* base, int32_t size);
// Every subsystem's compile rows, then every function body and the main call.
void startup_compile();
// Creates the main window; false when it cannot be created.
bool startup_main_window();
// Runs the main function to its end, a quit request or the window's closing.
void startup_run_main();
// Every subsystem's step after the run (files, sound, music, the console), in table order.
void startup_after_run();

}  // namespace mokel
