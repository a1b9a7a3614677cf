#include "memory/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string_view>
#include <vector>

#include "base/runtime_error.h"
#include "memory/region_set.h"

#if defined(__SANITIZE_ADDRESS__)
#define MOKEL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MOKEL_TEST_ASAN 1
#endif
#endif
#ifdef MOKEL_TEST_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace mokel {
namespace {

constexpr uintptr_t kRegion = uintptr_t{1} << 20;
constexpr uintptr_t kPage = 4096;

uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
uintptr_t region_base(const void* p) { return addr(p) & ~(kRegion - 1); }
uintptr_t page_base(const void* p) { return addr(p) & ~(kPage - 1); }
char* at(void* p, int64_t off) { return static_cast<char*>(p) + off; }
int64_t rounded(int64_t n) { return (n + 255) / 256 * 256; }

void fill(void* p, int64_t n, uint8_t seed) {
  auto* b = static_cast<uint8_t*>(p);
  for (int64_t i = 0; i < n; i++) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
}

// Index of the first byte that differs from the pattern, or -1.
int64_t first_mismatch(const void* p, int64_t n, uint8_t seed) {
  auto* b = static_cast<const uint8_t*>(p);
  for (int64_t i = 0; i < n; i++) {
    if (b[i] != static_cast<uint8_t>(seed + i * 7 + (i >> 8))) return i;
  }
  return -1;
}

// Allocated by a static initialiser, before main starts the manager, as a static value of
// another module may be.
void* const g_early_block = allocate(100);

void quiet_box(std::string_view, std::string_view, BoxIcon) {}

class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_error_box(quiet_box);
    set_memory_faults({});
    internal_error_log().reset();
  }
  void TearDown() override {
    set_memory_faults({});
    internal_error_log().reset();
    set_error_box(nullptr);
  }
  static void release_all(std::vector<void*>& blocks) {
    for (void* p : blocks) release(p);
    blocks.clear();
  }
};

// ---- The region set.

// Keys collide in the half-full table and probe runs wrap past its end, so removals must keep
// every run whole. Small sets fill 64 slots to the limit; larger ones grow the table.
TEST(RegionSetTest, MatchesASetThroughInsertsAndRemovals) {
  for (int round = 0; round < 60; round++) {
    SCOPED_TRACE(round);
    RegionSet set;
    std::set<uint64_t> model;
    std::mt19937_64 rng(round);
    EXPECT_FALSE(set.contains(12345));
    std::vector<uint64_t> keys;
    const int wanted = round % 3 == 0 ? 300 : 32;
    while (static_cast<int>(keys.size()) < wanted) {
      // Runs of neighbouring megabytes, as regions come, and scattered keys.
      uint64_t key = (rng() % 2) ? 1 + rng() % (uint64_t{1} << 27) : 4096 + keys.size();
      if (model.count(key)) continue;
      ASSERT_TRUE(set.insert(key));
      model.insert(key);
      keys.push_back(key);
    }
    std::shuffle(keys.begin(), keys.end(), rng);
    for (size_t n = 0; n < keys.size(); n++) {
      if (n % 4 != 3) {
        set.erase(keys[n]);
        model.erase(keys[n]);
        set.erase(keys[n]);  // a second removal changes nothing
      }
      for (uint64_t k : keys) ASSERT_EQ(set.contains(k), model.count(k) == 1) << k;
    }
    EXPECT_EQ(set.size(), model.size());
    set.free_storage();
  }
}

// ---- Size classes and the heap.

