#include "core/command_line.h"

namespace mokel {

std::string quote_windows_arg(std::string_view word) {
  if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(word);
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      backslashes++;
      continue;
    }
    // Backslashes are literal unless they precede a quote: then each one is doubled.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, '\\');  // before the closing quote
  out.push_back('"');
  return out;
}

std::string windows_command_line(std::string_view program, const std::vector<std::string>& args) {
  std::string line = quote_windows_arg(program);
  for (const std::string& a : args) {
    line.push_back(' ');
    line += quote_windows_arg(a);
  }
  return line;
}

std::vector<std::string> split_windows_command_line(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0, n = line.size();
  while (true) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) i++;
    if (i >= n) break;
    std::string word;
    bool quoted = false;
    while (i < n && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      size_t backslashes = 0;
      while (i < n && line[i] == '\\') backslashes++, i++;
      if (i < n && line[i] == '"') {
        word.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          word.push_back('"');
        } else if (quoted && i + 1 < n && line[i + 1] == '"') {
          word.push_back('"');  // "" inside quotes is a literal quote
          i++;
        } else {
          quoted = !quoted;
        }
        i++;
      } else {
        word.append(backslashes, '\\');
        if (i < n && (quoted || (line[i] != ' ' && line[i] != '\t'))) word.push_back(line[i++]);
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

std::string windows_path(std::string_view posix_path) {
  std::string out = "C:";
  for (char c : posix_path) out.push_back(c == '/' ? '\\' : c);
  if (out == "C:") out += '\\';
  return out;
}

}  // namespace mokel
