// The assembler: program source text in, program image bytes out.
//
// The source format is described in docs/source-format.md. Every mistake is reported as
// `file:line:column: message`, one per line of `diagnostics`; when there is any, `ok` is false
// and `image` is empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mokel {

struct AsmResult {
  bool ok = false;
  std::vector<uint8_t> image;
  std::string diagnostics;
};

// Assembles the file at `path`; media files it names are found relative to its folder.
AsmResult assemble_file(const std::string& path);

// Assembles source text. `file_name` is what the reports name; media paths are relative to
// `base_dir` (the current folder when empty).
AsmResult assemble_text(std::string_view source, const std::string& file_name, const std::string& base_dir);

}  // namespace mokel
