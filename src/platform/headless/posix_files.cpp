/*
 * Carries out file and folder commands as POSIX system calls, with the descriptor itself as the
 * file handle. Files are opened only if they are regular, and each read or write names its own
 * offset, so calls do not depend on a shared file position. Failures are reported through the
 * return value, such as false, -1 or kNoFile, without the reason. Copying and moving both treat an
 * existing target as a failure.
 */
#include "platform/headless/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

namespace mokel::platform {
namespace {

// Opens `path` and keeps it only when it is a regular file. O_NONBLOCK makes opening a FIFO
// return at once instead of waiting for its other end; the check then refuses it.
int open_regular(const std::string& path, int flags, mode_t mode = 0666) {
  // O_CLOEXEC closes the descriptor when an exec starts another program. `mode` matters only with
  // O_CREAT, and the umask reduces it.
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st;
  // Asks about the open descriptor rather than the path, so the answer holds for this very file
  // even if the path is renamed meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Copies the whole of `in` to `out`.
bool copy_all(int in, int out) {
  uint8_t chunk[65536];
  for (;;) {
    ssize_t got = ::read(in, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    // write may take fewer bytes than asked: if 4096 of 65536 go out, the next round sends the
    // other 61440.
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(out, chunk + done, size_t(got - done));
      if (put < 0 && errno == EINTR) continue;
      // Zero is a failure too, since repeating a write that makes no progress might never end.
      if (put <= 0) return false;
      done += put;
    }
  }
}

}  // namespace

FileHandle PosixFiles::open_file(const std::string& path, OpenMode mode) {
  int fd = -1;
  switch (mode) {
    case OpenMode::Read: fd = open_regular(path, O_RDONLY); break;
    // Creates a missing file but keeps the contents of an existing one.
    case OpenMode::Write: fd = open_regular(path, O_WRONLY | O_CREAT); break;
    case OpenMode::CreateAlways:
      // Emptied only once it is known to be a regular file.
      fd = open_regular(path, O_RDWR | O_CREAT);
      if (fd >= 0 && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        fd = -1;
      }
      break;
  }
  return fd < 0 ? kNoFile : static_cast<FileHandle>(fd);
}

// Gives fewer than `n` bytes only at the end of the file. An error gives -1 even when earlier
// rounds have read something.
int64_t PosixFiles::read_file_at(FileHandle f, int64_t offset, uint8_t* out, int64_t n) {
  if (f < 0 || offset < 0 || n < 0) return -1;
  int64_t done = 0;
  while (done < n) {
    ssize_t got = ::pread(f, out + done, size_t(n - done), off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += got;
  }
  return done;
}

// Unlike reading, an error after a partial write gives the number of bytes already written; -1
// means that none were.
int64_t PosixFiles::write_file_at(FileHandle f, int64_t offset, const uint8_t* data, int64_t n) {
  if (f < 0 || offset < 0 || n < 0) return -1;
  int64_t done = 0;
  while (done < n) {
    ssize_t put = ::pwrite(f, data + done, size_t(n - done), off_t(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return done > 0 ? done : -1;
    if (put == 0) break;
    done += put;
  }
  return done;
}

int64_t PosixFiles::file_size(FileHandle f) {
  struct stat st;
  if (f < 0 || ::fstat(f, &st) != 0) return -1;
  return st.st_size;
}

// Growing the file fills the new part with zeros; shrinking it cuts off the end.
bool PosixFiles::set_file_size(FileHandle f, int64_t size) {
  return f >= 0 && size >= 0 && ::ftruncate(f, off_t(size)) == 0;
}

bool PosixFiles::close_file(FileHandle f) { return f >= 0 && ::close(f) == 0; }

// stat follows symbolic links, so a link to a folder is a Folder and a dangling link is None.
PathKind PosixFiles::path_kind(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return PathKind::None;
  if (S_ISREG(st.st_mode)) return PathKind::File;
  if (S_ISDIR(st.st_mode)) return PathKind::Folder;
  return PathKind::Other;
}

// The names are bare, without the folder, and in the order the file system gives them, not sorted.
bool PosixFiles::list_folder(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  DIR* d = ::opendir(path.c_str());
  if (d == nullptr) return false;
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(d);
  return true;
}

bool PosixFiles::delete_file(const std::string& path) {
  struct stat st;
  // unlink would also remove a symbolic link to a folder, or a FIFO; only files go here.
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

// rmdir refuses a folder that still has entries.
bool PosixFiles::remove_folder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

bool PosixFiles::make_folder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool PosixFiles::copy_file(const std::string& from, const std::string& to) {
  const int in = open_regular(from, O_RDONLY);
  if (in < 0) return false;
  struct stat st;
  // The copy gets the source's permission bits, less the umask.
  const mode_t mode = ::fstat(in, &st) == 0 ? (st.st_mode & 0777) : 0666;
  // O_EXCL: an existing target (a dangling link included) is never overwritten.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = copy_all(in, out);
  // The close comes first in the expression so that it also runs after a failed copy. Its result
  // counts because some file systems report a write error only then.
  ok = (::close(out) == 0) && ok;
  ::close(in);
  // Removes the incomplete copy; O_EXCL ensures that the file was created by this call.
  if (!ok) ::unlink(to.c_str());
  return ok;
}

bool PosixFiles::move_file(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // An unsupported flag or call gives one of these two errors. Others, such as EEXIST for a target
  // that exists, are final.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: look first.
  struct stat st;
  // lstat does not follow links, so a dangling link counts as an existing target.
  if (::lstat(to.c_str(), &st) == 0) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

std::string PosixFiles::current_folder() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string();
}

}  // namespace mokel::platform
