// Start-up cost against program size: loading a large program image into the value buffers
// and item tables, and compiling it into threaded code, per item of the image.
//
// The program is generated as source and assembled in memory: many small functions of
// arithmetic, text joins, conditions and loops (the shape of a real program, not one long
// line), about 100 000 items and 10 000 texts in all. Each round loads and compiles it the
// way start-up does, then resets the runtime's state. The reference is the tools' decoder
// (decode_image), which reads the same bytes into plain records, timed alternately in the same
// rounds; the figure printed is the median of the per-round ratios.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "base/runtime_error.h"
#include "core/runtime.h"
#include "core/startup_hooks.h"
#include "exec/exec.h"
#include "image/program_image.h"
#include "memory/memory.h"

namespace {

constexpr int64_t kTargetItems = 100000;

// One function of the generated program. Every function has texts of its own (its name,
// its variables' names and initial value, two constants), so texts grow with the items.
void append_function(std::string& s, int k) {
  const std::string n = std::to_string(k);
  s += "function f" + n + "\n";
  s += "  in number a\n  out number r\n  number i\n";
  s += "  text t = \"word " + n + "\"\n";
  s += "  r = (sum (product a " + n + ") (difference a 1) 0.5)\n";
  s += "  t = (text_join t \" and \" (number_text r) \"!\")\n";
  s += "  if (less r 10)\n    console_write t\n  else\n    r = (modulo r 7)\n";
  s += "  while (less i 3)\n    i = (sum i 1)\n    r = (sum r i)\n";
  if (k > 0) s += "  r = (sum r (f" + std::to_string(k - 1) + " (a 1)))\n";
}

std::string program_source(int functions) {
  std::string s;
  for (int k = 0; k < functions; k++) append_function(s, k);
  s += "program \"Start\"\n  console_write (number_text (f" + std::to_string(functions - 1) + " (a 2)))\n";
  return s;
}

struct Program {
  std::vector<uint8_t> bytes;
  int64_t items = 0;
  int64_t texts = 0;
};

bool assemble(int functions, Program& out) {
  mokel::AsmResult r = mokel::assemble_text(program_source(functions), "start.mks", "");
  if (!r.ok) {
    std::fprintf(stderr, "startup_bench: the generated program does not assemble:\n%s", r.diagnostics.c_str());
    return false;
  }
  mokel::ProgramImage image;
  std::string error;
  if (!mokel::decode_image(r.image, image, error)) {
    std::fprintf(stderr, "startup_bench: %s\n", error.c_str());
    return false;
  }
  out.bytes = std::move(r.image);
  out.items = static_cast<int64_t>(image.global.size() + image.local.size() + image.program.size());
  out.texts = static_cast<int64_t>(image.texts.size());
  return true;
}

// Finds the number of functions that gives about kTargetItems items.
bool make_program(Program& out) {
  Program probe;
  if (!assemble(100, probe)) return false;
  const int functions = static_cast<int>(kTargetItems * 100 / probe.items);
  return assemble(std::max(functions, 1), out);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Round {
  double load = 0, compile = 0, decode = 0;
};

Round load_and_compile(const Program& p) {
  Round r;
  auto t0 = std::chrono::steady_clock::now();
  mokel::startup_load(p.bytes.data(), static_cast<int32_t>(p.bytes.size()));
  r.load = seconds_since(t0);
  auto t1 = std::chrono::steady_clock::now();
  mokel::startup_compile();
  r.compile = seconds_since(t1);
  if (mokel::exec_array.count == 0) {
    std::fprintf(stderr, "startup_bench: nothing was compiled\n");
    std::exit(1);
  }
  mokel::reset_runtime_state();
  return r;
}

double decode(const Program& p) {
  auto t0 = std::chrono::steady_clock::now();
  mokel::ProgramImage image;
  std::string error;
  mokel::decode_image(p.bytes, image, error);
  return seconds_since(t0);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void quiet_box(std::string_view, std::string_view, mokel::BoxIcon) {}

}  // namespace

int main(int argc, char** argv) {
  if (!mokel::memory_start()) return 253;
  mokel::set_error_box(quiet_box);  // an assembled program has no icons: the loader says so
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  Program program;
  if (!make_program(program)) return 1;

  load_and_compile(program);  // warm-up: first-use tables, memory pages
  std::vector<double> load, compile, ratio;
  for (int r = 0; r < rounds; r++) {
    Round x;
    if (r % 2 == 0) {
      x = load_and_compile(program);
      x.decode = decode(program);
    } else {
      x.decode = decode(program);
      Round y = load_and_compile(program);
      x.load = y.load;
      x.compile = y.compile;
    }
    load.push_back(x.load);
    compile.push_back(x.compile);
    ratio.push_back((x.load + x.compile) / x.decode);
  }
  const double per_item = 1e9 / static_cast<double>(program.items);
  std::printf(
      "startup  %lld items, %lld texts, %zu KiB: load %.1f ms (%.0f ns/item), compile %.1f ms "
      "(%.0f ns/item), load+compile / decode_image %5.2f  (%d rounds)\n",
      static_cast<long long>(program.items), static_cast<long long>(program.texts), program.bytes.size() / 1024,
      median(load) * 1e3, median(load) * per_item, median(compile) * 1e3, median(compile) * per_item,
      median(ratio), rounds);
  return 0;
}
