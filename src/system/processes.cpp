/*
 * Runs a command line by trying three ways in turn: as a folder change done in this process, as a
 * program with separate arguments, and as one string for the host's shell. run_command drives this
 * and turns the outcome into one result number. The text stays in code page 1250 while it is split
 * and is converted only when handed to the host.
 */
#include "system/processes.h"

#include "files/file_access.h"
#include "files/paths.h"
#include "platform/host.h"
#include "text/codepage.h"
#include "ui/console.h"

namespace mokel {
namespace {

// The cast matters where char is signed: accented letters are bytes above 127, which would be
// negative and count as blanks.
bool is_blank(char c) { return static_cast<unsigned char>(c) <= 32; }

// Step 2: the commands the runtime does itself. False when the line is not one of them.
bool own_command(std::string_view line, int32_t& result) {
  std::string_view folder;
  if (line.size() == 2 && line[1] == ':') {
    folder = line;
  } else if (line.size() >= 3 && (line[0] | 0x20) == 'c' && (line[1] | 0x20) == 'd' &&
             (line[2] == ' ' || line[2] == '\t' || line[2] == '.' || line[2] == '\\')) {
    // Only the two letters are cut, so a dot or backslash stays part of the folder: "cd.." gives
    // ".." and "cd\work" gives "\work".
    folder = line.substr(2);
    while (!folder.empty() && (folder.front() == ' ' || folder.front() == '\t')) folder.remove_prefix(1);
    while (!folder.empty() && (folder.back() == ' ' || folder.back() == '\t')) folder.remove_suffix(1);
  } else {
    return false;
  }
  result = set_current_folder(folder) ? 0 : 1;
  if (result != 0) set_file_error();
  return true;
}

// Steps 3 and 4; false when nothing could be started.
bool start(std::string_view line, bool wait, int32_t& exit_code) {
  // The sandbox is tested here and not in run_command, so folder changes still work in a sandbox.
  if (!path_state().sandbox.empty()) return false;
  platform::ProgramStart s;
  s.wait = wait;
  s.folder = host_path(current_folder());
  std::vector<std::string> words = command_words(line);
  if (!words.empty()) {
    const std::string& program = words[0];
    const bool is_path = program.find_first_of("\\/:") != std::string::npos;
    s.argv.push_back(is_path ? host_path(program) : cp1250_to_utf8(program));
    for (size_t i = 1; i < words.size(); ++i) s.argv.push_back(cp1250_to_utf8(words[i]));
    // The first word can be empty, as when the line starts with a pair of quotes around nothing;
    // such a line goes to the shell instead.
    if (!s.argv[0].empty() && platform::host().start_program(s, exit_code)) return true;
  }
  // The shell does its own splitting, so it gets the line with its quotes intact. The folder and
  // the wait setting carry over from the first attempt.
  s.argv = {cp1250_to_utf8(line)};
  s.shell = true;
  return platform::host().start_program(s, exit_code);
}

}  // namespace

std::vector<std::string> command_words(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    // Without this test, blanks at the end of the line would add an empty last word.
    if (i == line.size()) break;
    std::string word;
    bool quoted = false;
    // A quote only switches the mode and does not end a word: a"b c"d e gives "ab cd" and "e". An
    // unclosed quote runs to the end of the line, and a pair with nothing between gives an empty
    // word.
    for (; i < line.size() && (quoted || !is_blank(line[i])); ++i) {
      if (line[i] == '"') quoted = !quoted;
      else word += line[i];
    }
    words.push_back(std::move(word));
  }
  return words;
}

int32_t run_command(const Text& command, bool wait) {
  std::string_view line = command.view();
  while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
  if (line.empty()) return 0;
  int32_t result = 0;
  if (!own_command(line, result)) {
    int32_t exit_code = 0;
    if (start(line, wait, exit_code)) {
      result = wait ? exit_code : 0;
    } else {
      set_file_error();
      result = 1;
    }
  }
  // Reached after failures and folder changes too; only an empty command returns before it.
  refresh_console_title();
  return result;
}

}  // namespace mokel
