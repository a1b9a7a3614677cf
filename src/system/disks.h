// The figures of the current drive: the disk its folder lies on (the drive table of the path
// layer says which folder a drive letter stands for).
#pragma once

#include <cstdint>

#include "platform/files.h"
#include "text/text.h"

namespace mokel {

// The current drive's disk. When it cannot be read every figure is 0, the label empty and
// the type 1 (no root folder) if the drive's folder is missing, else 0.
platform::DiskInfo current_disk();

// The volume label in code page 1250, at most 260 characters.
void disk_label_text(Text& out);
// Labels cannot be changed on this host: the command sets the error flag.
void set_disk_label(const Text& label);

}  // namespace mokel
