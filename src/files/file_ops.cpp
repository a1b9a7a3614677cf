/*
 * Works on the files as a whole, by name, on top of the shared state and the open calls of the
 * file access layer. Operations that change a name or touch a named file close both files first,
 * which writes out pending bytes and drops the handles, and then work from the names. Setting a
 * position or the text length closes nothing, and input_file_size only flushes. Failures set the
 * shared error flag, through fail where false is returned.
 */
#include "files/file_ops.h"

#include <algorithm>

#include "files/file_access.h"
#include "files/paths.h"
#include "platform/files.h"
#include "text/number_text.h"

namespace mokel {
namespace {

platform::Files& fs() { return platform::files(); }

bool fail() {
  set_file_error();
  return false;
}

int32_t position_of(long double x) { return std::max(0, nearest_int(double(x))); }

// Copy or move between the two names.
bool transfer(bool (platform::Files::*op)(const std::string&, const std::string&)) {
  close_files();
  FilesState& s = files_state();
  if (s.input.name.empty() || s.output.name.empty()) return fail();
  // The positions are reset before the operation runs, so they are 0 even when it fails; with a
  // name missing they stay as they were.
  s.input.pos = 0;
  s.output.pos = 0;
  const std::string from = host_path(s.input.name.view());
  const std::string to = host_path(s.output.name.view());
  if (from.empty() || to.empty() || !(fs().*op)(from, to)) return fail();
  return true;
}

bool create_once(const std::string& host) {
  const platform::FileHandle h = fs().open_file(host, platform::OpenMode::CreateAlways);
  if (h == platform::kNoFile) return false;
  fs().close_file(h);
  return true;
}

}  // namespace

void set_input_name(const Text& name) {
  close_files();
  files_state().input.pos = 0;
  files_state().input.name = name;
}

void set_output_name(const Text& name) {
  close_files();
  files_state().output.pos = 0;
  files_state().output.name = name;
}

// The cache and the pending run are left alone: the next buffered read or write compares the new
// position with them, and refills or flushes when it falls outside.
void set_input_pos(long double x) { files_state().input.pos = position_of(x); }
void set_output_pos(long double x) { files_state().output.pos = position_of(x); }

void set_text_length(long double x) { files_state().text_length = std::max(1, nearest_int(double(x))); }

int64_t input_file_size() {
  flush_output();
  if (!open_input()) return 0;
  const int64_t size = fs().file_size(files_state().input.handle);
  if (size < 0) {
    set_file_error();
    return 0;
  }
  return size;
}

void set_output_file_size(long double x) {
  // Pending bytes must reach the file before it is resized, or a later flush could lengthen it
  // again.
  close_files();
  if (!open_output()) return;
  if (!fs().set_file_size(files_state().output.handle, position_of(x))) set_file_error();
}

bool create_file(const Text& name) {
  close_files();
  const std::string_view n = name.view();
  if (n.empty() || n.back() == '\\' || n.back() == '/') return fail();
  std::string host = host_path(n);
  if (host.empty()) return fail();
  if (create_once(host)) return true;
  const platform::PathKind kind = fs().path_kind(host);
  if (kind == platform::PathKind::None) {
    const size_t cut = n.find_last_of("\\/");
    // For "a\b\c.txt" the cut is at 3 and the folders made are "a\b". A separator at index 0
    // leaves no folder part, so nothing is made.
    if (cut != std::string_view::npos && cut > 0 && make_folders(n.substr(0, cut))) {
      host = host_path(n);
      if (!host.empty() && create_once(host)) return true;
    }
    return fail();
  }
  // Something is there; unless it is a folder, the file exists.
  return kind != platform::PathKind::Folder ? true : fail();
}

bool delete_file(const Text& name) {
  close_files();
  if (name.empty()) return fail();
  const std::string host = host_path(name.view());
  if (host.empty() || !(fs().delete_file(host) || fs().remove_folder(host))) return fail();
  return true;
}

bool copy_input_to_output() { return transfer(&platform::Files::copy_file); }
bool move_input_to_output() { return transfer(&platform::Files::move_file); }

}  // namespace mokel
