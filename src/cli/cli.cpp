#include "cli/cli.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "asm/assembler.h"
#include "asm/demo_image.h"
#include "asm/disassembler.h"
#include "base/file_bytes.h"
#include "cli/elements_command.h"
#include "cli/output_file.h"
#include "core/message_loop.h"
#include "core/runtime.h"
#include "image/image_source.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/input_recorder.h"
#include "platform/fluidsynth/fluidsynth_renderer.h"
#include "platform/headless/headless_platform.h"
#include "platform/host.h"

namespace mokel::cli {
namespace {

constexpr const char* kVersion = "mokel 0.1.0\n";

constexpr const char* kUsage =
    "usage: mokel                          run the attached program, or the demo\n"
    "       mokel run [options] FILE [ARGS...]\n"
    "                                      run a program image (.mok), an executable that\n"
    "                                      carries one, or a program source file\n"
    "       mokel build SOURCE -o OUT.mok   assemble a source file into a program image\n"
    "       mokel build SOURCE --exe -o OUT write a self-contained executable\n"
    "       mokel dump FILE                 print a program as source text\n"
    "       mokel elements [NAME]           the built-in elements: operands, parameters, result\n"
    "       mokel COMMAND --help            the options of one command\n"
    "       mokel --help | --version\n"
    "\n"
    "run options:\n"
    "  --headless       no window; virtual time (every wait ends at once)\n"
    "  --scale N        the window first shows the scene N times enlarged (1 .. 16)\n"
    "  --seed N         fixed random seed\n"
    "  --max-ticks N    stop after N ticks (the window is closed)\n"
    "  --audio OUT.wav  record the sound output of a headless run as a WAV file\n"
    "  --drive X=DIR    the program's drive X: is the folder DIR (C: is / unless given)\n"
    "  --sandbox DIR    the program's files stay inside DIR (its C:); it starts no programs\n"
    "  --frames DIR     write every frame shown as DIR/frame-NNNNNN.png\n"
    "  --loop-ticks N   a loop that does not wait runs one tick every N loop checks\n"
    "  --input SCRIPT   keyboard and mouse events from SCRIPT\n"
    "  --cd-folder DIR  the CD drive holds a disc of the track files DIR/01.wav, 02.wav ...\n";

constexpr const char* kRunUsage =
    "usage: mokel run [options] FILE [ARGS...]\n"
    "Runs a program image (.mok), an executable that carries one, or a program source file.\n"
    "ARGS are the program's own command line; options go before FILE.\n"
    "\n"
    "options:\n"
    "  --headless       no window; virtual time (every wait ends at once). Without it the\n"
    "                   program runs in a window, which needs a display; --audio, --frames,\n"
    "                   --loop-ticks, --input and --cd-folder are headless options and imply it\n"
    "  --scale N        the window first shows the scene N times enlarged, 1 .. 16\n"
    "  --seed N         fixed random seed, 0 .. 4294967295\n"
    "  --max-ticks N    stop after N ticks (the window is closed)\n"
    "  --audio OUT.wav  record every block the sound output plays, as one WAV file\n"
    "                   (PCM, stereo, 22050 Hz, 16 bits); never the program FILE\n"
    "  --drive X=DIR    the program's drive X: is the folder DIR (C: is / unless given);\n"
    "                   repeat for more drives\n"
    "  --sandbox DIR    every name the program uses stays inside the folder DIR, which is\n"
    "                   its drive C: unless --drive says otherwise (each --drive folder must\n"
    "                   lie inside DIR); it cannot start other programs or set the clock\n"
    "  --frames DIR     write every frame shown as DIR/frame-NNNNNN.png (NNNNNN: the ticks\n"
    "                   run), 8-bit indexed through the standard palette; DIR is created\n"
    "  --loop-ticks N   a loop that does not wait runs one tick every N loop checks (a check\n"
    "                   every 50 iterations); default 1\n"
    "  --input SCRIPT   keyboard and mouse events from SCRIPT, each at its tick (the format\n"
    "                   is in docs/headless.md)\n"
    "  --cd-folder DIR  the CD drive holds a disc whose tracks are DIR/01.wav, 02.wav ...\n"
    "                   (without it there is no CD drive)\n"
    "  --record SCRIPT  in a window: write the user's keys, mouse and dialog answers as an\n"
    "                   input script, which --headless --input SCRIPT replays\n"
    "  --               end of options (for a FILE that starts with '-')\n"
    "  -h, --help       show this help\n";

constexpr const char* kBuildUsage =
    "usage: mokel build SOURCE -o OUT.mok     assemble a source file into a program image\n"
    "       mokel build SOURCE --exe -o OUT   write a self-contained executable\n"
    "\n"
    "options:\n"
    "  -o OUT           the file to write; never the SOURCE itself. It is replaced only once\n"
    "                   it is written whole\n"
    "  --exe            write an executable: this runtime with the program attached\n"
    "  -h, --help       show this help\n";

constexpr const char* kDumpUsage =
    "usage: mokel dump FILE\n"
    "Prints a program (an image, an executable that carries one, or a source file) as source\n"
    "text on standard output.\n"
    "\n"
    "options:\n"
    "  -h, --help       show this help\n";

// ---- output -------------------------------------------------------------------------------

int g_stdout_errno = 0;  // the first failed write to standard output

void print(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && g_stdout_errno == 0)
    g_stdout_errno = errno != 0 ? errno : EIO;
}

void report(const std::string& message) { std::fprintf(stderr, "mokel: %s\n", message.c_str()); }

int show_usage(const char* usage) {
  print(usage);
  return 0;
}

int usage_error(const std::string& message, const char* usage = kUsage) {
  std::fprintf(stderr, "mokel: %s\n%s", message.c_str(), usage);
  return 2;
}

// Output that never reached its file fails the command, even one that did its work:
// `mokel dump x.mok > /dev/full` must not look like a good dump.
int finish_output(int status) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  int err = g_stdout_errno != 0 ? g_stdout_errno : errno != 0 ? errno : EIO;
  report(std::string("write error: ") + std::strerror(err));
  return status == 0 ? 1 : status;
}

