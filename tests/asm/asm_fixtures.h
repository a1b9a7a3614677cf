// Helpers for the assembler tests: building source in memory, writing tiny media files into a
// private temporary folder, and printing an item tree compactly so a test can state the whole
// shape it expects in one line.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "asm/assembler.h"
#include "elements/element_table.h"
#include "image/program_image.h"
#include "../media/media_fixtures.h"

namespace mokel::testing {

struct Built {
  bool ok = false;
  std::string diagnostics;
  std::vector<uint8_t> bytes;
  ProgramImage image;
};

inline Built build(std::string_view source, const std::string& dir = "") {
  Built b;
  AsmResult r = assemble_text(source, "test.mks", dir);
  b.ok = r.ok;
  b.diagnostics = r.diagnostics;
  b.bytes = r.image;
  if (r.ok) {
    std::string error;
    if (!decode_image(r.image, b.image, error)) {
      b.ok = false;
      b.diagnostics = "decode: " + error;
    }
  }
  return b;
}

// A private folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "mokel-asm-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    path_ = mkdtemp(buf.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p;
  }

 private:
  std::string path_;
};

// The forest of one item section written as name(children ...), built from the flag bits the
// way the loader reads them; unknown codes print as @code.
inline std::string shape(const std::vector<ItemRecord>& items) {
  std::string out;
  std::vector<char> has_next{0};
  size_t depth = 0;
  for (size_t k = 0; k < items.size(); ++k) {
    const ItemRecord& r = items[k];
    const FuncDef* f = func_by_code(r.func_code);
    if (!out.empty() && out.back() != '(') out += ' ';
    out += f ? f->name : "@" + std::to_string(r.func_code);
    has_next.resize(depth + 1);
    has_next[depth] = r.has_next();
    if (r.has_children()) {
      out += '(';
      ++depth;
    } else {
      while (depth > 0 && !has_next[depth]) {
        out += ')';
        --depth;
      }
    }
  }
  return out;
}

inline std::string text_of(const ProgramImage& im, int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(im.texts.size())) return "<none>";
  std::string s;
  for (char16_t c : im.texts[index]) s += c < 0x80 ? static_cast<char>(c) : '?';
  return s;
}

}  // namespace mokel::testing
