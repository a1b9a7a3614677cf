#include "base/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mokel {

namespace {

// "cannot open" while the file is being found and opened, "cannot read" once its size is
// known or its bytes are being read.
bool fail(const char* verb, const std::string& path, const std::string& why, std::string& error) {
  error = std::string(verb) + " '" + path + "': " + why;
  return false;
}

bool fail_errno(const char* verb, const std::string& path, int err, std::string& error) {
  if (err == ENOENT) return fail(verb, path, "no such file", error);
  if (err == EISDIR) return fail(verb, path, "is a directory", error);
  return fail(verb, path, std::strerror(err), error);
}

// Refuses anything but a regular file no larger than the limit.
bool check_kind_and_size(const std::string& path, const struct stat& st, std::string& error) {
  if (S_ISDIR(st.st_mode)) return fail("cannot open", path, "is a directory", error);
  if (!S_ISREG(st.st_mode)) return fail("cannot open", path, "is not a regular file", error);
  if (st.st_size > kMaxFileBytes)
    return fail("cannot read", path, "too large (" + std::to_string(st.st_size) + " bytes, at most " +
                          std::to_string(kMaxFileBytes) + ")", error);
  return true;
}

// Reads up to the end; a file that grows past the limit while it is
// being read is refused rather than cut.
bool read_all(int fd, const std::string& path, int64_t expected, std::vector<uint8_t>& out,
              std::string& error) {
  out.reserve(static_cast<size_t>(expected));
  uint8_t chunk[65536];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail_errno("cannot read", path, errno, error);
    if (got == 0) return true;
    if (static_cast<int64_t>(out.size()) + got > kMaxFileBytes)
      return fail("cannot read", path, "too large (it grew past " + std::to_string(kMaxFileBytes) + " bytes)", error);
    out.insert(out.end(), chunk, chunk + got);
  }
}

}  // namespace

bool read_file_bytes(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return fail_errno("cannot open", path, errno, error);
  if (!check_kind_and_size(path, st, error)) return false;
  // O_NONBLOCK: should the path have been replaced by a FIFO since the stat, opening it must
  // not wait for a writer; the second check below then refuses it.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail_errno("cannot open", path, errno, error);
  bool ok = ::fstat(fd, &st) == 0 ? check_kind_and_size(path, st, error) : fail_errno("cannot open", path, errno, error);
  ok = ok && read_all(fd, path, st.st_size, out, error);
  ::close(fd);
  if (!ok) out.clear();
  return ok;
}

}  // namespace mokel