TEST_F(MemoryTest, RequestsGoToTheSmallestFittingClassOrTheHeap) {
  struct Case {
    int64_t n;
    int pool;      // expected block size, 0 for a heap block
    int64_t heap;  // expected heap size
    bool reported;
  };
  const Case cases[] = {
      {0, 8, 0, false},         {-7, 8, 0, true},         {1, 8, 0, false},
      {8, 8, 0, false},         {9, 16, 0, false},        {33, 64, 0, false},
      {2049, 4096, 0, false},   {4096, 4096, 0, false},   {4097, 0, 4352, false},
      {10000, 0, 10240, false}, {65536, 0, 65536, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    internal_error_log().reset();
    void* p = allocate(c.n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pool_block_size(p), c.pool);
    if (c.pool) {
      EXPECT_EQ(addr(p) % c.pool, 0u);
      EXPECT_GE(page_used_count(p), 1);
      EXPECT_FALSE(page_is_reserve(p));
    } else {
      EXPECT_FALSE(in_region(p));
      EXPECT_EQ(heap_block_size(p), c.heap);
      EXPECT_EQ(addr(p) % 16, 0u);
    }
    int64_t usable = std::max<int64_t>(c.n, 1);
    fill(p, usable, 0x5A);
    EXPECT_EQ(first_mismatch(p, usable, 0x5A), -1);
    EXPECT_EQ(internal_error_log().count, c.reported ? 1 : 0);
    if (c.reported) {
      EXPECT_EQ(internal_error_log().last_file, "Memory");
      EXPECT_EQ(internal_error_log().last_line, kMemoryBadSize);
    }
    int used = page_used_count(p);
    release(p);
    if (c.pool) {
      EXPECT_EQ(page_used_count(p), used - 1);
    }
  }
}

TEST_F(MemoryTest, AllocationBeforeStartIsAPoolBlock) {
  EXPECT_EQ(pool_block_size(g_early_block), 128);
  EXPECT_GE(page_used_count(g_early_block), 1);
}

// ---- Resizing.

TEST_F(MemoryTest, ResizeKeepsMovesOrReallocatesByTheClassRules) {
  enum class Place { Same, Moved, Any };
  struct Case {
    const char* what;
    int64_t from;
    int64_t to;
    Place place;
    int pool;      // expected block size afterwards, 0 for the heap
    int64_t heap;  // expected heap size afterwards
  };
  const Case cases[] = {
      {"32-class to 20 stays", 32, 20, Place::Same, 32, 0},
      {"32-class to 9 stays", 32, 9, Place::Same, 32, 0},
      {"32-class to 8 moves down", 32, 8, Place::Moved, 8, 0},
      {"32-class to 40 moves up", 32, 40, Place::Moved, 64, 0},
      {"8-class to 1 stays", 5, 1, Place::Same, 8, 0},
      {"8-class to 8 stays", 1, 8, Place::Same, 8, 0},
      {"16-class to 5 stays", 16, 5, Place::Same, 16, 0},
      {"16-class to 4 moves into 8", 16, 4, Place::Moved, 8, 0},
      {"4096-class to 1025 stays", 4096, 1025, Place::Same, 4096, 0},
      {"4096-class to 1024 moves down", 4096, 1024, Place::Moved, 1024, 0},
      {"4096-class to 4097 goes to the heap", 4096, 4097, Place::Moved, 0, 4352},
      {"heap 10000 to 1000 moves into 1024", 10000, 1000, Place::Moved, 1024, 0},
      {"heap 10000 to 3000 stays on the heap", 10000, 3000, Place::Any, 0, 3072},
      {"heap 4097 to 2049 stays on the heap", 4097, 2049, Place::Any, 0, 2304},
      {"heap 4097 to 2048 moves into 2048", 4097, 2048, Place::Moved, 2048, 0},
      {"heap 5000 to 100000 grows", 5000, 100000, Place::Any, 0, 100096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    void* p = allocate(c.from);
    fill(p, c.from, 0x21);
    bool from_pool = in_region(p);
    int used = page_used_count(p);
    void* q = resize(p, c.to);
    ASSERT_NE(q, nullptr);
    if (c.place == Place::Same) {
      EXPECT_EQ(q, p);
    }
    if (c.place == Place::Moved) {
      EXPECT_NE(q, p);
      // The old block went back to its pool.
      if (from_pool) {
        EXPECT_EQ(page_used_count(p), used - 1);
      }
    }
    EXPECT_EQ(pool_block_size(q), c.pool);
    if (!c.pool) {
      EXPECT_EQ(heap_block_size(q), c.heap);
    }
    EXPECT_EQ(first_mismatch(q, std::min(c.from, c.to), 0x21), -1);
    fill(q, c.to, 0x33);  // the whole new size is usable
    release(q);
  }
  EXPECT_EQ(internal_error_log().count, 0);
}

TEST_F(MemoryTest, ResizeOfNullOrToNothing) {
  EXPECT_EQ(resize(nullptr, 0), nullptr);
  EXPECT_EQ(resize(nullptr, -3), nullptr);
  void* fresh = resize(nullptr, 10);
  EXPECT_EQ(pool_block_size(fresh), 16);
  release(fresh);

  for (int64_t n : {0, -1}) {
    SCOPED_TRACE(n);
    void* p = allocate(24);
    int used = page_used_count(p);
    EXPECT_EQ(resize(p, n), nullptr);
    EXPECT_EQ(page_used_count(p), used - 1);
    EXPECT_EQ(resize(allocate(9000), n), nullptr);  // a heap block is freed as well
  }
  EXPECT_EQ(internal_error_log().count, 0);
}

// Pointers inside a region that are not live blocks: release ignores them and resize gives
// null, and neither touches the pool.
TEST_F(MemoryTest, PointersThatAreNotLiveBlocksAreIgnored) {
  void* p = allocate(32);
  fill(p, 32, 0x44);
  std::vector<void*> bad = {at(p, 1), at(p, 8), at(p, 16),
                            reinterpret_cast<void*>(region_base(p) + 64)};
  for (uintptr_t page = region_base(p) + kPage; page < region_base(p) + kRegion; page += kPage) {
    if (!page_committed(reinterpret_cast<void*>(page))) {
      bad.push_back(reinterpret_cast<void*>(page));  // not committed: must not be touched
      break;
    }
  }
  int used = page_used_count(p);
  for (void* b : bad) {
    SCOPED_TRACE(addr(b) - region_base(p));
    release(b);
    EXPECT_EQ(resize(b, 64), nullptr);
    EXPECT_EQ(page_used_count(p), used);
  }
  EXPECT_EQ(first_mismatch(p, 32, 0x44), -1);
  // The free list is intact: new blocks of the class never hand out p again.
  std::vector<void*> more;
  for (int i = 0; i < 200; i++) {
    more.push_back(allocate(32));
    EXPECT_NE(more.back(), p);
  }
  release_all(more);
  release(p);
  EXPECT_EQ(internal_error_log().count, 0);
}

// ---- Reserve pages.

TEST_F(MemoryTest, LastBlockOfAPageMakesThePageTheReserve) {
  std::vector<void*> blocks;
  for (int i = 0; i < 16; i++) blocks.push_back(allocate(2048));
  // Two of ours that share a page nobody else uses.
  std::map<uintptr_t, std::vector<void*>> by_page;
  for (void* b : blocks) by_page[page_base(b)].push_back(b);
  void* first = nullptr;
  void* second = nullptr;
  for (auto& [page, list] : by_page) {
    if (list.size() == 2 && page_used_count(list[0]) == 2) {
      first = list[0];
      second = list[1];
      break;
    }
  }
  ASSERT_NE(first, nullptr);
  std::erase(blocks, first);
  std::erase(blocks, second);

  release(first);
  EXPECT_EQ(page_used_count(second), 1);
  EXPECT_FALSE(page_is_reserve(second));
  release(second);
  EXPECT_TRUE(page_committed(second));
  EXPECT_TRUE(page_is_reserve(second));
  EXPECT_EQ(page_used_count(second), 0);
  // Allocating from the reserve page takes it back into use.
  void* again = allocate(2048);
  EXPECT_EQ(page_base(again), page_base(second));
  EXPECT_FALSE(page_is_reserve(again));
  release(again);
  release_all(blocks);
}

TEST_F(MemoryTest, SecondEmptyPageDecommitsTheFirstReserve) {
  void* a = allocate(4096);
  void* b = allocate(4096);
  ASSERT_NE(page_base(a), page_base(b));
  release(a);
  EXPECT_TRUE(page_is_reserve(a));
  release(b);
  EXPECT_TRUE(page_is_reserve(b));
  EXPECT_FALSE(page_committed(a));
  EXPECT_EQ(pool_block_size(a), 0);
  EXPECT_EQ(page_used_count(a), 0);
  // The remaining reserve's block is the one handed out next.
  void* c = allocate(4000);
  EXPECT_EQ(c, b);
  EXPECT_FALSE(page_is_reserve(c));
  release(c);
}

// ---- Regions.

// The same sequence twice: once as it should go, and once with the system refusing to take
// the region back, which is reported while the region still leaves the manager's books.
TEST_F(MemoryTest, EmptyRegionIsKeptUntilASecondOneEmpties) {
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "region release refused" : "region released");
    internal_error_log().reset();
    void* anchor = allocate(4096);
    std::vector<void*> older, r1, r2;  // 4096-byte blocks, by the region they landed in
    for (int i = 0; i < 100000 && r2.empty(); i++) {
      int before = region_count();
      void* p = allocate(4096);
      if (region_count() > before) {
        (r1.empty() ? r1 : r2).push_back(p);
      } else {
        (r1.empty() ? older : r1).push_back(p);
      }
    }
    ASSERT_EQ(r2.size(), 1u);
    // A new region is reserved only when every page of the others is in use.
    ASSERT_EQ(r1.size(), 255u);
    EXPECT_EQ(region_page_count(r1[0]), 255);
    EXPECT_EQ(region_page_count(r2[0]), 1);
    EXPECT_NE(region_base(anchor), region_base(r1[0]));
    EXPECT_NE(region_base(r1[0]), region_base(r2[0]));
    const int peak = region_count();
    void* in_r1 = r1[0];
    void* in_r2 = r2[0];

    release_all(r1);  // its last page stays committed as the pool's reserve
    EXPECT_EQ(region_page_count(in_r1), 1);
    EXPECT_FALSE(region_is_candidate(in_r1));

    release_all(r2);  // that reserve goes, so r1 has no page left and is kept as the candidate
    EXPECT_EQ(region_page_count(in_r1), 0);
    EXPECT_TRUE(region_is_candidate(in_r1));
    EXPECT_EQ(region_count(), peak);
    EXPECT_EQ(internal_error_log().count, 0);

    set_memory_faults({.fail_region_release = refused});
    release(anchor);  // r2's page goes too: r2 is the candidate now and r1 is given back
    set_memory_faults({});
    EXPECT_TRUE(region_is_candidate(in_r2));
    EXPECT_FALSE(in_region(in_r1));
    EXPECT_EQ(region_page_count(in_r1), -1);
    EXPECT_EQ(region_count(), peak - 1);
    EXPECT_EQ(internal_error_log().count, refused ? 1 : 0);
    if (refused) {
      EXPECT_EQ(internal_error_log().last_line, kMemoryRegionReleaseFailed);
    }

    // The descriptors of the released region left the free list: pages keep coming.
    std::vector<void*> after;
    for (int i = 0; i < 600; i++) after.push_back(allocate(4096));
    for (void* p : after) EXPECT_TRUE(in_region(p));
    release_all(after);
    release_all(older);
    EXPECT_EQ(internal_error_log().count, refused ? 1 : 0);
  }
}

