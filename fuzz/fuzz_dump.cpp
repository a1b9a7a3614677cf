// Arbitrary bytes through the disassembler (what `mokel dump` reads): it either refuses them
// with a message, or writes source that assembles to an image holding the same program.
// (Not always the same bytes: the decoder accepts padding after the last section, which a
// rebuilt image does not carry.)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "asm/assembler.h"
#include "asm/disassembler.h"
#include "image/program_image.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz_dump: %s\n%s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  std::string dump, error;
  if (!mokel::disassemble(bytes, dump, error)) {
    if (error.empty()) fail("refused without a message", "");
    return 0;
  }
  mokel::AsmResult again = mokel::assemble_text(dump, "dump.mks", ".");
  if (!again.ok) fail("the dump does not assemble", again.diagnostics + "\n" + dump);
  mokel::ProgramImage before, after;
  std::string e1, e2;
  if (!mokel::decode_image(bytes, before, e1)) fail("disassembled bytes do not decode", e1);
  if (!mokel::decode_image(again.image, after, e2)) fail("the rebuilt image does not decode", e2);
  if (!(before == after)) fail("the rebuilt image holds another program", dump);
  return 0;
}