// ---- arguments ----------------------------------------------------------------------------

struct OptionDef {
  std::string_view name;
  bool takes_value = false;
};

struct Option {
  std::string name, value;
};

struct ParsedArgs {
  std::vector<Option> options;    // in the order given
  std::vector<std::string> operands;
  bool help = false;              // -h or --help: show the command's usage and nothing else
  std::string error;              // a usage error; the rest is incomplete
};

// Splits a command's arguments into options and operands. "--" ends the options; with
// `operands_end_options` so does the first operand, and everything after it is an operand
// (the program's own arguments after `run FILE`).
ParsedArgs parse_args(const std::vector<std::string>& args, std::span<const OptionDef> defs,
                      bool operands_end_options) {
  ParsedArgs p;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options_ended || a.size() < 2 || a[0] != '-') {
      p.operands.push_back(a);
      options_ended = options_ended || operands_end_options;
      continue;
    }
    if (a == "--") {
      options_ended = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      p.help = true;
      return p;
    }
    const OptionDef* def = nullptr;
    for (const OptionDef& s : defs)
      if (s.name == a) def = &s;
    if (def == nullptr) {
      p.error = "unknown option " + a;
      return p;
    }
    if (def->takes_value && i + 1 >= args.size()) {
      p.error = a + " needs a value";
      return p;
    }
    p.options.push_back({a, def->takes_value ? args[++i] : std::string()});
  }
  return p;
}

// A whole number from 0 to `max`; on failure `error` says what was wrong with the value.
bool number_value(const Option& o, int64_t max, int64_t& out, std::string& error) {
  const char* end = o.value.data() + o.value.size();
  auto r = std::from_chars(o.value.data(), end, out);
  if (r.ec == std::errc() && r.ptr == end && out >= 0 && out <= max) return true;
  error = "bad value for " + o.name + ": '" + o.value + "' (a whole number from 0 to " + std::to_string(max) + ")";
  return false;
}

// ---- programs -----------------------------------------------------------------------------

// Every run goes through here: the backend is chosen and installed (the headless one, the
// only one so far, with its own options), then the runtime takes over and ends the process.
[[noreturn]] void start(RunRequest request, platform::HeadlessOptions headless = {}) {
  headless.ticks_run = [] { return timing().ticks; };
  // The music is heard only in a recording; a run without one loads no soundfont.
  if (!headless.audio_path.empty()) headless.music_renderer = platform::make_fluidsynth_renderer();
  auto backend = std::make_unique<platform::HeadlessPlatform>(headless);
  if (!backend->audio_error().empty()) {
    report(backend->audio_error());
    std::exit(1);
  }
  platform::install(std::move(backend));
  run_runtime(std::move(request));
}

