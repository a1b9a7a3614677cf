// Source text through the assembler, and what it promises about its output: an image that
// assembles is one the disassembler can write back as source, and that source assembles to
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "asm/assembler.h"
#include "asm/disassembler.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz_source: %s\n%s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view source(reinterpret_cast<const char*>(data), size);
  // Media files named by the source are looked up in the fuzzer's working folder.
  mokel::AsmResult r = mokel::assemble_text(source, "fuzz.mks", ".");
  if (!r.ok) {
    if (!r.image.empty()) fail("a failed assembly left an image", r.diagnostics);
    if (r.diagnostics.empty()) fail("a failed assembly gave no reason", "");
    return 0;
  }
  std::string dump, error;
  if (!mokel::disassemble(r.image, dump, error)) fail("the assembled image does not disassemble", error);
  mokel::AsmResult again = mokel::assemble_text(dump, "dump.mks", ".");
  if (!again.ok) fail("the dump does not assemble", again.diagnostics + "\n" + dump);
  if (again.image != r.image) fail("the dump assembles to other bytes", dump);
  return 0;
}
