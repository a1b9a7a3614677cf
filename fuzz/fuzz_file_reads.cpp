// Arbitrary bytes as the program's input file and as a program file name: every read of
// numbers, texts and blocks stays inside the file's bytes, positions only move forward as the
// reads say, and no name makes the path layer fail other than by refusing it.
//
// Input: one byte n, then n bytes of file name, then one byte k, then k operation bytes, then
// the file's contents. The file lives in memory (a Files part of this target's own).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "files/file_access.h"
#include "files/file_values.h"
#include "files/paths.h"
#include "memory/memory.h"
#include "platform/backend.h"
#include "platform/null_parts.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_file_reads: %s\n", what);
  std::abort();
}

// One file of bytes, whatever the name; folders list a few names from the input.
struct MemoryFiles : mokel::platform::Backend, mokel::platform::NullFiles {
  std::vector<uint8_t> bytes;
  std::vector<std::string> names;
  const char* name() const override { return "memory"; }
  mokel::platform::Parts parts() override {
    mokel::platform::Parts p;
    p.files = this;
    return p;
  }
  mokel::platform::FileHandle open_file(const std::string&, mokel::platform::OpenMode) override { return 3; }
  int64_t read_file_at(mokel::platform::FileHandle, int64_t offset, uint8_t* out, int64_t n) override {
    if (offset < 0 || n < 0) fail("a read at a negative offset or of a negative count");
    if (offset >= int64_t(bytes.size())) return 0;
    const int64_t k = std::min<int64_t>(n, int64_t(bytes.size()) - offset);
    std::copy(bytes.begin() + offset, bytes.begin() + offset + k, out);
    return k;
  }
  int64_t file_size(mokel::platform::FileHandle) override { return int64_t(bytes.size()); }
  bool close_file(mokel::platform::FileHandle) override { return true; }
  bool list_folder(const std::string&, std::vector<std::string>& out) override {
    out = names;
    return true;
  }
  std::string current_folder() override { return "/work"; }
};

MemoryFiles* files = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mokel::memory_start();
  auto p = std::make_unique<MemoryFiles>();
  files = p.get();
  mokel::platform::install(std::move(p));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mokel;
  size_t at = 0;
  auto take = [&](size_t n) {
    n = std::min(n, size - at);
    std::string s(reinterpret_cast<const char*>(data) + at, n);
    at += n;
    return s;
  };
  const std::string name = take(at < size ? data[at++] : 0);
  const std::string ops = take(at < size ? data[at++] : 0);
  files->bytes.assign(data + at, data + size);
  files->names = {name, "Data", "\xC4\x8C" "ern\xC3\xBD"};

  reset_files();
  const std::string host = host_path(name);
  if (!host.empty() && host[0] != '/') fail("a host path that is not absolute");
  files_state().input.name = Text("x");

  Text t;
  std::vector<uint8_t> block;
  for (unsigned char op : ops) {
    const int32_t before = files_state().input.pos;
    t.clear();
    switch (op % 8) {
      case 0: read_file_number(FileNumber(op / 8 % 10)); break;
      case 1: read_file_string(t); break;
      case 2: read_file_line(t); break;
      case 3: files_state().text_length = 1 + op * 37; read_file_fixed(t); break;
      case 4: files_state().input.pos = op * 613; break;
      case 5: block.resize(op * 401); read_block(block.data(), int32_t(block.size())); break;
      case 6: peek_input(op * 97, block); break;
      case 7: file_tick(); break;
    }
    if (op % 8 != 4 && files_state().input.pos < before) fail("a read moved the position back");
    if (size_t(t.length()) > files->bytes.size()) fail("a text longer than the file");
  }
  reset_files();
  return 0;
}
