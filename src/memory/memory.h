// The memory manager: every dynamic allocation of the runtime goes through these calls.
//
// Small blocks (up to 4096 bytes) come from power-of-two size classes carved out of 4 KiB
// pages inside 1 MiB-aligned regions, so a block's size class is found from its address alone;
// larger blocks come from a private heap, rounded up to 256 bytes. Running out of memory shows
// "Nedostatek paměti" and ends the process with 253. One thread only: there are no locks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mokel {

// Starts the manager; false when the heap, the region map or the first region cannot be had.
bool memory_start();
// Stops the manager (destroys the heap). Called by exit_runtime.
void memory_stop();
// True between memory_start and memory_stop.
bool memory_started();

// n bytes, never null (failure ends the program).
void* allocate(int64_t n);
// Frees a block from allocate or resize; p may be null.
void release(void* p);
// Changes a block's size keeping its first min(old, new) bytes; may move it.
void* resize(void* p, int64_t n);

}  // namespace mokel