[[noreturn]] void start_in_window(RunRequest request, platform::DesktopOptions desktop = {}) {
  desktop.ticks_run = [] { return timing().ticks; };
  platform::install(platform::make_desktop_backend(desktop));
  run_runtime(std::move(request));
}

// The demo and an attached program open a window where there is a display and run headless
// where there is none (a terminal, a build machine).
[[noreturn]] void start_where_possible(RunRequest request) {
  if (platform::desktop_display_available()) start_in_window(std::move(request));
  start(std::move(request));
}

// The image inside a file: a raw image, an executable carrying one, or a source file that is
// assembled in memory. Reports on standard error and returns false when there is none.
bool program_image_of(const std::string& path, std::vector<uint8_t>& image, bool& bad_image) {
  std::vector<uint8_t> bytes;
  std::string error;
  bad_image = false;
  if (!read_file_bytes(path, bytes, error)) {
    report(error);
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
    if (!loc.error.empty()) report(path + ": " + loc.error);
    return false;
  }
  std::span<const uint8_t> found = image_bytes(bytes, loc);
  image.assign(found.begin(), found.end());
  return true;
}

// Only an executable with a filled-in descriptor or a PE one (whose `.mokprg` section may hold
// a program) can carry a program; every other start needs no read of the whole executable.
bool may_carry_program() {
  if (embedded_descriptor().attached()) return true;
  std::FILE* f = std::fopen(platform::host().own_executable_path().c_str(), "rb");
  if (f == nullptr) return false;
  char magic[2] = {};
  bool pe = std::fread(magic, 1, 2, f) == 2 && magic[0] == 'M' && magic[1] == 'Z';
  std::fclose(f);
  return pe;
}

// An executable with a program attached is that program and nothing else: every argument,
// `--help` and `run` included, is the program's own. Returns only when nothing is attached
// (nullopt) or the attached program cannot be found (the exit status).
std::optional<int> run_attached_program(const std::vector<std::string>& args) {
  if (!may_carry_program()) return std::nullopt;
  std::vector<uint8_t> exe;
  std::string error;
  if (!read_own_executable(exe, error)) {
    report(error);
    return kExitBadImage;
  }
  ImageLocation own = locate_own_image(exe);
  if (!own.error.empty()) {
    report(own.error);
    return kExitBadImage;
  }
  if (!own.found()) return std::nullopt;
  RunRequest request;
  std::span<const uint8_t> found = image_bytes(exe, own);
  request.image.assign(found.begin(), found.end());
  request.args = args;
  start_where_possible(std::move(request));
}

[[noreturn]] void run_demo() {
  RunRequest request;
  std::span<const uint8_t> demo = demo_image();
  request.image.assign(demo.begin(), demo.end());
  start_where_possible(std::move(request));
}

// ---- commands -----------------------------------------------------------------------------

constexpr OptionDef kRunOptions[] = {{"--headless"}, {"--seed", true}, {"--max-ticks", true}, {"--drive", true},
                                     {"--audio", true}, {"--frames", true}, {"--loop-ticks", true},
                                     {"--input", true}, {"--scale", true}, {"--cd-folder", true},
                                     {"--sandbox", true}, {"--record", true}};

