// A temporary folder that is drive T: of the path layer, on the headless backend's files, and
// the file state reset around each case.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "files/file_access.h"
#include "files/paths.h"
#include "platform/headless/headless_platform.h"

namespace mokel::test {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mokel-files.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    install_platform();
    reset_files();
    path_state().drives.folders['T' - 'A'] = dir_;
    path_state().current = ProgramPath{'T', {}};
    path_state().current_known = true;
  }
  void TearDown() override {
    reset_files();
    platform::install(nullptr);
    std::filesystem::remove_all(dir_);
  }
  virtual void install_platform() { platform::install(std::make_unique<platform::HeadlessPlatform>()); }

  // The host path of a file in the folder.
  std::string host(const std::string& rel) const { return dir_ + "/" + rel; }
  void put(const std::string& rel, const std::vector<uint8_t>& bytes) const {
    std::ofstream f(host(rel), std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::vector<uint8_t> get(const std::string& rel) const {
    std::ifstream f(host(rel), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  static void read_from(const char* name) {
    files_state().input.name = Text(name);
    files_state().input.pos = 0;
  }
  static void write_to(const char* name) {
    files_state().output.name = Text(name);
    files_state().output.pos = 0;
  }

  std::string dir_;
};

}  // namespace mokel::test
