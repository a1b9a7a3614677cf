// The system side of a POSIX host that every POSIX backend shares: starting other programs
// and setting the wall clock. (The file attributes, times and disk figures are PosixFiles
// calls, defined in posix_system.cpp as well.)
//
// How a POSIX host shows what a system of drive letters has:
// - read-only: the file's mode has no write bit at all (not whether this process may write:
//   root may write anything); setting it clears every write bit, clearing it gives the owner
//   the write bit back;
// - hidden: the name starts with "."; system, temporary, compressed and offline: never;
//   archive: every regular file; directory: a folder. Only read-only can be changed; asking
//   for another change fails;
// - created: the file's birth time where the file system records it, else the time of its
//   last status change; it cannot be set;
// - the disk of a folder: total, free and available bytes from statvfs; the type from the
//   file system (nfs, cifs, smb: remote; iso9660, udf: CD-ROM; tmpfs, ramfs: RAM disk; any
//   other: fixed); label and serial number from /dev/disk/by-label and /dev/disk/by-uuid for
//   the block device the folder lies on (the serial: the first 8 hexadecimal digits of the
//   file system's UUID, so a FAT volume's "ABCD-1234" is 0xABCD1234), else empty and 0.
#pragma once

#include <cstdint>

#include "platform/host.h"

namespace mokel::platform {

// Starts the program (see Host::start_program). A bare program name is looked up in PATH.
// A detached program gets /dev/null as its standard streams and a session of its own, and
// is never waited for (an intermediate process that ends at once adopts it out), so it can
// neither hold this process's output open nor stay behind as a zombie.
bool posix_start_program(const ProgramStart& start, int32_t& exit_code);

// Sets the system clock to the local time t (needs the privilege to; false otherwise).
bool posix_set_clock(const LocalTime& t);

}  // namespace mokel::platform
