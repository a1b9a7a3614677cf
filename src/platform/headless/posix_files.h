// The program's file commands on a POSIX system: open files as file descriptors, the folder
// operations as their system calls. A backend that runs on POSIX takes this as its Files part
// (the headless backend derives from it) and adds read_whole_file.
#pragma once

#include "platform/files.h"

namespace mokel::platform {

class PosixFiles : public Files {
 public:
  FileHandle open_file(const std::string& path, OpenMode mode) override;
  int64_t read_file_at(FileHandle f, int64_t offset, uint8_t* out, int64_t n) override;
  int64_t write_file_at(FileHandle f, int64_t offset, const uint8_t* data, int64_t n) override;
  int64_t file_size(FileHandle f) override;
  bool set_file_size(FileHandle f, int64_t size) override;
  bool close_file(FileHandle f) override;

  PathKind path_kind(const std::string& path) override;
  bool list_folder(const std::string& path, std::vector<std::string>& names) override;
  bool delete_file(const std::string& path) override;
  bool remove_folder(const std::string& path) override;
  bool make_folder(const std::string& path) override;
  bool copy_file(const std::string& from, const std::string& to) override;
  bool move_file(const std::string& from, const std::string& to) override;
  std::string current_folder() override;

  // Attributes, times and disks (posix_system.cpp).
  bool file_info(const std::string& path, FileInfo& out) override;
  bool set_file_attributes(const std::string& path, uint32_t attributes) override;
  bool set_file_time(const std::string& path, FileTime which, int64_t time) override;
  bool disk_info(const std::string& folder, DiskInfo& out) override;
  std::string resolved_path(const std::string& path) override;
};

}  // namespace mokel::platform
