// The memory manager.
//
// Layout of a region (1 MiB, aligned to 1 MiB, reserved without access):
//   page 0        256 descriptors of 16 bytes; descriptor 0 describes the region, descriptor
//                 k (1 .. 255) describes page k. Committed as soon as the region is reserved.
//   pages 1..255  block pages, committed one at a time when a pool needs a page and
//                 decommitted (their memory given back) when it no longer does. A page
//                 that no pool has used yet stays without access.
// The descriptor of the page holding address x is at (x rounded down to 1 MiB) +
// ((x / 4096) mod 256) * 16, so a block needs no header.
//
// Links are 32-bit handles so that a free 8-byte block can hold both of its list links and
// a descriptor keeps four 32-bit fields. A handle names a region by a small id (1 .. 32767,
// looked up in region_base) and a place inside it: block handles count 8-byte units
// (id << 17 | offset / 8), descriptor handles count descriptors (id << 8 | page). Handle 0
// is "none"; region_base[0] is 0, so decoding 0 yields a null pointer without a branch.
// The ids bound the pools to 32767 regions (32 GiB); past that, pools fall back to the heap.
//
// Hysteresis: each pool keeps at most one committed page with no block in use (its reserve),
// and the manager keeps at most one region with no committed block page (the empty-region
// candidate), so a program that allocates and frees one block repeatedly never commits and
// decommits at the boundary.
//
// The private heap is the C library's malloc with a 16-byte header that records the rounded
// size, which resizing needs when a large block shrinks into a pool.
#include "memory/memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "base/runtime_error.h"
#include "memory/region_set.h"

#if defined(__SANITIZE_ADDRESS__)
#define MOKEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MOKEL_ASAN 1
#endif
#endif

#ifdef MOKEL_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
// Link fields live in released (poisoned) blocks; only the manager itself may touch them.
#define MOKEL_UNCHECKED __attribute__((no_sanitize_address))
#else
#define MOKEL_UNCHECKED
#endif

