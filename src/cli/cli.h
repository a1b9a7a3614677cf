// The `mokel` command: run, build and dump programs.
#pragma once

#include <string>
#include <vector>

namespace mokel::cli {

// Runs the command with its arguments (without the executable's own name); returns the exit
// status for commands that return (build, dump, usage errors, a failed write to standard
// output). `run` ends the process itself. An executable with a program attached runs that
// program with all of `args` as the program's own command line.
int main(const std::vector<std::string>& args);

}  // namespace mokel::cli
