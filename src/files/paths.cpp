/*
 * Translates program file names to host paths and back, with the drive table, sandbox and current
 * folder in one shared PathState. A name passes through parse_program_path, which works on text
 * alone, then walk, which looks on the host for the spelling that exists, then inside_sandbox,
 * which compares paths with their links resolved. apply_file_options belongs before the first use
 * of names, since it fills the table these steps read and makes the current folder unknown again.
 */
#include "files/paths.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "text/codepage.h"

namespace mokel {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Characters no component of such a name may hold.
bool forbidden_in_name(unsigned char c) {
  // The test for codes below 32 also keeps 0 away from strchr, which would find it as the end of
  // the list.
  return c < 32 || std::strchr("<>:\"|?*", c) != nullptr;
}

// "a/b/../c" relative to "/" as "/a/c": the components of an absolute host path with "."
// and ".." resolved; ".." at the root stays there.
std::string normal_host_path(std::string_view p) {
  // Works on the text alone, without looking at links: "/srv//x/../y/." skips the empty part, pops
  // x and gives "/srv/y".
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view c = p.substr(i, j - i);
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!c.empty() && c != ".") {
      parts.push_back(c);
    }
    i = j + 1;
  }
  std::string out;
  for (std::string_view c : parts) {
    out += '/';
    out += c;
  }
  return out.empty() ? "/" : out;
}

std::string join_host(const std::string& folder, std::string_view name) {
  std::string out = folder;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string lower_cp1250(std::string_view s) {
  std::string out(s);
  const char* lower = cp1250_lower_table();
  for (char& c : out) c = lower[static_cast<unsigned char>(c)];
  return out;
}

// The entry of `folder` whose name equals `part` (code page 1250) but for case: the first in
// byte order when there are several. Host names the code page cannot spell never match.
std::string find_ignoring_case(const std::string& folder, const std::string& part) {
  std::vector<std::string> names;
  if (!platform::files().list_folder(folder, names)) return {};
  const std::string key = lower_cp1250(part);
  std::string best;
  for (const std::string& name : names) {
    const std::string cp = utf8_to_cp1250(name);
    // The name must survive the way to code page 1250 and back; otherwise one with replaced
    // characters could match a part it does not spell.
    if (cp1250_to_utf8(cp) != name || lower_cp1250(cp) != key) continue;
    // Taking the smallest makes the result independent of the listing order: for "data", with
    // "Data" and "DATA" present, "DATA" is taken.
    if (best.empty() || name < best) best = name;
  }
  return best;
}

// The host path of `path`, each component taken as it exists (in any case) while it does;
// from the first one that exists in no case on, components are kept as given. With
// `create`, each missing component is made a folder instead; false when that fails or a
// component on the way is not a folder.
bool walk(const ProgramPath& path, bool create, std::string& host) {
  const int d = path.drive - 'A';
  if (d < 0 || d >= kDriveCount || path_state().drives.folders[d].empty()) return false;
  platform::Files& fs = platform::files();
  host = path_state().drives.folders[d];
  bool missing = false;  // a component above is missing: nothing below it exists
  for (size_t i = 0; i < path.parts.size(); ++i) {
    const std::string& part = path.parts[i];
    const std::string given = join_host(host, cp1250_to_utf8(part));
    // The exact spelling is tried first. With C: as "/", just /data on disk and C:\Data\new\x
    // asked for, "Data" becomes "data", "new" is found nowhere and sets missing, and x is joined
    // without a lookup: /data/new/x.
    if (!missing && fs.path_kind(given) == platform::PathKind::None) {
      const std::string found = find_ignoring_case(host, part);
      if (found.empty()) {
        missing = true;
      } else {
        host = join_host(host, found);
        if (create && fs.path_kind(host) != platform::PathKind::Folder) return false;
        continue;
      }
    }
    host = given;
    if (!create) continue;
    if (missing) {
      // A failed make_folder is accepted when a folder stands there all the same, such as one made
      // by another program meanwhile.
      if (!fs.make_folder(host) && fs.path_kind(host) != platform::PathKind::Folder) return false;
      missing = false;  // it exists now
    } else if (fs.path_kind(host) != platform::PathKind::Folder) {
      return false;
    }
  }
  return true;
}

}  // namespace

