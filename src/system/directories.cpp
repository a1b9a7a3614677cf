/*
 * Program names are turned into host paths by the path layer, and the functions here add the
 * folder commands and the search on top. A search splits the name at its last component, asks the
 * host directly when that holds no wildcard, and otherwise lists the folder and matches each
 * entry. The existence test answers bare drive names from the drive table and leaves the rest to
 * the search.
 */
#include "system/directories.h"

#include <vector>

#include "files/file_access.h"
#include "files/paths.h"
#include "platform/files.h"
#include "text/codepage.h"

namespace mokel {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The drive letter's folder in the table; empty when the letter names no drive.
const std::string& drive_folder(char letter) {
  // The result is a reference, so the empty answer needs a string that outlives the call.
  static const std::string none;
  // Clearing bit 0x20 folds case: 'c' (0x63) becomes 'C' (0x43). The range check then keeps the
  // index within 0 to 25.
  const char c = static_cast<char>(letter & ~0x20);
  if (c < 'A' || c > 'Z') return none;
  return path_state().drives.folders[c - 'A'];
}

// The name up to its first 0 byte, as the path layer reads it.
std::string_view name_view(const Text& name) {
  std::string_view n = name.view();
  return n.substr(0, std::min(n.size(), n.find('\0')));
}

}  // namespace

void current_dir_text(Text& out) {
  const std::string text = program_path_text(current_folder());
  out.assign(text.data(), static_cast<int>(text.size()));
}

void change_dir(const Text& name) {
  if (!set_current_folder(name.view())) set_file_error();
}

bool create_dir(const Text& name) {
  // Runs before the name is checked, so even a call that fails on an empty name closes the files.
  close_files();
  if (name.empty() || !make_folders(name.view())) {
    set_file_error();
    return false;
  }
  return true;
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
  // Matched literally, this pattern would demand a dot and miss a name such as README.
  if (pattern == "*.*") return true;
  const char* lower = cp1250_lower_table();
  auto same = [lower](char a, char b) {
    return lower[static_cast<unsigned char>(a)] == lower[static_cast<unsigned char>(b)];
  };
  // The classic backtracking match: on a mismatch the last * takes one character more.
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  // With a*bc on abbc, the star first takes nothing and b matches, then c fails against the second
  // b; the star takes one b, and bc matches the rest.
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && same(pattern[p], name[n])))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up, so only stars may remain: ab* matches ab, but ab? does not.
  return p == pattern.size();
}

std::string find_first(const Text& name) {
  const std::string_view n = name_view(name);
  if (n.empty()) return {};
  size_t start = 0;
  for (size_t i = 0; i < n.size(); ++i)
    if (is_separator(n[i])) start = i + 1;
  // A drive without a separator still counts as the folder part: C:*.wav splits into C: and *.wav,
  // as C:\Data\*.wav splits after its last backslash.
  if (start == 0 && n.size() >= 2 && n[1] == ':') start = 2;
  const std::string_view pattern = n.substr(start);
  platform::Files& fs = platform::files();
  if (pattern.find_first_of("*?") == std::string_view::npos) {
    const std::string host = host_path(n);
    return host.empty() || fs.path_kind(host) == platform::PathKind::None ? std::string() : host;
  }
  const std::string_view folder_name = n.substr(0, start);
  const std::string folder = folder_name.empty() ? host_path(current_folder()) : host_path(folder_name);
  std::vector<std::string> entries;
  if (folder.empty() || !fs.list_folder(folder, entries)) return {};
  std::string best;
  for (const std::string& entry : entries) {
    // The pattern is in code page bytes, so the entry is matched in that form, where ? covers one
    // letter even if UTF-8 spends two bytes on it.
    const std::string cp = utf8_to_cp1250(entry);
    if (cp1250_to_utf8(cp) != entry || !wildcard_match(pattern, cp)) continue;  // a name the code page cannot spell
    // Keeping the smallest makes the answer independent of the listing order.
    if (best.empty() || entry < best) best = entry;
  }
  if (best.empty()) return {};
  // The root already ends in a slash, so it is dropped to give /a.wav, not //a.wav.
  const std::string found = (folder == "/" ? "" : folder) + "/" + best;
  // This path was joined here, not returned by host_path, so it is tested itself; if refused, no
  // later match is tried.
  return inside_sandbox(found) ? found : std::string();
}

bool file_exists(const Text& name) {
  const std::string_view n = name.view();
  if (n.empty()) return false;
  if (n.size() == 2 && n[1] == ':') return !drive_folder(n[0]).empty();
  if (n.size() == 3 && n[1] == ':' && n[2] == '\\') {
    const std::string& folder = drive_folder(n[0]);
    return !folder.empty() && platform::files().path_kind(folder) == platform::PathKind::Folder;
  }
  return !find_first(name).empty();
}

}  // namespace mokel
