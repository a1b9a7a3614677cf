// Temporary placeholder until the size-class manager lands.
#include "memory/memory.h"
#include <cstdlib>
namespace mokel {
static bool g_started = false;
bool memory_start() { g_started = true; return true; }
void memory_stop() { g_started = false; }
bool memory_started() { return g_started; }
void* allocate(int64_t n) { return std::malloc(n > 0 ? size_t(n) : 1); }
void release(void* p) { std::free(p); }
void* resize(void* p, int64_t n) { if (n <= 0) { std::free(p); return nullptr; } return std::realloc(p, size_t(n)); }
}
