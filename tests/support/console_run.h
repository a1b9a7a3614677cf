// Running a program image in process on the headless backend, keeping what it writes to the
// console: for tests that check a whole program by the lines it prints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"

namespace mokel::test {

// Runs the image (random seed 1) with the headless backend's parts and a console that keeps
// standard output; returns the printed lines without their line ends (LF or CR LF). The
// runtime state is reset and the backend uninstalled afterwards.
std::vector<std::string> run_console_lines(std::vector<uint8_t> image, const std::string& program_path,
                                           platform::HeadlessOptions options = {},
                                           std::vector<std::string> args = {});

}  // namespace mokel::test
