/*
 * Looks up the current drive's folder in the path layer's table on each call and asks the platform
 * about its disk, so no figure is cached between calls.
 */
#include "system/disks.h"

#include <algorithm>

#include "files/file_access.h"
#include "files/paths.h"
#include "text/codepage.h"

namespace mokel {

platform::DiskInfo current_disk() {
  platform::DiskInfo info;
  const std::string& folder = path_state().drives.folders[current_folder().drive - 'A'];
  platform::Files& fs = platform::files();
  if (!folder.empty() && fs.disk_info(folder, info)) return info;
  // The failed query may have filled some fields, so all are cleared before the type is chosen.
  info = {};
  info.drive_type = folder.empty() || fs.path_kind(folder) != platform::PathKind::Folder ? 1 : 0;
  return info;
}

void disk_label_text(Text& out) {
  std::string label = utf8_to_cp1250(current_disk().label);
  // Cutting after the conversion makes the limit count characters, not UTF-8 bytes.
  label.resize(std::min<size_t>(label.size(), 260));
  out.assign(label.data(), static_cast<int>(label.size()));
}

void set_disk_label(const Text&) { set_file_error(); }

}  // namespace mokel
