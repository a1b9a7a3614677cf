// Starting other programs: run_start (without waiting) and run_program (waiting for the
// exit code).
//
// A command line is handled in this order:
// 1. Leading blanks and control characters go; an empty command does nothing (result 0).
// 2. Two commands are the runtime's own, because another program cannot change this one's
//    current folder: "X:" (two characters, ":" second) makes drive X current, and "cd"
//    (any case) followed by a blank, a tab, "." or "\" changes to the folder named by the
//    rest. Result 0, or 1 with the error flag when the folder does not exist.
// 3. The first word (blanks end words outside double quotes; the quotes are dropped) is the
//    program: a program name with "\", "/" or ":" is mapped onto the host by the path layer,
//    a bare name is looked up in the host's search path; the other words are its arguments.
//    It starts in the host folder of the current folder.
// 4. When it cannot be started so, the whole command line runs through the host's command
//    interpreter (/bin/sh -c), so shell commands work and a missing program ends with the
//    interpreter's 127.
// 5. When even that fails the error flag is set and the result is 1. Started and waited for,
//    the result is the program's exit code; started without waiting, 0.
// In a sandbox no program is started: steps 3 and 4 fail as in step 5. In console mode the
// console title is set from the caption again afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/text.h"

namespace mokel {

int32_t run_command(const Text& command, bool wait);

// The words of a command line (blanks and control characters end them outside double
// quotes; the quotes themselves are dropped).
std::vector<std::string> command_words(std::string_view line);

}  // namespace mokel