namespace mokel {
namespace {

constexpr const char* kModule = "Memory";

constexpr uintptr_t kPageSize = 4096;
constexpr int kPageShift = 12;
constexpr int kRegionShift = 20;
constexpr uintptr_t kRegionSize = uintptr_t{1} << kRegionShift;
constexpr uintptr_t kRegionMask = kRegionSize - 1;
constexpr uint32_t kPagesPerRegion = 256;
constexpr int kPoolCount = 10;
constexpr int64_t kLargestPoolBlock = 4096;
// A heap block resized to this or less moves into a pool.
constexpr int64_t kHeapShrinkLimit = 2048;
constexpr int64_t kSizeLimit = 0x7ffffff0;
constexpr uint64_t kHeapGranule = 256;

constexpr int kBlockHandleShift = 17;  // 1 MiB / 8-byte units
constexpr int kDescHandleShift = 8;    // 256 descriptors per region
constexpr uint32_t kMaxRegions = uint32_t{1} << 15;
// Pool field values of a page that serves no pool.
constexpr uint32_t kNeverUsed = 0xFFFFFFFF;    // still without access, as reserved
constexpr uint32_t kDecommitted = 0xFFFFFFFE;  // accessible, but its memory given back

// A page descriptor: four 32-bit fields.
struct PageDesc {
  uint32_t next;  // global free-descriptor list (only while the page is not committed)
  uint32_t prev;
  uint32_t pool;  // pool index; kNeverUsed or kDecommitted while the page is not committed
  int32_t used;   // blocks of the page in use
};
static_assert(sizeof(PageDesc) == 16);

// Descriptor 0 of a region has the same size and shape.
struct RegionDesc {
  uint32_t pages;  // committed block pages
  uint32_t id;     // the region's id in region_base
  uint32_t unused;
  int32_t used;  // always 0, so a pointer into the descriptor page is never a live block
};
static_assert(sizeof(RegionDesc) == sizeof(PageDesc));

// A free block: its first 8 bytes link it into its pool's free list.
struct FreeBlock {
  uint32_t next;
  uint32_t prev;
};

struct Pool {
  FreeBlock* head = nullptr;    // first free block
  PageDesc* reserve = nullptr;  // a page of this pool with no block in use, or none
  uint32_t size = 0;            // block size
};

struct State {
  // Constant-initialised, so an allocation from a static initialiser finds the pools ready.
  Pool pools[kPoolCount] = {{nullptr, nullptr, 8},    {nullptr, nullptr, 16},
                            {nullptr, nullptr, 32},   {nullptr, nullptr, 64},
                            {nullptr, nullptr, 128},  {nullptr, nullptr, 256},
                            {nullptr, nullptr, 512},  {nullptr, nullptr, 1024},
                            {nullptr, nullptr, 2048}, {nullptr, nullptr, 4096}};
  RegionSet region_map;
  uint32_t free_desc_head = 0;      // global list of free page descriptors (all regions)
  RegionDesc* candidate = nullptr;  // a region with no committed block page, or none
  uintptr_t last_region = 0;        // where the last region went; the next is tried below it
  int regions = 0;
  uint32_t next_id = 1;
  uint32_t free_id_count = 0;
  bool started = false;
  MemoryFaults faults;
};

constinit State g;
uintptr_t g_region_base[kMaxRegions];  // region id -> base address; entry 0 stays 0
uint16_t g_free_ids[kMaxRegions];      // ids of released regions, for reuse

// ---- Sanitizer support. Compiles to nothing in ordinary builds.

inline void poison([[maybe_unused]] const void* p, [[maybe_unused]] uint64_t n) {
#ifdef MOKEL_ASAN
  ASAN_POISON_MEMORY_REGION(p, n);
#endif
}

inline void unpoison([[maybe_unused]] const void* p, [[maybe_unused]] uint64_t n) {
#ifdef MOKEL_ASAN
  ASAN_UNPOISON_MEMORY_REGION(p, n);
#endif
}

// A live block's first byte is never poisoned; touching it reports a second release.
inline void check_live([[maybe_unused]] const void* p) {
#ifdef MOKEL_ASAN
  volatile const char probe = *static_cast<const volatile char*>(p);
  (void)probe;
#endif
}

inline void register_root([[maybe_unused]] const void* base) {
#ifdef MOKEL_ASAN
  // Pointers to heap blocks are often kept only inside pool blocks.
  __lsan_register_root_region(base, kRegionSize);
#endif
}

inline void unregister_root([[maybe_unused]] const void* base) {
#ifdef MOKEL_ASAN
  __lsan_unregister_root_region(base, kRegionSize);
#endif
}

// ---- Addresses, descriptors and handles.

inline uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

inline RegionDesc* region_of(const void* p) {
  return reinterpret_cast<RegionDesc*>(addr(p) & ~kRegionMask);
}

inline PageDesc* desc_of(const void* p) {
  uintptr_t x = addr(p);
  return reinterpret_cast<PageDesc*>(
      (x & ~kRegionMask) + ((x >> kPageShift) & (kPagesPerRegion - 1)) * sizeof(PageDesc));
}

inline uint32_t page_index(const PageDesc* d) {
  return static_cast<uint32_t>((addr(d) & (kPageSize - 1)) / sizeof(PageDesc));
}

inline char* page_of(const PageDesc* d) {
  return reinterpret_cast<char*>((addr(d) & ~kRegionMask) + page_index(d) * kPageSize);
}

inline FreeBlock* block_at(uint32_t h) {
  return reinterpret_cast<FreeBlock*>(g_region_base[h >> kBlockHandleShift] +
                                      (uintptr_t{h & ((1u << kBlockHandleShift) - 1)} << 3));
}

inline uint32_t block_handle(const void* p) {
  return (region_of(p)->id << kBlockHandleShift) |
         static_cast<uint32_t>((addr(p) & kRegionMask) >> 3);
}

inline uint32_t handle_or_none(const FreeBlock* b) { return b ? block_handle(b) : 0; }

inline PageDesc* desc_at(uint32_t h) {
  return reinterpret_cast<PageDesc*>(g_region_base[h >> kDescHandleShift] +
                                     (h & (kPagesPerRegion - 1)) * sizeof(PageDesc));
}

inline uint32_t desc_handle(const PageDesc* d) {
  return (region_of(d)->id << kDescHandleShift) | page_index(d);
}

MOKEL_UNCHECKED inline uint32_t next_of(const FreeBlock* b) { return b->next; }
MOKEL_UNCHECKED inline uint32_t prev_of(const FreeBlock* b) { return b->prev; }
MOKEL_UNCHECKED inline void set_next(FreeBlock* b, uint32_t h) { b->next = h; }
MOKEL_UNCHECKED inline void set_prev(FreeBlock* b, uint32_t h) { b->prev = h; }

// Size class index of a request of 1 .. 4096 bytes: the first pool whose blocks hold n.
inline int size_class(int64_t n) { return std::bit_width(static_cast<uint64_t>(n - 1) | 7) - 3; }

// ---- Region map.

inline bool is_region_address(const void* p) {
  return g.region_map.contains(addr(p) >> kRegionShift);
}

// ---- Private heap.

struct HeapHeader {
  uint64_t size;  // the rounded size asked for
  uint64_t pad;   // keeps the block 16-byte aligned
};
static_assert(sizeof(HeapHeader) == 16);

inline uint64_t round_to_granule(int64_t n) {
  return (static_cast<uint64_t>(n) + kHeapGranule - 1) & ~(kHeapGranule - 1);
}

inline HeapHeader* header_of(const void* p) {
  return reinterpret_cast<HeapHeader*>(addr(p) - sizeof(HeapHeader));
}

void* heap_alloc(uint64_t size) {
  if (g.faults.fail_heap) return nullptr;
  auto* h = static_cast<HeapHeader*>(std::malloc(sizeof(HeapHeader) + size));
  if (!h) return nullptr;
  h->size = size;
  return h + 1;
}

void* heap_realloc(void* p, uint64_t size) {
  if (g.faults.fail_heap) return nullptr;
  auto* h = static_cast<HeapHeader*>(std::realloc(header_of(p), sizeof(HeapHeader) + size));
  if (!h) return nullptr;
  h->size = size;
  return h + 1;
}

inline void heap_free(void* p) { std::free(header_of(p)); }

[[noreturn]] void out_of_memory() {
  // Code page 1250: ě = 0xEC, č = 0xE8, ů = 0xF9.
  show_error_box("Nedostatek pam\xECti",
                 "Lituji, program bude ukon\xE8"
                 "en z d\xF9vodu nedostatku pam\xECti!",
                 BoxIcon::Error);
  exit_runtime(253);
}

// A heap block of n bytes (n >= 1); the end of the program when there is no memory.
void* heap_allocate(int64_t n) {
  if (n >= kSizeLimit) out_of_memory();
  uint64_t size = round_to_granule(n);
  void* p = heap_alloc(size);
  if (!p) out_of_memory();
  poison(static_cast<char*>(p) + n, size - n);
  return p;
}

void* heap_reallocate(void* p, int64_t n) {
  if (n >= kSizeLimit) out_of_memory();
  uint64_t size = round_to_granule(n);
  void* q = heap_realloc(p, size);
  if (!q) out_of_memory();
  unpoison(q, size);
  poison(static_cast<char*>(q) + n, size - n);
  return q;
}

// ---- Address space.

// Commits a page for reading and writing. A page is opened once in its region's life, the
// first time a pool takes it; decommitting only gives its memory back. Closing and opening it
// each time would cost two more system calls and split and merge the mapping per page, which
// made pool pages dearer than malloc's memory.
bool commit(void* page, bool opened) {
  if (g.faults.fail_page_commit) return false;
  return opened || mprotect(page, kPageSize, PROT_READ | PROT_WRITE) == 0;
}

// Gives a page's memory back. MADV_FREE lets the kernel take the page when it needs memory
// and costs nothing if the page is used again first; kernels without it drop the page at
// once. The page stays poisoned for the sanitizer, so a stale pointer into it is reported.
bool decommit(void* page) {
  if (g.faults.fail_page_decommit) return false;
#ifdef MADV_FREE
  if (madvise(page, kPageSize, MADV_FREE) == 0) return true;
#endif
  return madvise(page, kPageSize, MADV_DONTNEED) == 0;
}

void* map_reserved(void* hint, uintptr_t size) {
  void* p = mmap(hint, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// Reserves 1 MiB aligned to 1 MiB. Regions are tried right below the last one first, where
// the kernel places new mappings anyway; otherwise 2 MiB are reserved and trimmed.
char* reserve_aligned() {
  if (g.last_region > kRegionSize) {
    void* p = map_reserved(reinterpret_cast<void*>(g.last_region - kRegionSize), kRegionSize);
    if (p && (addr(p) & kRegionMask) == 0) return static_cast<char*>(p);
    if (p) munmap(p, kRegionSize);
  }
  void* raw = map_reserved(nullptr, 2 * kRegionSize);
  if (!raw) return nullptr;
  uintptr_t start = addr(raw);
  uintptr_t base = (start + kRegionMask) & ~kRegionMask;
  if (base > start) munmap(raw, base - start);
  uintptr_t tail = start + 2 * kRegionSize - (base + kRegionSize);
  if (tail > 0) munmap(reinterpret_cast<void*>(base + kRegionSize), tail);
  return reinterpret_cast<char*>(base);
}

uint32_t take_region_id() {
  if (g.free_id_count > 0) return g_free_ids[--g.free_id_count];
  if (g.next_id < kMaxRegions) return g.next_id++;
  return 0;
}

void give_back_region_id(uint32_t id) { g_free_ids[g.free_id_count++] = static_cast<uint16_t>(id); }

// ---- Free descriptor list.

void push_free_desc(PageDesc* d) {
  uint32_t h = desc_handle(d);
  d->prev = 0;
  d->next = g.free_desc_head;
  if (g.free_desc_head) desc_at(g.free_desc_head)->prev = h;
  g.free_desc_head = h;
}

void unlink_free_desc(PageDesc* d) {
  if (d->prev) {
    desc_at(d->prev)->next = d->next;
  } else {
    g.free_desc_head = d->next;
  }
  if (d->next) desc_at(d->next)->prev = d->prev;
  d->next = d->prev = 0;
}

// ---- Regions.

// Reserves a region, commits its descriptor page and puts its 255 page descriptors in front
// of the free descriptor list, page 1 first. The new region is the empty-region candidate.
bool reserve_region() {
  if (g.faults.fail_region_reserve) return false;
  uint32_t id = take_region_id();
  if (id == 0) return false;
  char* base = reserve_aligned();
  bool ok = base && (addr(base) >> kRegionShift) != 0 && commit(base, false) &&
            g.region_map.insert(addr(base) >> kRegionShift);
  if (!ok) {
    if (base) munmap(base, kRegionSize);
    give_back_region_id(id);
    return false;
  }
  g_region_base[id] = addr(base);
  auto* region = reinterpret_cast<RegionDesc*>(base);
  *region = RegionDesc{0, id, 0, 0};
  auto* descs = reinterpret_cast<PageDesc*>(base);
  for (uint32_t k = kPagesPerRegion - 1; k >= 1; k--) {
    descs[k] = PageDesc{0, 0, kNeverUsed, 0};
    push_free_desc(&descs[k]);
  }
  g.candidate = region;
  g.last_region = addr(base);
  g.regions++;
  register_root(base);
  return true;
}

// Hands a region with no committed block page back to the system.
void release_region(RegionDesc* region) {
  auto* descs = reinterpret_cast<PageDesc*>(region);
  for (uint32_t k = 1; k < kPagesPerRegion; k++) unlink_free_desc(&descs[k]);
  uint32_t id = region->id;
  g.region_map.erase(addr(region) >> kRegionShift);
  unregister_root(region);
  unpoison(region, kRegionSize);
  if (g.faults.fail_region_release || munmap(region, kRegionSize) != 0) {
    internal_error(kModule, kMemoryRegionReleaseFailed);
  }
  g_region_base[id] = 0;
  give_back_region_id(id);
  g.regions--;
}

// ---- Pages.

// Commits a free page for the pool, cuts it into blocks linked in address order in front of
// the pool's free list, and makes it the pool's reserve. The pool's list is empty here, so
// it had no reserve.
bool get_page(Pool& pool) {
  if (!g.free_desc_head && !reserve_region()) return false;
  PageDesc* d = desc_at(g.free_desc_head);
  char* page = page_of(d);
  if (!commit(page, d->pool == kDecommitted)) return false;
  RegionDesc* region = region_of(d);
  region->pages++;
  if (g.candidate == region) g.candidate = nullptr;
  unlink_free_desc(d);

  uint32_t step = pool.size >> 3;  // handle units per block
  uint32_t count = kPageSize / pool.size;
  uint32_t first = block_handle(page);
  uint32_t last = first + (count - 1) * step;
  for (uint32_t i = 0; i < count; i++) {
    auto* b = reinterpret_cast<FreeBlock*>(page + i * pool.size);
    set_next(b, i + 1 < count ? first + (i + 1) * step : handle_or_none(pool.head));
    set_prev(b, i > 0 ? first + (i - 1) * step : 0);
  }
  if (pool.head) set_prev(pool.head, last);
  pool.head = reinterpret_cast<FreeBlock*>(page);
  poison(page, kPageSize);

  d->pool = static_cast<uint32_t>(&pool - g.pools);
  d->used = 0;
  pool.reserve = d;
  return true;
}

void unlink_block(Pool& pool, FreeBlock* b) {
  uint32_t prev = prev_of(b);
  uint32_t next = next_of(b);
  if (prev) {
    set_next(block_at(prev), next);
  } else {
    pool.head = block_at(next);
  }
  if (next) set_prev(block_at(next), prev);
}

// Decommits a page with no block in use. A region left with no committed block page becomes
// the candidate, and the previous candidate goes back to the system.
void release_page(Pool& pool, PageDesc* d) {
  char* page = page_of(d);
  for (uint32_t off = 0; off < kPageSize; off += pool.size) {
    unlink_block(pool, reinterpret_cast<FreeBlock*>(page + off));
  }
  if (!decommit(page)) internal_error(kModule, kMemoryDecommitFailed);
  d->pool = kDecommitted;
  push_free_desc(d);
  RegionDesc* region = region_of(d);
  if (--region->pages == 0) {
    if (g.candidate) release_region(g.candidate);
    g.candidate = region;
  }
}

// ---- Pool blocks.

inline void* pool_allocate(int cls, int64_t n) {
  Pool& pool = g.pools[cls];
  if (!pool.head && !get_page(pool)) return nullptr;
  FreeBlock* b = pool.head;
  FreeBlock* next = block_at(next_of(b));
  pool.head = next;
  if (next) set_prev(next, 0);
  PageDesc* d = desc_of(b);
  d->used++;
  if (pool.reserve == d) pool.reserve = nullptr;
  unpoison(b, static_cast<uint64_t>(n));
  return b;
}

// The descriptor of the live pool block p, or null when p is not one: its page has no block
// in use (or is not committed, or is the descriptor page), or p is not at a block boundary.
inline PageDesc* live_block_desc(const void* p) {
  PageDesc* d = desc_of(p);
  if (d->used <= 0) return nullptr;
  if (addr(p) & (g.pools[d->pool].size - 1)) return nullptr;
  return d;
}

inline void pool_release(void* p) {
  PageDesc* d = live_block_desc(p);
  if (!d) return;
  Pool& pool = g.pools[d->pool];
  check_live(p);
  poison(p, pool.size);
  auto* b = static_cast<FreeBlock*>(p);
  set_prev(b, 0);
  set_next(b, handle_or_none(pool.head));
  if (pool.head) set_prev(pool.head, block_handle(b));
  pool.head = b;
  if (--d->used == 0) {
    if (pool.reserve) release_page(pool, pool.reserve);
    pool.reserve = d;
  }
}

// Sizes that are not 1 .. 4096: reported when out of range, then served as the rules say.
void* allocate_unusual(int64_t n) {
  if (n < 0 || n >= kSizeLimit) internal_error(kModule, kMemoryBadSize);
  if (n <= 0) return allocate(1);
  return heap_allocate(n);
}

void* resize_pool_block(void* p, int64_t n) {
  PageDesc* d = live_block_desc(p);
  if (!d) return nullptr;
  int64_t a = g.pools[d->pool].size;
  // Staying in place while the block is at most four times too big keeps repeated appends
  // cheap until the size doubles.
  if ((n <= 8 && a <= 8) || (n <= a && n > a / 4)) {
    poison(p, a);
    unpoison(p, n);
    return p;
  }
  void* q = allocate(n);
  unpoison(p, a);
  std::memcpy(q, p, static_cast<size_t>(std::min(n, a)));
  release(p);
  return q;
}

// A heap block shrunk to at most 2048 bytes moves into a pool.
void* heap_block_to_pool(void* p, int64_t n) {
  int64_t s = static_cast<int64_t>(heap_block_size(p));
  void* q = allocate(n);
  unpoison(p, s);
  std::memcpy(q, p, static_cast<size_t>(std::min(n, s)));
  heap_free(p);
  return q;
}

}  // namespace

bool memory_start() {
  if (g.started) {
    internal_error(kModule, kMemoryStartTwice);
    return true;
  }
  if (!g.region_map.reserve_storage()) return false;
  if (g.regions == 0 && !reserve_region()) return false;
  g.started = true;
  return true;
}

void memory_stop() {
  if (!g.started) {
    internal_error(kModule, kMemoryStopNotStarted);
    return;
  }
  g.started = false;
}

bool memory_started() { return g.started; }

void* allocate(int64_t n) {
  if (n < 1 || n > kLargestPoolBlock) [[unlikely]] {
    return allocate_unusual(n);
  }
  if (void* p = pool_allocate(size_class(n), n)) [[likely]] {
    return p;
  }
  internal_error(kModule, kMemoryNoPage);
  return heap_allocate(n);
}

void release(void* p) {
  if (!p) return;
  if (is_region_address(p)) {
    pool_release(p);
  } else {
    heap_free(p);
  }
}

void* resize(void* p, int64_t n) {
  if (!p) return n > 0 ? allocate(n) : nullptr;
  if (n <= 0) {
    release(p);
    return nullptr;
  }
  if (is_region_address(p)) return resize_pool_block(p, n);
  if (n > kHeapShrinkLimit) return heap_reallocate(p, n);
  return heap_block_to_pool(p, n);
}

// ---- Introspection.

bool in_region(const void* p) { return p && is_region_address(p); }

static const PageDesc* committed_desc(const void* p) {
  if (!in_region(p)) return nullptr;
  const PageDesc* d = desc_of(p);
  return (page_index(d) == 0 || d->pool >= static_cast<uint32_t>(kPoolCount)) ? nullptr : d;
}

int pool_block_size(const void* p) {
  const PageDesc* d = committed_desc(p);
  return d ? static_cast<int>(g.pools[d->pool].size) : 0;
}

int64_t heap_block_size(const void* p) { return static_cast<int64_t>(header_of(p)->size); }

int page_used_count(const void* p) {
  const PageDesc* d = committed_desc(p);
  return d ? d->used : 0;
}

bool page_committed(const void* p) { return committed_desc(p) != nullptr; }

bool page_is_reserve(const void* p) {
  const PageDesc* d = committed_desc(p);
  return d && g.pools[d->pool].reserve == d;
}

int region_page_count(const void* p) {
  return in_region(p) ? static_cast<int>(region_of(p)->pages) : -1;
}

bool region_is_candidate(const void* p) { return in_region(p) && g.candidate == region_of(p); }

int region_count() { return g.regions; }

void set_memory_faults(const MemoryFaults& faults) { g.faults = faults; }

}  // namespace mokel
