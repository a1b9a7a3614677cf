// Files and folders: what the runtime reads whole (its own executable), and the host side of
// the program's file commands: open files addressed by handle, and the folder operations.
//
// Paths here are the host's own (UTF-8 on POSIX); mapping a program's file names onto them
// is the core's path layer's job (src/files). Every call reports failure by its result and
// never blocks on a file that is not a regular file (a FIFO or a device is refused).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mokel::platform {

// An open file of the program's file commands; kNoFile is none.
using FileHandle = int32_t;
inline constexpr FileHandle kNoFile = -1;

enum class OpenMode : uint8_t {
  Read,          // an existing regular file, for reading
  Write,         // for writing; created when missing, an existing file keeps its contents
  CreateAlways,  // for reading and writing; created, or emptied when it exists
};

enum class PathKind : uint8_t { None, File, Folder, Other };

// The attribute bits of a file as programs see them.
inline constexpr uint32_t kAttrReadOnly = 1, kAttrHidden = 2, kAttrSystem = 4, kAttrDirectory = 16,
                          kAttrArchive = 32, kAttrTemporary = 256, kAttrCompressed = 2048, kAttrOffline = 4096;

// File times are world time in 100-nanosecond units since 1601-01-01 00:00; 0: unknown.
struct FileInfo {
  uint32_t attributes = 0;
  int64_t created = 0, accessed = 0, modified = 0;
};
enum class FileTime : uint8_t { Created, Accessed, Modified };

// The figures of the disk a folder lies on.
struct DiskInfo {
  uint64_t total = 0, free = 0, available = 0;  // bytes; available: to this process
  std::string label;                            // UTF-8; empty when the system gives none
  uint32_t serial = 0;                          // 0 when the system gives none
  int32_t drive_type = 0;  // 0 unknown, 1 no root folder, 2 removable, 3 fixed, 4 remote, 5 CD-ROM, 6 RAM disk
};

class Files {
 public:
  virtual ~Files() = default;
  // Reads the whole file; on failure `out` is empty and `error` says why.
  virtual bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, std::string& error) = 0;

  // kNoFile on failure.
  virtual FileHandle open_file(const std::string& path, OpenMode mode) = 0;
  // Up to n bytes at `offset`: the count read (0 at the end of the file), or -1 on failure.
  virtual int64_t read_file_at(FileHandle f, int64_t offset, uint8_t* out, int64_t n) = 0;
  // n bytes at `offset`: the count written (below n: a short write), or -1 on failure.
  virtual int64_t write_file_at(FileHandle f, int64_t offset, const uint8_t* data, int64_t n) = 0;
  // The size in bytes, or -1.
  virtual int64_t file_size(FileHandle f) = 0;
  // Shortens or lengthens the file to `size` bytes.
  virtual bool set_file_size(FileHandle f, int64_t size) = 0;
  virtual bool close_file(FileHandle f) = 0;

  virtual PathKind path_kind(const std::string& path) = 0;
  // The names in a folder, without "." and "..", in no particular order.
  virtual bool list_folder(const std::string& path, std::vector<std::string>& names) = 0;
  virtual bool delete_file(const std::string& path) = 0;
  virtual bool remove_folder(const std::string& path) = 0;  // an empty folder only
  virtual bool make_folder(const std::string& path) = 0;    // its parent must exist
  // Both refuse a target that exists.
  virtual bool copy_file(const std::string& from, const std::string& to) = 0;
  virtual bool move_file(const std::string& from, const std::string& to) = 0;
  // The process's current folder, absolute; empty when unknown.
  virtual std::string current_folder() = 0;

  // The attributes and times of a file or folder; false when it cannot be read.
  virtual bool file_info(const std::string& path, FileInfo& out) = 0;
  // Gives the file these attributes (the directory and compressed bits are ignored); false
  // when the host cannot represent them or refuses.
  virtual bool set_file_attributes(const std::string& path, uint32_t attributes) = 0;
  virtual bool set_file_time(const std::string& path, FileTime which, int64_t time) = 0;
  virtual bool disk_info(const std::string& folder, DiskInfo& out) = 0;
  // The path with every symbolic link, "." and ".." resolved, as far as it exists, followed
  // by the rest as given; empty on failure.
  virtual std::string resolved_path(const std::string& path) = 0;
};

Files& files();

}  // namespace mokel::platform