DriveTable DriveTable::defaults() {
  DriveTable t;
  t.folders['C' - 'A'] = "/";
  return t;
}

bool parse_drive_option(std::string_view value, DriveMapping& out, std::string& error) {
  const bool letter = value.size() >= 1 && ((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z'));
  if (!letter || value.size() < 3 || value[1] != '=') {
    error = "bad value for --drive: '" + std::string(value) + "' (a drive letter, '=' and a folder: D=/path)";
    return false;
  }
  // Clearing bit 0x20 makes an ASCII letter upper case: 'd' (0x64) becomes 'D' (0x44).
  out.letter = static_cast<char>(value[0] & ~0x20);
  out.folder = std::string(value.substr(2));
  return true;
}

PathState& path_state() {
  static PathState state;
  return state;
}

void reset_paths() { path_state() = PathState{}; }

// `path` is `folder` or lies below it.
static bool lies_in(const std::string& path, const std::string& folder) {
  // The root needs its own case, as the test below expects a "/" right after the folder's text.
  // That test keeps "/srv/box2" out of "/srv/box".
  if (folder == "/") return !path.empty() && path[0] == '/';
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

void apply_file_options(const FileOptions& options) {
  PathState& s = path_state();
  if (!options.sandbox.empty()) {
    // Links are resolved because inside_sandbox compares resolved paths with this root; a link
    // left in its text would keep them from matching.
    std::string root = platform::files().resolved_path(normal_host_path(options.sandbox));
    s.sandbox = root.empty() ? normal_host_path(options.sandbox) : root;
    // C: is set before the drives are applied, so that an entry for C can replace it. The sandbox
    // check comes last because it needs the finished table.
    s.drives.folders['C' - 'A'] = s.sandbox;
  }
  for (const DriveMapping& m : options.drives) {
    const int d = m.letter - 'A';
    if (d < 0 || d >= kDriveCount || m.folder.empty()) continue;
    std::string folder = m.folder;
    if (folder[0] != '/') folder = join_host(platform::files().current_folder(), folder);
    path_state().drives.folders[d] = normal_host_path(folder);
  }
  if (!s.sandbox.empty())
    for (std::string& f : s.drives.folders)
      if (!f.empty() && !inside_sandbox(f)) f.clear();
  path_state().current_known = false;  // the table decides which drive holds it
}

bool parse_program_path(std::string_view name, const ProgramPath& current, ProgramPath& out) {
  name = name.substr(0, std::min(name.size(), name.find('\0')));
  if (name.empty()) return false;
  ProgramPath p;
  std::string_view rest = name;
  if (name.size() >= 2 && name[1] == ':') {
    const char c = static_cast<char>(name[0] & ~0x20);
    if (c < 'A' || c > 'Z') return false;
    p.drive = c;
    rest = name.substr(2);
    // One current folder is kept, not one per drive: with C:\Games current, "C:x" is C:\Games\x
    // but "D:x" is D:\x.
    if ((rest.empty() || !is_separator(rest[0])) && c == current.drive) p.parts = current.parts;
  } else if (name.size() >= 2 && is_separator(name[0]) && is_separator(name[1])) {
    return false;  // a network name
  } else {
    p.drive = current.drive;
    if (!is_separator(name[0])) p.parts = current.parts;
  }
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !is_separator(rest[j])) ++j;
    std::string_view c = rest.substr(i, j - i);
    i = j + 1;
    if (c.empty() || c == ".") continue;
    // This test must precede the trimming of trailing dots, which would reduce ".." to nothing and
    // refuse the name, as happens with "...". With C:\Games current, "..\Data.\x" pops Games,
    // trims "Data." and gives C:\Data\x.
    if (c == "..") {
      if (!p.parts.empty()) p.parts.pop_back();
      continue;
    }
    while (!c.empty() && (c.back() == '.' || c.back() == ' ')) c.remove_suffix(1);
    if (c.empty()) return false;
    for (char ch : c)
      if (forbidden_in_name(static_cast<unsigned char>(ch))) return false;
    p.parts.emplace_back(c);
  }
  out = std::move(p);
  return true;
}

std::string program_path_text(const ProgramPath& path) {
  // The braces make a string of these two characters; parentheses would take them as a count and a
  // fill character.
  std::string out{path.drive, ':'};
  for (const std::string& part : path.parts) {
    out += '\\';
    out += part;
  }
  // A bare "C:" would be parsed as the current folder when C is the current drive, so the root
  // needs its separator.
  if (path.parts.empty()) out += '\\';
  return out;
}

bool inside_sandbox(const std::string& host) {
  const std::string& root = path_state().sandbox;
  if (root.empty()) return true;
  // A path that cannot be resolved counts as outside.
  const std::string resolved = platform::files().resolved_path(host);
  return !resolved.empty() && lies_in(resolved, root);
}

std::string host_path(const ProgramPath& path) {
  std::string host;
  return walk(path, false, host) && inside_sandbox(host) ? host : std::string();
}

std::string host_path(std::string_view program_name) {
  ProgramPath p;
  if (!parse_program_path(program_name, current_folder(), p)) return {};
  return host_path(p);
}

bool program_path_of_host(const std::string& host, ProgramPath& out) {
  if (host.empty() || host[0] != '/') return false;
  const std::string h = normal_host_path(host);
  int best = -1;
  size_t best_len = 0;
  for (int d = 0; d < kDriveCount; ++d) {
    const std::string& f = path_state().drives.folders[d];
    if (f.empty()) continue;
    const bool holds = f == "/" || h == f || (h.size() > f.size() && h.compare(0, f.size(), f) == 0 && h[f.size()] == '/');
    // The longest folder wins, and the first letter among equals. With C: as "/" and D: as
    // "/home/me", "/home/me/x" becomes D:\x.
    if (holds && (best < 0 || f.size() > best_len)) {
      best = d;
      best_len = f.size();
    }
  }
  if (best < 0) return false;
  ProgramPath p;
  p.drive = static_cast<char>('A' + best);
  // The rest begins with "/" unless the folder is "/" itself, whose separator is cut off with it;
  // the j > i test below skips the empty part.
  std::string_view rest = std::string_view(h).substr(best_len);
  size_t i = 0;
  while (i < rest.size()) {
    size_t j = rest.find('/', i);
    if (j == std::string_view::npos) j = rest.size();
    if (j > i) p.parts.push_back(utf8_to_cp1250(rest.substr(i, j - i)));
    i = j + 1;
  }
  out = std::move(p);
  return true;
}

// The reference leads into the shared state, so a later set_current_folder or reset_paths changes
// what it shows.
const ProgramPath& current_folder() {
  PathState& s = path_state();
  if (!s.current_known) {
    if (!program_path_of_host(platform::files().current_folder(), s.current)) s.current = ProgramPath{};
    s.current_known = true;
  }
  return s.current;
}

bool set_current_folder(std::string_view program_name) {
  ProgramPath p;
  // Calling current_folder() here also sets current_known. Without that, the next call would
  // replace the folder stored below with the host's.
  if (!parse_program_path(program_name, current_folder(), p)) return false;
  const std::string host = host_path(p);
  if (host.empty() || platform::files().path_kind(host) != platform::PathKind::Folder) return false;
  path_state().current = std::move(p);
  return true;
}

// In a sandbox the folders are made only when the path, as far as it exists, stays inside.
bool make_folders(std::string_view program_name) {
  ProgramPath p;
  std::string host;
  // host_path walks without creating and tests the sandbox. It must come first, since walk with
  // create makes folders as it goes and does not remove them when a later one fails.
  return parse_program_path(program_name, current_folder(), p) && !host_path(p).empty() && walk(p, true, host);
}

}  // namespace mokel
