// The current folder, making folders and the existence test, on the program's names (the
// path layer of src/files maps them onto the host).
#pragma once

#include <string>

#include "text/text.h"

namespace mokel {

// The current folder as the program writes it: "C:\Data", the root "C:\".
void current_dir_text(Text& out);
// Makes the named folder current; failure sets the file error flag.
void change_dir(const Text& name);
// Creates the folder and every missing folder above it (after closing the files); true when
// it exists as a folder afterwards. An empty name fails at once. False sets the error flag.
bool create_dir(const Text& name);

// The existence test, which never sets the error flag: "X:" is true when drive X is in the
// drive table, "X:\" when moreover its folder is there; any other name is true when a file or
// folder matches it, the last component allowed to hold the wildcards * and ?.
bool file_exists(const Text& name);
// The host path of the first file or folder the name matches (wildcards as above, matched
// ignoring case; of several matches the first in byte order); empty when none does.
std::string find_first(const Text& name);

// Windows wildcard matching of one name (code page 1250, ignoring case): * any run of
// characters, ? any one character, and "*.*" every name.
bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace mokel
