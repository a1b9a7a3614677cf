// Writing the files the `mokel` command produces, so that a failure never costs the user data.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace mokel::cli {

// Puts `bytes` at `path` through a temporary file in the same folder that is renamed into
// place: a failed write leaves no half-written file, and a file already at `path` stays as it
// was. A symbolic link to an existing file is followed (that file is replaced, the link
// stays). The new file gets the mode a newly created file gets under the umask, with the
// execute bits when `executable`. On failure `error` is "cannot write PATH: REASON".
bool write_output_file(const std::string& path, std::span<const uint8_t> bytes, bool executable,
                       std::string& error);

// True when both paths name the same existing file: the same device and inode, so another
// spelling of the path, a hard link and a symbolic link all count.
bool same_file(const std::string& a, const std::string& b);

}  // namespace mokel::cli