TEST_F(MemoryTest, FailureToDecommitIsReportedAndThePageStaysUsable) {
  void* a = allocate(4096);
  void* b = allocate(4096);
  release(a);
  set_memory_faults({.fail_page_decommit = true});
  release(b);  // a's page is given back, which fails
  set_memory_faults({});
  EXPECT_EQ(internal_error_log().count, 1);
  EXPECT_EQ(internal_error_log().last_file, "Memory");
  EXPECT_EQ(internal_error_log().last_line, kMemoryDecommitFailed);
  EXPECT_FALSE(page_committed(a));
  // The page is free like any other and comes back into use.
  std::vector<void*> blocks;
  bool reused = false;
  for (int i = 0; i < 600 && !reused; i++) {
    blocks.push_back(allocate(4096));
    reused = blocks.back() == a;
  }
  EXPECT_TRUE(reused);
  release_all(blocks);
  EXPECT_EQ(internal_error_log().count, 1);
}

// Many regions emptied in a random order: each one emptied gives the previous candidate back,
// and the blocks of the regions still in use must keep being found as pool blocks.
TEST_F(MemoryTest, ManyRegionsComeAndGo) {
  const int before = region_count();
  std::vector<void*> blocks;
  while (region_count() < before + 64) blocks.push_back(allocate(4096));
  std::shuffle(blocks.begin(), blocks.end(), std::mt19937(7));
  for (void* p : blocks) {
    ASSERT_TRUE(in_region(p));
    ASSERT_EQ(page_used_count(p), 1);
    release(p);
  }
  // What may stay: the regions there were before, one holding the pool's reserve page, and
  // the one empty candidate.
  EXPECT_LE(region_count(), before + 2);
  EXPECT_EQ(internal_error_log().count, 0);
}

