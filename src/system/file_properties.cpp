/*
 * Turns the name of the input or output file into a host path, then reads or changes that file's
 * attributes or times through the platform layer. An empty path and a refused platform call end
 * alike, with the error flag and a neutral result. Callers deal in local seconds, while the host's
 * file times are UTC, so the conversion happens here in both directions.
 */
#include "system/file_properties.h"

#include <string>

#include "files/file_access.h"
#include "files/paths.h"
#include "functions/date_time.h"
#include "system/directories.h"

namespace mokel {
namespace {

// The output file's attributes and host path; false (error flag set) when there are none.
bool output_info(std::string& host, platform::FileInfo& info) {
  const Text& name = files_state().output.name;
  // An empty name is not passed to host_path; it leaves host empty and so takes the same failure
  // branch as a file that cannot be read.
  host = name.empty() ? std::string() : host_path(name.view());
  if (host.empty() || !platform::files().file_info(host, info)) {
    set_file_error();
    return false;
  }
  return true;
}

}  // namespace

bool input_attribute(uint32_t bit) {
  close_files();
  const Text& name = files_state().input.name;
  const std::string host = name.empty() ? std::string() : host_path(name.view());
  platform::FileInfo info;
  if (host.empty() || !platform::files().file_info(host, info)) {
    set_file_error();
    return false;
  }
  return (info.attributes & bit) != 0;
}

void set_output_attribute(uint32_t bit, bool on) {
  close_files();
  std::string host;
  platform::FileInfo info;
  if (!output_info(host, info)) return;
  const uint32_t changed = on ? (info.attributes | bit) : (info.attributes & ~bit);
  if (changed == info.attributes) return;
  // These two bits can be read but are left out of what is written. They are masked only after the
  // comparison above, because masking earlier would make a file that has either bit look changed
  // on every call.
  const uint32_t kept = changed & ~(platform::kAttrCompressed | platform::kAttrDirectory);
  if (!platform::files().set_file_attributes(host, kept)) set_file_error();
}

long double input_file_time(platform::FileTime which) {
  close_files();
  // find_first resolves wildcards and its result serves directly as the host path, so host_path is
  // not called here.
  const std::string host = find_first(files_state().input.name);
  platform::FileInfo info;
  if (host.empty() || !platform::files().file_info(host, info)) {
    set_file_error();
    return 0;
  }
  const int64_t t = which == platform::FileTime::Created    ? info.created
                    : which == platform::FileTime::Accessed ? info.accessed
                                                            : info.modified;
  // The shift to local time comes before the conversion to seconds; set_output_file_time undoes
  // the two steps in reverse order.
  return seconds_of_file_time(utc_to_local(t));
}

void set_output_file_time(platform::FileTime which, long double local_seconds) {
  const int64_t t = local_to_utc(file_time_of_seconds(local_seconds));
  close_files();
  if (!open_output()) return;  // the flag is set
  const std::string host = host_path(files_state().output.name.view());
  if (host.empty() || !platform::files().set_file_time(host, which, t)) set_file_error();
}

}  // namespace mokel
