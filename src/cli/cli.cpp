#include "cli/cli.h"

#include <charconv>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>

#include "asm/assembler.h"
#include "asm/demo_image.h"
#include "asm/disassembler.h"
#include "core/runtime.h"
#include "image/image_source.h"

namespace mokel::cli {
namespace {

constexpr const char* kVersion = "mokel 0.1.0";

constexpr const char* kUsage =
    "usage: mokel                          run the attached program, or the demo\n"
    "       mokel run [options] FILE [ARGS...]\n"
    "                                      run a program image (.mok), an executable that\n"
    "                                      carries one, or a program source file\n"
    "       mokel build SOURCE -o OUT.mok   assemble a source file into a program image\n"
    "       mokel build SOURCE --exe -o OUT write a self-contained executable\n"
    "       mokel dump FILE                 print a program as source text\n"
    "       mokel --help | --version\n"
    "\n"
    "run options:\n"
    "  --headless       no window; virtual time (every wait ends at once)\n"
    "  --seed N         fixed random seed\n"
    "  --max-ticks N    stop after N ticks (the window is closed)\n";

int usage_error(const std::string& message) {
  std::fprintf(stderr, "mokel: %s\n%s", message.c_str(), kUsage);
  return 2;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, bool executable) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return false;
  if (executable) std::filesystem::permissions(path, std::filesystem::perms::owner_exec |
                                                         std::filesystem::perms::group_exec |
                                                         std::filesystem::perms::others_exec,
                                               std::filesystem::perm_options::add);
  return true;
}

bool parse_number(const std::string& text, int64_t& out) {
  const char* end = text.data() + text.size();
  auto r = std::from_chars(text.data(), end, out);
  return r.ec == std::errc() && r.ptr == end;
}

// The image inside a file: a raw image, an executable carrying one, or a source file that is
// assembled in memory. Reports on standard error and returns false when there is none.
bool program_image_of(const std::string& path, std::vector<uint8_t>& image, bool& bad_image) {
  std::vector<uint8_t> bytes;
  std::string error;
  bad_image = false;
  if (!read_file_bytes(path, bytes, error)) {
    std::fprintf(stderr, "mokel: %s\n", error.c_str());
    return false;
  }
  if (looks_like_source(bytes)) {
    AsmResult r = assemble_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                path, std::filesystem::path(path).parent_path().string());
    if (!r.ok) {
      std::fputs(r.diagnostics.c_str(), stderr);
      return false;
    }
    image = std::move(r.image);
    return true;
  }
  ImageLocation loc = locate_image(bytes);
  if (!loc.found()) {
    bad_image = true;  // not a program: the runtime's bad-image exit
    if (!loc.error.empty()) std::fprintf(stderr, "mokel: %s: %s\n", path.c_str(), loc.error.c_str());
    return false;
  }
  std::span<const uint8_t> found = image_bytes(bytes, loc);
  image.assign(found.begin(), found.end());
  return true;
}

int cmd_run(const std::vector<std::string>& args) {
  RunRequest request;
  size_t i = 0;
  for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
    const std::string& a = args[i];
    int64_t n = 0;
    if (a == "--headless") {
      continue;  // the headless backend is the one this build runs on
    } else if ((a == "--seed" || a == "--max-ticks") && i + 1 < args.size()) {
      if (!parse_number(args[i + 1], n) || n < 0) return usage_error("bad number for " + a + ": " + args[i + 1]);
      if (a == "--seed") request.seed = static_cast<uint32_t>(n);
      else request.max_ticks = n;
      ++i;
    } else if (a == "--") {
      ++i;
      break;
    } else {
      return usage_error("unknown option " + a);
    }
  }
  if (i >= args.size()) return usage_error("run needs a FILE");
  request.program_path = args[i];
  request.args.assign(args.begin() + static_cast<long>(i) + 1, args.end());
  bool bad_image = false;
  if (!program_image_of(request.program_path, request.image, bad_image)) return bad_image ? kExitBadImage : 1;
  run_runtime(std::move(request));
}

int cmd_build(const std::vector<std::string>& args) {
  std::string source, out;
  bool exe = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) out = args[++i];
    else if (args[i] == "--exe") exe = true;
    else if (!args[i].empty() && args[i][0] == '-') return usage_error("unknown option " + args[i]);
    else if (source.empty()) source = args[i];
    else return usage_error("build takes one SOURCE");
  }
  if (source.empty() || out.empty()) return usage_error("build needs SOURCE and -o OUT");
  AsmResult r = assemble_file(source);
  if (!r.ok) {
    std::fputs(r.diagnostics.c_str(), stderr);
    return 1;
  }
  std::vector<uint8_t> bytes = std::move(r.image);
  if (exe) {
    std::vector<uint8_t> runtime;
    std::string error;
    if (!read_own_executable(runtime, error)) {
      std::fprintf(stderr, "mokel: %s\n", error.c_str());
      return 1;
    }
    bytes = write_self_contained(runtime, bytes, error);
    if (bytes.empty()) {
      std::fprintf(stderr, "mokel: %s\n", error.c_str());
      return 1;
    }
  }
  if (!write_file(out, bytes, exe)) {
    std::fprintf(stderr, "mokel: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

int cmd_dump(const std::vector<std::string>& args) {
  if (args.size() != 1) return usage_error("dump takes one FILE");
  std::vector<uint8_t> image;
  bool bad_image = false;
  if (!program_image_of(args[0], image, bad_image)) {
    if (bad_image) std::fprintf(stderr, "mokel: %s holds no program image\n", args[0].c_str());
    return 1;
  }
  std::string text, error;
  if (!disassemble(image, text, error)) {
    std::fprintf(stderr, "mokel: %s: %s\n", args[0].c_str(), error.c_str());
    return 1;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

// No command: the program attached to this executable, or the embedded demo.
int run_default() {
  RunRequest request;
  std::string error;
  std::vector<uint8_t> exe;
  if (!read_own_executable(exe, error)) {
    std::fprintf(stderr, "mokel: %s\n", error.c_str());
    return kExitBadImage;
  }
  ImageLocation own = locate_own_image(exe);
  if (!own.error.empty()) {
    std::fprintf(stderr, "mokel: %s\n", own.error.c_str());
    return kExitBadImage;
  }
  if (own.found()) {
    std::span<const uint8_t> found = image_bytes(exe, own);
    request.image.assign(found.begin(), found.end());
  } else {
    std::span<const uint8_t> demo = demo_image();
    request.image.assign(demo.begin(), demo.end());
  }
  run_runtime(std::move(request));
}

}  // namespace

int main(const std::vector<std::string>& args) {
  if (args.empty()) return run_default();
  const std::string& cmd = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (cmd == "--version") {
    std::puts(kVersion);
    return 0;
  }
  if (cmd == "run") return cmd_run(rest);
  if (cmd == "build") return cmd_build(rest);
  if (cmd == "dump") return cmd_dump(rest);
  return usage_error("unknown command " + cmd);
}

}  // namespace mokel::cli