// When a pool cannot get a page, the request is reported and served from the heap.
TEST_F(MemoryTest, PoolWithoutAPageFallsBackToTheHeap) {
  struct Case {
    const char* what;
    MemoryFaults faults;
  };
  const Case cases[] = {
      {"page commit fails", {.fail_page_commit = true}},
      {"no region can be reserved", {.fail_region_reserve = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    internal_error_log().reset();
    set_memory_faults(c.faults);
    std::vector<void*> pooled;
    void* fallback = nullptr;
    for (int i = 0; i < 100000 && !fallback; i++) {
      void* p = allocate(2048);
      if (internal_error_log().count > 0)
        fallback = p;
      else
        pooled.push_back(p);
    }
    set_memory_faults({});
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(internal_error_log().count, 1);
    EXPECT_EQ(internal_error_log().last_file, "Memory");
    EXPECT_EQ(internal_error_log().last_line, kMemoryNoPage);
    EXPECT_FALSE(in_region(fallback));
    EXPECT_EQ(heap_block_size(fallback), 2048);
    for (void* p : pooled) EXPECT_EQ(pool_block_size(p), 2048);
    // Once pages can be had again, shrinking the heap block moves it into a pool.
    fill(fallback, 2048, 0x77);
    void* moved = resize(fallback, 100);
    EXPECT_EQ(pool_block_size(moved), 128);
    EXPECT_EQ(first_mismatch(moved, 100, 0x77), -1);
    release(moved);
    release_all(pooled);
  }
}

// ---- Out of memory.

void expect_oom_box(std::string_view caption, std::string_view text, BoxIcon icon) {
  if (caption == "Intern\xED chyba") return;  // a size report may come first
  bool ok = caption == "Nedostatek pam\xECti" &&
            text ==
                "Lituji, program bude ukon\xE8"
                "en z d\xF9vodu nedostatku pam\xECti!" &&
            icon == BoxIcon::Error;
  std::fprintf(stderr, ok ? "out-of-memory box\n" : "unexpected box\n");
}

TEST(MemoryDeathTest, OutOfMemoryShowsTheBoxAndExitsWith253) {
  struct Case {
    const char* what;
    void (*run)();
  };
  const Case cases[] = {
      {"heap allocation fails",
       [] {
         set_memory_faults({.fail_heap = true});
         allocate(5000);
       }},
      {"size at the limit", [] { allocate(0x7ffffff0); }},
      {"heap growth fails",
       [] {
         void* p = allocate(5000);
         set_memory_faults({.fail_heap = true});
         resize(p, 9000);
       }},
      {"neither pool nor heap",
       [] {
         set_memory_faults({.fail_page_commit = true, .fail_heap = true});
         for (;;) allocate(64);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          set_error_box(expect_oom_box);
          c.run();
          std::fprintf(stderr, "returned\n");
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(253), "out-of-memory box");
  }
}

// ---- Against a model.

// Random allocate, resize and release of blocks of every class and of the heap, checked
// against what each block should hold: contents survive resizes, blocks never overlap, and
// each block's class obeys the resize rules.
class MemoryStress : public MemoryTest {
 protected:
  struct Live {
    void* p = nullptr;
    int64_t n = 0;
    uint8_t seed = 0;
  };

  static int64_t draw_size(std::mt19937& rng) {
    uint32_t kind = rng() % 10;
    if (kind < 6) return 1 + rng() % 64;
    if (kind < 9) return 1 + rng() % 4096;
    return 4097 + rng() % 20000;
  }

  static void check_all(const std::vector<Live>& slots) {
    std::vector<const Live*> live;
    std::map<uintptr_t, int> ours_per_page;
    for (const Live& l : slots) {
      if (!l.p) continue;
      live.push_back(&l);
      ASSERT_EQ(first_mismatch(l.p, l.n, l.seed), -1);
      if (int a = pool_block_size(l.p)) {
        ASSERT_LE(l.n, a);
        ASSERT_TRUE(a == 8 || l.n > a / 4) << "block of " << a << " holding " << l.n;
        ours_per_page[page_base(l.p)]++;
      } else {
        ASSERT_FALSE(in_region(l.p));
        ASSERT_EQ(heap_block_size(l.p), rounded(l.n));
      }
    }
    for (auto& [page, count] : ours_per_page) {
      ASSERT_GE(page_used_count(reinterpret_cast<void*>(page)), count);
    }
    std::sort(live.begin(), live.end(),
              [](const Live* a, const Live* b) { return addr(a->p) < addr(b->p); });
    for (size_t i = 1; i < live.size(); i++) {
      ASSERT_LE(addr(live[i - 1]->p) + live[i - 1]->n, addr(live[i]->p));
    }
  }
};

TEST_F(MemoryStress, RandomWorkloadMatchesTheModel) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    std::vector<Live> slots(400);
    for (int op = 0; op < 40000; op++) {
      Live& l = slots[rng() % slots.size()];
      uint32_t choice = rng() % 100;
      if (!l.p) {
        l.n = draw_size(rng);
        l.p = allocate(l.n);
        l.seed = static_cast<uint8_t>(rng());
        fill(l.p, l.n, l.seed);
      } else if (choice < 50) {
        // Half the resizes are small appends, as a growing text makes them.
        int64_t n = choice < 25 ? l.n + 1 + rng() % 16 : draw_size(rng);
        void* q = resize(l.p, n);
        ASSERT_NE(q, nullptr);
        ASSERT_EQ(first_mismatch(q, std::min(l.n, n), l.seed), -1) << l.n << " -> " << n;
        l.p = q;
        l.n = n;
        l.seed = static_cast<uint8_t>(rng());
        fill(l.p, l.n, l.seed);
      } else {
        release(l.p);
        l = Live{};
      }
      if (op % 2000 == 0) {
        ASSERT_NO_FATAL_FAILURE(check_all(slots));
      }
    }
    ASSERT_NO_FATAL_FAILURE(check_all(slots));
    for (Live& l : slots) release(l.p);
  }
  EXPECT_EQ(internal_error_log().count, 0);
}

// ---- Sanitizer builds.

#ifdef MOKEL_TEST_ASAN
constexpr bool kAsan = true;
#else
constexpr bool kAsan = false;
#endif

// Only the bytes asked for are the caller's; the sanitizer must see past them.
TEST(MemorySanitizerDeathTest, MisuseOfBlocksIsReported) {
  if (!kAsan) GTEST_SKIP() << "needs the address sanitizer";
  struct Case {
    const char* what;
    void (*run)();
  };
  const Case cases[] = {
      {"write past a pool block's request",
       [] { static_cast<volatile char*>(allocate(20))[20] = 1; }},
      {"write past a shrunk block",
       [] {
         void* p = allocate(32);
         if (resize(p, 20) == p) static_cast<volatile char*>(p)[25] = 1;
       }},
      {"write past a heap block's request",
       [] { static_cast<volatile char*>(allocate(5000))[5000] = 1; }},
      {"read of a released pool block",
       [] {
         void* p = allocate(40);
         release(p);
         (void)static_cast<volatile char*>(p)[1];
       }},
      {"read of a block on a decommitted page",
       [] {
         void* a = allocate(4096);
         void* b = allocate(4096);
         release(a);
         release(b);
         (void)static_cast<volatile char*>(a)[100];
       }},
      {"second release while the page is in use",
       [] {
         void* p = allocate(40);
         while (page_used_count(p) < 2) p = allocate(40);
         release(p);
         release(p);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DEATH(c.run(), "AddressSanitizer");
  }
}

#ifdef MOKEL_TEST_ASAN
void* g_holder = nullptr;

// Leaves the only pointer to a heap block inside a pool block.
__attribute__((noinline)) void hide_heap_block_in_pool_block() {
  g_holder = allocate(16);
  *static_cast<void**>(g_holder) = allocate(9000);
}
#endif

// Regions are scanned for pointers, so heap blocks referred to from pool blocks are not leaks.
TEST(MemorySanitizer, HeapBlocksReachableFromPoolBlocksAreNotLeaks) {
#ifdef MOKEL_TEST_ASAN
  hide_heap_block_in_pool_block();
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
  release(*static_cast<void**>(g_holder));
  release(g_holder);
#else
  GTEST_SKIP() << "needs the address sanitizer";
#endif
}

// ---- Start and stop.

TEST_F(MemoryTest, StartTwiceReportsAndStopTwiceReports) {
  EXPECT_TRUE(memory_start());
  EXPECT_EQ(internal_error_log().count, 1);
  EXPECT_EQ(internal_error_log().last_file, "Memory");
  EXPECT_EQ(internal_error_log().last_line, kMemoryStartTwice);
  internal_error_log().reset();

  memory_stop();
  EXPECT_FALSE(memory_started());
  EXPECT_EQ(internal_error_log().count, 0);
  memory_stop();
  EXPECT_EQ(internal_error_log().count, 1);
  EXPECT_EQ(internal_error_log().last_line, kMemoryStopNotStarted);
  internal_error_log().reset();

  EXPECT_TRUE(memory_start());
  EXPECT_TRUE(memory_started());
  EXPECT_EQ(internal_error_log().count, 0);
}

}  // namespace
}  // namespace mokel
