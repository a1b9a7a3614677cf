// The command line as a Windows program sees it: one string, the program's file name first,
// then each argument, quoted where needed so that splitting it back gives the same words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mokel {

// Quotes one word by the rules Windows programs split their command line with.
std::string quote_windows_arg(std::string_view word);
// Joins the program name and the arguments into one command line.
std::string windows_command_line(std::string_view program, const std::vector<std::string>& args);
// Splits a command line back into words, as the Windows C runtime does.
std::vector<std::string> split_windows_command_line(std::string_view line);
// A POSIX path in the form programs expect: "C:" for the root and backslashes.
std::string windows_path(std::string_view posix_path);

}  // namespace mokel