// The options of the headless display: where frames go, how fast a busy loop's time runs,
// the scripted input. Returns 0, or the exit status after reporting why the option is refused.
int headless_display_option(const Option& o, platform::HeadlessOptions& headless) {
  if (o.name == "--frames") {
    // Absolute, so that a program changing its current folder still writes here.
    std::error_code ec;
    std::filesystem::create_directories(o.value, ec);
    if (o.value.empty() || !std::filesystem::is_directory(o.value)) {
      report("--frames '" + o.value + "': cannot make the folder" + (ec ? ": " + ec.message() : std::string()));
      return 2;
    }
    headless.frames_dir = std::filesystem::absolute(o.value, ec).string();
  } else if (o.name == "--loop-ticks") {
    int64_t n = 0;
    std::string error;
    if (!number_value(o, INT32_MAX, n, error) || n < 1)
      return usage_error("bad value for --loop-ticks: '" + o.value + "' (a whole number from 1 to 2147483647)",
                         kRunUsage);
    headless.loop_ticks = n;
  } else if (o.name == "--cd-folder") {
    std::error_code ec;
    if (o.value.empty() || !std::filesystem::is_directory(o.value, ec))
      return usage_error("--cd-folder " + o.value + ": no such folder", kRunUsage);
    headless.cd_folder = std::filesystem::absolute(o.value, ec).string();
  } else if (o.name == "--input") {
    std::string error;
    if (!platform::load_input_script(o.value, headless.input, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
  }
  return 0;
}

// Why the drives cannot be used with the sandbox: a drive folder outside it (links resolved).
std::string drive_outside_sandbox(const FileOptions& files) {
  if (files.sandbox.empty()) return {};
  const std::filesystem::path root = files.sandbox;
  for (const DriveMapping& d : files.drives) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::canonical(d.folder, ec);
    const std::filesystem::path rel = folder.lexically_relative(root);
    if (ec || rel.empty() || *rel.begin() == "..")
      return "--drive " + std::string(1, d.letter) + "=" + d.folder + " lies outside the --sandbox folder " + files.sandbox;
  }
  return {};
}

int cmd_run(const std::vector<std::string>& args) {
  ParsedArgs p = parse_args(args, kRunOptions, true);
  if (p.help) return show_usage(kRunUsage);
  if (!p.error.empty()) return usage_error(p.error, kRunUsage);
  RunRequest request;
  platform::HeadlessOptions headless;
  platform::DesktopOptions desktop;
  bool windowless = false;
  std::string record_path;
  for (const Option& o : p.options) {
    int64_t n = 0;
    std::string error;
    if (o.name == "--seed") {
      if (!number_value(o, UINT32_MAX, n, error)) return usage_error(error, kRunUsage);
      request.seed = static_cast<uint32_t>(n);
    } else if (o.name == "--max-ticks") {
      if (!number_value(o, INT64_MAX, n, error)) return usage_error(error, kRunUsage);
      headless.max_ticks = desktop.max_ticks = n;
    } else if (o.name == "--scale") {
      if (!number_value(o, 16, n, error) || n < 1)
        return usage_error("bad value for --scale: '" + o.value + "' (a whole number from 1 to 16)", kRunUsage);
      desktop.zoom = static_cast<int32_t>(n);
    } else if (o.name == "--headless") {
      windowless = true;
    } else if (o.name == "--audio") {
      if (o.value.empty()) return usage_error("--audio needs a file name", kRunUsage);
      headless.audio_path = o.value;
    } else if (o.name == "--drive") {
      DriveMapping d;
      if (!parse_drive_option(o.value, d, error)) return usage_error(error, kRunUsage);
      std::error_code ec;
      if (!std::filesystem::is_directory(d.folder, ec))
        return usage_error("--drive " + o.value + ": no such folder", kRunUsage);
      d.folder = std::filesystem::absolute(d.folder, ec).string();
      request.files.drives.push_back(d);
    } else if (o.name == "--sandbox") {
      std::error_code ec;
      if (o.value.empty() || !std::filesystem::is_directory(o.value, ec))
        return usage_error("--sandbox " + o.value + ": no such folder", kRunUsage);
      request.files.sandbox = std::filesystem::canonical(o.value, ec).string();
    } else if (o.name == "--record") {
      if (o.value.empty()) return usage_error("--record needs a file name", kRunUsage);
      record_path = o.value;
    } else if (int status = headless_display_option(o, headless); status != 0) {
      return status;
    }
    if (o.name == "--audio" || o.name == "--frames" || o.name == "--loop-ticks" || o.name == "--input" ||
        o.name == "--cd-folder")
      windowless = true;  // what only the headless backend records or replays
  }
  if (std::string why = drive_outside_sandbox(request.files); !why.empty()) return usage_error(why, kRunUsage);
  if (p.operands.empty()) return usage_error("run needs a FILE", kRunUsage);
  request.program_path = p.operands[0];
  request.args.assign(p.operands.begin() + 1, p.operands.end());
  if (!headless.audio_path.empty() && same_file(headless.audio_path, request.program_path))
    return usage_error("--audio " + headless.audio_path + " is the program FILE", kRunUsage);
  bool bad_image = false;
  if (!program_image_of(request.program_path, request.image, bad_image)) return bad_image ? kExitBadImage : 1;
  if (!record_path.empty() && windowless)
    return usage_error("--record records a window's input; it cannot be used with --headless or the headless options",
                       kRunUsage);
  if (!record_path.empty() && same_file(record_path, request.program_path))
    return usage_error("--record " + record_path + " is the program FILE", kRunUsage);
  if (windowless) start(std::move(request), headless);
  if (!platform::desktop_display_available()) {
    report("no display; use --headless to run without a window");
    return 2;
  }
  if (!record_path.empty()) {
    auto recorder = std::make_shared<platform::desktop::InputRecorder>();
    std::string error;
    if (!recorder->open(record_path, error)) {
      report(error);
      return 1;
    }
    desktop.recorder = std::move(recorder);
  }
  start_in_window(std::move(request), desktop);
}

struct BuildRequest {
  std::string source, out;
  bool exe = false;
};

// Why `out` must not be written: it is a file the build reads, and writing it would destroy it.
std::string refused_output(const BuildRequest& b) {
  if (same_file(b.out, b.source)) return "the output " + b.out + " is the source file; nothing was written";
  if (b.exe && same_file(b.out, platform::host().own_executable_path()))
    return "the output " + b.out + " is this runtime, which the executable is made from; nothing was written";
  return {};
}

// This runtime with `image` attached.
bool attach_to_runtime(std::vector<uint8_t>& image) {
  std::vector<uint8_t> runtime;
  std::string error;
  if (!read_own_executable(runtime, error)) {
    report(error);
    return false;
  }
  std::vector<uint8_t> exe = write_self_contained(runtime, image, error);
  if (exe.empty()) {
    report(error);
    return false;
  }
  image = std::move(exe);
  return true;
}

int build(const BuildRequest& b) {
  if (std::string why = refused_output(b); !why.empty()) {
    report(why);
    return 1;
  }
  AsmResult r = assemble_file(b.source);
  if (!r.ok) {
    std::fputs(r.diagnostics.c_str(), stderr);
    return 1;
  }
  std::vector<uint8_t> bytes = std::move(r.image);
  if (b.exe && !attach_to_runtime(bytes)) return 1;
  std::string error;
  if (!write_output_file(b.out, bytes, b.exe, error)) {
    report(error);
    return 1;
  }
  return 0;
}

constexpr OptionDef kBuildOptions[] = {{"-o", true}, {"--exe"}};

int cmd_build(const std::vector<std::string>& args) {
  ParsedArgs p = parse_args(args, kBuildOptions, false);
  if (p.help) return show_usage(kBuildUsage);
  if (!p.error.empty()) return usage_error(p.error, kBuildUsage);
  if (p.operands.size() > 1) return usage_error("build takes one SOURCE", kBuildUsage);
  BuildRequest b;
  for (const Option& o : p.options) {
    if (o.name == "-o") b.out = o.value;
    if (o.name == "--exe") b.exe = true;
  }
  if (p.operands.empty() || b.out.empty()) return usage_error("build needs SOURCE and -o OUT", kBuildUsage);
  b.source = p.operands[0];
  return build(b);
}

int cmd_dump(const std::vector<std::string>& args) {
  ParsedArgs p = parse_args(args, {}, false);
  if (p.help) return show_usage(kDumpUsage);
  if (!p.error.empty()) return usage_error(p.error, kDumpUsage);
  if (p.operands.size() != 1) return usage_error("dump takes one FILE", kDumpUsage);
  const std::string& file = p.operands[0];
  std::vector<uint8_t> image;
  bool bad_image = false;
  if (!program_image_of(file, image, bad_image)) {
    if (bad_image) report(file + " holds no program image");
    return 1;
  }
  std::string text, error;
  if (!disassemble(image, text, error)) {
    report(file + ": " + error);
    return 1;
  }
  print(text);
  return 0;
}

int dispatch(const std::vector<std::string>& args) {
  if (std::optional<int> failed = run_attached_program(args)) return *failed;
  if (args.empty()) run_demo();
  const std::string& cmd = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (cmd == "--help" || cmd == "-h" || cmd == "help") return show_usage(kUsage);
  if (cmd == "--version") {
    print(kVersion);
    return 0;
  }
  if (cmd == "run") return cmd_run(rest);
  if (cmd == "build") return cmd_build(rest);
  if (cmd == "dump") return cmd_dump(rest);
  if (cmd == "elements") return cmd_elements(rest);
  return usage_error("unknown command " + cmd);
}

}  // namespace

int main(const std::vector<std::string>& args) {
  // What the tool itself asks of the host (its own executable, for an attached program or
  // `build --exe`) goes through a backend too; a run installs a fresh one with its options.
  platform::install(std::make_unique<platform::HeadlessPlatform>());
  return finish_output(dispatch(args));
}

}  // namespace mokel::cli
