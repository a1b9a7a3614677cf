// The memory manager: every dynamic allocation of the runtime goes through these calls.
//
// Small blocks (up to 4096 bytes) come from ten power-of-two size classes (8 .. 4096 bytes)
// carved out of 4 KiB pages inside 1 MiB-aligned regions, so a block's page, and with it its
// size class, is found from its address alone: pool blocks carry no header. Larger blocks come
// from a private heap, rounded up to 256 bytes so that small growths reallocate in place more
// often. Running out of memory shows "Nedostatek paměti" and ends the process with 253.
//
// Only the n bytes asked for belong to the caller. Sanitizer builds poison the rest of each
// block and every released block, so overruns and uses after release are reported there.
//
// One thread only: there are no locks, and callbacks that may run on another thread must not
// allocate.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mokel {

// Starts the manager; false when the region map or the first region cannot be had. A second
// start reports an internal error and returns true. Allocations made before the start (from
// static initialisers) are served all the same; the manager sets itself up on first use.
bool memory_start();
// Stops the manager. Called by exit_runtime, right before the process ends, which gives all
// memory back; blocks stay usable until then, so late releases from static destructors are
// harmless. Stopping a manager that is not started reports an internal error.
void memory_stop();
// True between memory_start and memory_stop.
bool memory_started();

// n bytes, never null (failure ends the program). n <= 0 gives a 1-byte block; a negative n
// or one of 0x7ffffff0 or more is reported as an internal error first (and the latter then
// ends the program as out of memory). Blocks of up to 8 bytes are 8-byte aligned, all others
// 16-byte aligned.
void* allocate(int64_t n);
// Frees a block from allocate or resize; p may be null. A pointer inside a region that is not
// a live block is ignored.
void release(void* p);
// Changes a block's size keeping its first min(old, new) bytes; may move it. A null p
// allocates (n > 0) or gives null; n <= 0 releases p and gives null. A pointer inside a
// region that is not a live block gives null and changes nothing.
void* resize(void* p, int64_t n);

// Numbers of the manager's internal error checks (module "Memory").
enum MemoryCheck : int {
  kMemoryStartTwice = 101,
  kMemoryStopNotStarted = 102,
  kMemoryBadSize = 201,
  kMemoryNoPage = 202,
  kMemoryDecommitFailed = 301,
  kMemoryRegionReleaseFailed = 302,
};

// ---- Introspection, for tests and diagnostics. None of these is needed to use the manager.

// True when p lies inside one of the manager's regions.
bool in_region(const void* p);
// Block size (8 .. 4096) of the committed pool page that holds p; 0 when p is not on one.
int pool_block_size(const void* p);
// The size the heap keeps for a heap block: the request rounded up to 256 bytes. Only for
// pointers from allocate or resize that are not in a region.
int64_t heap_block_size(const void* p);
// Blocks in use on p's page; 0 when the page has none or is not committed.
int page_used_count(const void* p);
// True when p's page is committed as a pool page.
bool page_committed(const void* p);
// True when p's page is its pool's reserve (committed, with no block in use).
bool page_is_reserve(const void* p);
// Committed block pages of p's region; -1 when p is not in a region.
int region_page_count(const void* p);
// True when p's region is the empty-region candidate.
bool region_is_candidate(const void* p);
// Number of regions reserved now.
int region_count();

// Simulated failures of the system services behind the manager, so that tests can reach the
// fallback and out-of-memory paths. All off by default.
struct MemoryFaults {
  bool fail_region_reserve = false;  // reserving address space for a new region fails
  bool fail_page_commit = false;     // committing a page fails
  bool fail_heap = false;            // heap allocation and reallocation fail
  bool fail_page_decommit = false;   // giving a page's memory back fails
  bool fail_region_release = false;  // giving a region's address space back fails
};
void set_memory_faults(const MemoryFaults& faults);

}  // namespace mokel
