// The command line the program sees: one text, the program's file name first, then each
// argument, quoted so that `command_line_param` reads every argument back as it was given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mokel {

// Writes one argument the way the program's word reader takes it apart: an argument holding a
// blank or a control character is put between quotes, every quote in it is doubled, and the
// empty argument is a pair of quotes. No other character is special (a backslash is itself).
std::string quote_command_word(std::string_view word);
// Joins the program name and the arguments into one command line. A lone quote reads back
// as itself only as the last argument; elsewhere it reads as the empty text.
std::string program_command_line(std::string_view program, const std::vector<std::string>& args);
// A POSIX path in the form programs expect: "C:" for the root and backslashes.
std::string windows_path(std::string_view posix_path);

}  // namespace mokel
