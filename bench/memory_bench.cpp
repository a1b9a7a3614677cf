// The memory manager against the C library's malloc on a workload shaped like the runtime's
// text handling: many small blocks of mixed sizes, strings grown by repeated small resizes,
// and releases in random order.
//
// Both allocators replay the same precomputed operation list, in alternating order round by
// round, and the figure printed is the median of the per-round ratios manager / malloc, so
// a noisy machine moves both sides of a pair alike.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "memory/memory.h"

namespace {

enum class OpKind : uint8_t { Allocate, Append, Release };

struct Op {
  OpKind kind;
  uint32_t slot;
  int32_t size;  // new size of the slot's block
};

struct Workload {
  std::vector<Op> ops;
  uint32_t slots = 0;
};

// Text sizes: mostly short words and lines, some longer lines.
int32_t text_size(std::mt19937& rng) {
  return (rng() % 10 < 7) ? 1 + static_cast<int32_t>(rng() % 48)
                          : 1 + static_cast<int32_t>(rng() % 300);
}

Workload make_workload(uint32_t seed) {
  std::mt19937 rng(seed);
  Workload w;
  w.slots = 20000;
  std::vector<int32_t> size(w.slots, 0);
  auto emit = [&](OpKind kind, uint32_t slot, int32_t n) {
    w.ops.push_back({kind, slot, n});
    size[slot] = kind == OpKind::Release ? 0 : n;
  };
  // Churn of small texts: create, append to, and drop them at random.
  for (int i = 0; i < 400000; i++) {
    uint32_t slot = rng() % w.slots;
    uint32_t choice = rng() % 10;
    if (size[slot] == 0) {
      emit(OpKind::Allocate, slot, text_size(rng));
    } else if (choice < 4 && size[slot] < 4000) {
      emit(OpKind::Append, slot, size[slot] + 1 + static_cast<int32_t>(rng() % 12));
    } else {
      emit(OpKind::Release, slot, 0);
    }
  }
  // Texts built by appending a few characters at a time, up to a few kilobytes.
  for (uint32_t slot = 0; slot < 2000; slot++) {
    if (size[slot]) emit(OpKind::Release, slot, 0);
    emit(OpKind::Allocate, slot, 1);
    int32_t target = 16 + static_cast<int32_t>(rng() % 3000);
    while (size[slot] < target)
      emit(OpKind::Append, slot, size[slot] + 1 + static_cast<int32_t>(rng() % 8));
  }
  // Everything goes, in random order.
  std::vector<uint32_t> live;
  for (uint32_t slot = 0; slot < w.slots; slot++) {
    if (size[slot]) live.push_back(slot);
  }
  std::shuffle(live.begin(), live.end(), rng);
  for (uint32_t slot : live) emit(OpKind::Release, slot, 0);
  return w;
}

struct Manager {
  static void* allocate(int64_t n) { return mokel::allocate(n); }
  static void* resize(void* p, int64_t n) { return mokel::resize(p, n); }
  static void release(void* p) { mokel::release(p); }
};

struct Libc {
  static void* allocate(int64_t n) { return std::malloc(static_cast<size_t>(n)); }
  static void* resize(void* p, int64_t n) { return std::realloc(p, static_cast<size_t>(n)); }
  static void release(void* p) { std::free(p); }
};

// Replays the operations; every block's new bytes are written, as a text would fill them.
// Returns seconds and a checksum that keeps the writes from being optimised away.
template <class Api>
double replay(const Workload& w, uint64_t& checksum) {
  std::vector<char*> block(w.slots, nullptr);
  std::vector<int32_t> size(w.slots, 0);
  auto start = std::chrono::steady_clock::now();
  for (const Op& op : w.ops) {
    char*& p = block[op.slot];
    switch (op.kind) {
      case OpKind::Allocate:
        p = static_cast<char*>(Api::allocate(op.size));
        std::memset(p, 'a', static_cast<size_t>(op.size));
        break;
      case OpKind::Append:
        p = static_cast<char*>(Api::resize(p, op.size));
        std::memset(p + size[op.slot], 'b', static_cast<size_t>(op.size - size[op.slot]));
        break;
      case OpKind::Release:
        checksum += static_cast<unsigned char>(p[size[op.slot] - 1]);
        Api::release(p);
        p = nullptr;
        break;
    }
    size[op.slot] = op.kind == OpKind::Release ? 0 : op.size;
  }
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count();
}

}  // namespace

int main(int argc, char** argv) {
  if (!mokel::memory_start()) return 253;
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  uint64_t checksum = 0;
  Workload warm = make_workload(99);
  replay<Manager>(warm, checksum);
  replay<Libc>(warm, checksum);

  std::vector<double> ratios, ours, theirs;
  for (int r = 0; r < rounds; r++) {
    Workload w = make_workload(static_cast<uint32_t>(r + 1));
    double m, c;
    if (r % 2 == 0) {
      m = replay<Manager>(w, checksum);
      c = replay<Libc>(w, checksum);
    } else {
      c = replay<Libc>(w, checksum);
      m = replay<Manager>(w, checksum);
    }
    ours.push_back(m);
    theirs.push_back(c);
    ratios.push_back(m / c);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  };
  std::printf(
      "memory   manager %6.3fs  malloc %6.3fs  memory manager / libc malloc %5.2f  (%d rounds, %zu "
      "ops, check %llu)\n",
      median(ours), median(theirs), median(ratios), rounds, warm.ops.size(),
      static_cast<unsigned long long>(checksum % 1000));
  return 0;
}
