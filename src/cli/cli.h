// The `mokel` command: run, build and dump programs.
#pragma once

#include <string>
#include <vector>

namespace mokel::cli {

// Runs the command with its arguments (without the executable's own name); returns the exit
// status for commands that return (build, dump, usage errors). `run` ends the process itself.
int main(const std::vector<std::string>& args);

}  // namespace mokel::cli
