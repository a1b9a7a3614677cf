// The file commands and queries that work on the files as a whole: the two names, the
// positions, the size, the fixed text length, and creating, deleting, copying and moving.
//
// Every operation that changes a name or works on named files first closes both files, so it
// never works on a stale handle or leaves bytes unwritten. Each operation that returns false
// has set the error flag.
#pragma once

#include <cstdint>

#include "text/text.h"

namespace mokel {

// Closes both files, puts the position to 0 and takes the new name.
void set_input_name(const Text& name);
void set_output_name(const Text& name);
// integer(x), a negative value taken as 0.
void set_input_pos(long double x);
void set_output_pos(long double x);
// integer(x), values of 0 and below taken as 1.
void set_text_length(long double x);

// The size of the input file, after writing the output's pending bytes; 0 when it cannot be
// opened.
int64_t input_file_size();
// Closes both files, then makes the output file integer(x) bytes long (negative: 0).
void set_output_file_size(long double x);

// Creates the file, or empties an existing one; when it cannot and nothing of that name
// exists, creates the folders above it and tries once more. True as well when something
// other than a folder exists under the name and cannot be emptied. An empty name or one
// ending with "\" fails.
bool create_file(const Text& name);
// Deletes the file, or else the empty folder, of that name.
bool delete_file(const Text& name);
// Copies / moves the input file to the output file's name, never replacing an existing file.
// Both names must be set; both positions become 0.
bool copy_input_to_output();
bool move_input_to_output();

}  // namespace mokel
