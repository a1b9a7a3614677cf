// Attributes and times of the program's two files: read from the input file's name, written
// to the output file's name. Each operation first closes both files, so buffered bytes are
// on the disk and no handle is held. Failures set the file error flag.
#pragma once

#include <cstdint>

#include "platform/files.h"

namespace mokel {

// Whether the input file has the attribute bit (platform::kAttr...); false, with the error
// flag, when the name is empty or the attributes cannot be read.
bool input_attribute(uint32_t bit);
// Sets (on) or clears the bit of the output file. Nothing happens when it is already so; a
// change the host refuses sets the error flag.
void set_output_attribute(uint32_t bit, bool on);

// The time of the first file the input name matches (wildcards allowed), as a local
// date-time in seconds since 1601; 0, with the error flag, when nothing matches.
long double input_file_time(platform::FileTime which);
// Sets that time of the output file (opened, and so created, first) to the local date-time.
void set_output_file_time(platform::FileTime which, long double local_seconds);

}  // namespace mokel
