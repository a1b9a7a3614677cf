/*
 * Translates between the host system and the values the program works with: file attributes,
 * times, disk data, resolved paths, started programs and the clock. File times are kept as
 * 100-nanosecond units from 1601 and converted on the way in and out; attributes are derived from
 * permission bits, file type and name. A program is started by fork and exec, with a pipe that
 * tells the parent whether the exec succeeded. One that is not waited for goes through a second
 * fork, so this process has only the short-lived middle process to reap.
 */
#include "platform/headless/posix_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/headless/posix_files.h"

namespace mokel::platform {
namespace {

// 100-nanosecond units from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpoch = 116444736000000000;
constexpr int64_t kUnitsPerSecond = 10000000;

// Anything finer than a unit is dropped: 1 s and 250 ns give 10000002 units after the epoch.
int64_t file_time_of(int64_t sec, int64_t nsec) { return (sec * kUnitsPerSecond) + nsec / 100 + kUnixEpoch; }

timespec timespec_of(int64_t file_time) {
  const int64_t unix_units = file_time - kUnixEpoch;
  int64_t sec = unix_units / kUnitsPerSecond, rest = unix_units % kUnitsPerSecond;
  // Division truncates towards zero, so a time before 1970 can leave a negative rest, while
  // tv_nsec must not be negative. One unit before the epoch gives sec 0 and rest -1, which become
  // -1 and 9999999, that is 999999900 ns.
  if (rest < 0) {
    rest += kUnitsPerSecond;
    sec -= 1;
  }
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(sec);
  ts.tv_nsec = static_cast<long>(rest * 100);
  return ts;
}

// Only the last part of the path counts, and the names `.` and `..` are not hidden. A path that
// ends in a slash has an empty last part and is not hidden either.
bool hidden_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.size() > 1 && name[0] == '.' && name != "..";
}

// Read-only means that nobody has a write bit, whoever is running. Of `st` only st_mode is read,
// and file_info relies on this when it fills in no other field.
uint32_t attributes_of(const std::string& path, const struct stat& st) {
  uint32_t a = 0;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) a |= kAttrReadOnly;
  if (hidden_name(path)) a |= kAttrHidden;
  if (S_ISDIR(st.st_mode)) a |= kAttrDirectory;
  if (S_ISREG(st.st_mode)) a |= kAttrArchive;
  return a;
}

// The type a drive of this file system would report.
int32_t drive_type_of(const struct statfs& fs) {
  // Network file systems give 4, optical disc formats 5, memory-backed ones 6, and whatever is not
  // listed 3.
  switch (static_cast<uint64_t>(fs.f_type)) {
    case 0x6969:      // nfs
    case 0x517B:      // smb
    case 0xFF534D42:  // cifs
    case 0xFE534D42:  // smb2
      return 4;
    case 0x9660:      // iso9660
    case 0x15013346:  // udf
      return 5;
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
      return 6;
    default:
      return 3;
  }
}

// udev writes unusual characters of a label as \xHH.
std::string unescaped_label(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    // The size test ensures that both digits exist. `MY\x20DISK` becomes `MY DISK`.
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
      char hex[3] = {name[i + 2], name[i + 3], 0};
      char* end = nullptr;
      const long v = std::strtol(hex, &end, 16);
      // Unless strtol consumes both characters, the backslash is copied like an ordinary one.
      if (end == hex + 2) {
        out += static_cast<char>(v);
        // Together with the loop's own step this passes all four characters of the escape.
        i += 3;
        continue;
      }
    }
    out += name[i];
  }
  return out;
}

