#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace mokel::cli {
namespace {

namespace fs = std::filesystem;

bool fail(const std::string& path, int err, std::string& error) {
  error = "cannot write " + path + ": " + std::strerror(err);
  return false;
}

// The file a write to `path` replaces: what a symbolic link names when that exists (renaming
// onto the link would replace the link itself), else `path`.
fs::path write_target(const std::string& path) {
  std::error_code ec;
  if (fs::is_symlink(path, ec)) {
    fs::path target = fs::canonical(path, ec);
    if (!ec) return target;
  }
  return path;
}

// A hidden name beside the target; mkstemp fills in the X's. The target's name is cut so the
// temporary name stays within the folder's name length limit.
std::string temporary_name(const fs::path& target) {
  fs::path folder = target.parent_path();
  std::string name = target.filename().string().substr(0, 200);
  return (folder.empty() ? fs::path(".") : folder) / ("." + name + ".XXXXXX");
}

bool write_all(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// mkstemp creates the file private (0600); the output gets the mode a plain create would give.
mode_t new_file_mode(bool executable) {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return (executable ? 0777 : 0666) & ~mask;
}

}  // namespace

bool write_output_file(const std::string& path, std::span<const uint8_t> bytes, bool executable,
                       std::string& error) {
  fs::path target = write_target(path);
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(path, EISDIR, error);
  std::string temporary = temporary_name(target);
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) return fail(path, errno, error);
  // fsync before the rename: a full disk may only show when the data is flushed, and the
  // rename must never put a file in place whose contents are not really there.
  bool ok = write_all(fd, bytes) && ::fchmod(fd, new_file_mode(executable)) == 0 && ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok) ok = false, err = errno;
  if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) ok = false, err = errno;
  if (ok) return true;
  ::unlink(temporary.c_str());
  return fail(path, err, error);
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace mokel::cli