// The entry of /dev/disk/<folder> that names the block device `dev`; empty when none does.
std::string device_link_name(const char* folder, dev_t dev) {
  DIR* d = ::opendir(folder);
  if (d == nullptr) return {};
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    struct stat st;
    const std::string path = std::string(folder) + "/" + e->d_name;
    // stat follows the entry's link to the device node. st_rdev is the device that the node stands
    // for, which is what st_dev holds for files stored on it.
    if (::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == dev) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// Takes the first eight hex digits and skips everything else: `1A2B-3C4D` gives 0x1A2B3C4D. With
// fewer than eight, as for an empty name, the result is 0.
uint32_t serial_of_uuid(const std::string& uuid) {
  uint32_t v = 0;
  int digits = 0;
  for (char c : uuid) {
    int h = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (h < 0) continue;
    v = (v << 4) | static_cast<uint32_t>(h);
    if (++digits == 8) break;
  }
  return digits == 8 ? v : 0;
}

// The program file a bare name stands for: the first executable regular file of that name in
// PATH.
std::string search_path(const std::string& name) {
  const char* env = std::getenv("PATH");
  const std::string path = env != nullptr && *env != 0 ? env : "/usr/local/bin:/usr/bin:/bin";
  size_t i = 0;
  // With `<=` an empty entry after a trailing colon is still visited; `i` then becomes size + 1
  // and the loop ends.
  while (i <= path.size()) {
    size_t j = path.find(':', i);
    if (j == std::string::npos) j = path.size();
    // An empty entry would be this process's current folder, which is not the program's:
    // it is skipped.
    const std::string dir = path.substr(i, j - i);
    i = j + 1;
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    struct stat st;
    // Folders usually have execute permission as well, so access alone would accept one.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

// Everything the child does between fork and exec: only calls that are safe there.
[[noreturn]] void exec_child(const char* file, char* const* argv, const char* folder, int null_fd, int error_fd,
                             bool detach) {
  // The child gets a session of its own, then forks again and exits, so the program passes to
  // another parent and this process never has to reap it. The standard streams go to the null
  // device.
  if (detach) {
    ::setsid();
    const pid_t again = ::fork();
    if (again != 0) {
      if (again < 0) {
        // Saved first, because the write may change errno.
        const int e = errno;
        (void)!::write(error_fd, &e, sizeof e);
      }
      ::_exit(0);
    }
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
  }
  // Ignored signals and the signal mask survive an exec, so both are reset for the new program.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &dfl, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Nothing this process holds open reaches the program (the error pipe closes at the exec).
  ::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
  // An empty folder name means staying in the current one. execv returns only on failure, so what
  // follows runs when either chdir or the exec has failed.
  if (folder[0] == 0 || ::chdir(folder) == 0) ::execv(file, argv);
  const int e = errno;
  (void)!::write(error_fd, &e, sizeof e);
  ::_exit(127);
}

pid_t wait_for(pid_t pid, int& status) {
  pid_t r;
  do r = ::waitpid(pid, &status, 0);
  while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

// ---- PosixFiles: attributes, times, disks ----------------------------------------------------

bool PosixFiles::file_info(const std::string& path, FileInfo& out) {
  out = {};
  struct statx sx;
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  struct stat st {};
  st.st_mode = sx.stx_mode;
  out.attributes = attributes_of(path, st);
  out.accessed = file_time_of(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
  out.modified = file_time_of(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  // Not every file system records a birth time; without one the time of the last status change
  // takes its place.
  const statx_timestamp born = (sx.stx_mask & STATX_BTIME) != 0 ? sx.stx_btime : sx.stx_ctime;
  out.created = file_time_of(born.tv_sec, born.tv_nsec);
  return true;
}

bool PosixFiles::set_file_attributes(const std::string& path, uint32_t attributes) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  // These two bits are left out of the comparison, so a caller may pass them or not without
  // causing a refusal.
  const uint32_t ignored = kAttrDirectory | kAttrCompressed;
  const uint32_t have = attributes_of(path, st) & ~ignored, want = attributes & ~ignored;
  if (((have ^ want) & ~kAttrReadOnly) != 0) return false;  // only read-only can be changed
  if (have == want) return true;
  // Read-only removes all three write bits, while undoing it restores only the owner's: 0664
  // becomes 0444 and then 0644.
  const mode_t mode = (want & kAttrReadOnly) != 0 ? (st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
  return ::chmod(path.c_str(), mode & 07777) == 0;
}

bool PosixFiles::set_file_time(const std::string& path, FileTime which, int64_t time) {
  if (which == FileTime::Created) return false;  // no system call sets a birth time
  timespec times[2];
  // UTIME_OMIT leaves a time as it is, so only the one replaced on the next line changes.
  times[0].tv_nsec = times[1].tv_nsec = UTIME_OMIT;
  times[which == FileTime::Accessed ? 0 : 1] = timespec_of(time);
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool PosixFiles::disk_info(const std::string& folder, DiskInfo& out) {
  out = {};
  struct statvfs vfs;
  struct statfs fs;
  struct stat st;
  if (::statvfs(folder.c_str(), &vfs) != 0 || ::statfs(folder.c_str(), &fs) != 0 || ::stat(folder.c_str(), &st) != 0)
    return false;
  // statvfs counts blocks in units of f_frsize, which can be smaller than f_bsize.
  const uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
  out.total = uint64_t{vfs.f_blocks} * unit;
  // f_bfree includes blocks reserved for privileged users; f_bavail leaves them out, so
  // `available` can be the smaller number.
  out.free = uint64_t{vfs.f_bfree} * unit;
  out.available = uint64_t{vfs.f_bavail} * unit;
  out.drive_type = drive_type_of(fs);
  // File systems without a block device, such as tmpfs, match no entry, which leaves the label
  // empty and the serial 0.
  out.label = unescaped_label(device_link_name("/dev/disk/by-label", st.st_dev));
  out.serial = serial_of_uuid(device_link_name("/dev/disk/by-uuid", st.st_dev));
  return true;
}

// Resolves the part of the path that exists and appends the missing rest unchanged. If only /a
// exists, /a/b/c fails, then /a/b fails, then /a resolves, and /b and /c are added on the way
// back. The recursion ends at the root at the latest.
std::string PosixFiles::resolved_path(const std::string& path) {
  if (path.empty() || path[0] != '/') return {};
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) != nullptr) return buf;
  // Only a missing part leads on to the parent; other errors, such as denied access, give an empty
  // result.
  if (errno != ENOENT) return {};
  // Something that exists but cannot be resolved is a link to nowhere (or a loop): what it
  // points to is unknown, so the path is refused.
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return {};
  const size_t slash = path.find_last_of('/');
  const std::string parent = resolved_path(slash == 0 ? "/" : path.substr(0, slash));
  if (parent.empty()) return {};
  // The root already is a slash, so leaving it out avoids a doubled one.
  return (parent == "/" ? "" : parent) + path.substr(slash);
}

// ---- Programs and the clock ------------------------------------------------------------------

bool posix_start_program(const ProgramStart& start, int32_t& exit_code) {
  // Stays 0 unless the program started and was waited for.
  exit_code = 0;
  if (start.argv.empty()) return false;
  std::vector<std::string> args = start.argv;
  std::string file;
  if (start.shell) {
    // Only the first argument is used here, as the whole command line for the shell.
    args = {"/bin/sh", "-c", start.argv[0]};
    file = "/bin/sh";
  } else {
    // A name with a slash is not looked up in PATH. If it is relative, it is resolved in the child
    // after the change to start.folder.
    file = args[0].find('/') != std::string::npos ? args[0] : search_path(args[0]);
    if (file.empty()) return false;
  }
  // The pointers refer into `args`, which must stay unchanged from here on. The list is built
  // before the fork so that the child need not allocate memory.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const bool detach = !start.wait;
  const int null_fd = detach ? ::open("/dev/null", O_RDWR | O_CLOEXEC) : -1;
  int pipe_fds[2];
  // Close-on-exec is what signals success: a working exec closes the child's write end without
  // anything having been written.
  if ((detach && null_fd < 0) || ::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    if (null_fd >= 0) ::close(null_fd);
    return false;
  }
  // What this process has written comes before anything the program writes.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) exec_child(file.c_str(), argv.data(), start.folder.c_str(), null_fd, pipe_fds[1], detach);
  ::close(pipe_fds[1]);
  if (null_fd >= 0) ::close(null_fd);
  if (pid < 0) {
    ::close(pipe_fds[0]);
    return false;
  }
  int status = 0;
  if (detach) wait_for(pid, status);  // the intermediate process, which ends at once
  // The pipe closes unread when the exec succeeded; otherwise it carries the exec's error.
  int child_errno = 0;
  ssize_t got;
  // Blocks until the child's side has written an error or closed the pipe. It can see the end only
  // because this process has closed its own write end by now.
  do got = ::read(pipe_fds[0], &child_errno, sizeof child_errno);
  while (got < 0 && errno == EINTR);
  ::close(pipe_fds[0]);
  const bool started = got == 0;
  if (!detach) {
    // Also done after a failed exec, so that the ended child does not remain as a zombie.
    if (wait_for(pid, status) < 0) return started;
    // A program ended by a signal gives 128 plus its number, as shells do: signal 9 gives 137.
    if (started) exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 0;
  }
  return started;
}

bool posix_set_clock(const LocalTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  // A negative value lets mktime work out whether daylight saving time applies to this local time.
  tm.tm_isdst = -1;
  const time_t when = std::mktime(&tm);
  if (when == static_cast<time_t>(-1)) return false;
  timespec ts{};
  ts.tv_sec = when;
  ts.tv_nsec = static_cast<long>(t.milliseconds) * 1000000L;
  // Setting the system clock needs privilege; without it the call fails and the result is false.
  return ::clock_settime(CLOCK_REALTIME, &ts) == 0;
}

}  // namespace mokel::platform
