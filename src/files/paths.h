// The path layer: a program's file names, written for a system with drive letters and "\",
// mapped onto host paths.
//
// A program names files as "C:\Data\Scores.txt", "\Data\x", "..\x" or "x". The layer takes
// such a name (code page 1250 bytes) apart into a drive letter and components, resolves "."
// and ".." against the program's current folder (never above the drive's root), and joins the
// components, converted to UTF-8, onto the host folder the drive letter stands for (by default
// only C:, standing for "/"). Because programs were written on a system whose names ignore
// case, a component that does not exist as given is looked up case-insensitively in its
// folder; a component found nowhere is kept as given, so a new file gets the name the program
// wrote.
//
// Everything the layer asks of the host goes through the platform's Files part, so it is the
// same on every backend. Every folder of the drive table is where a name can lead: ".." stops
// at a drive's root, so a sandbox root is one more check of the folders put into the table.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace mokel {

inline constexpr int kDriveCount = 26;  // A: .. Z:

// Which host folder each drive letter stands for: absolute, without a trailing "/" (the root
// itself is "/"); empty for a letter that names no drive.
struct DriveTable {
  std::array<std::string, kDriveCount> folders;
  // C: is the host's root.
  static DriveTable defaults();
};

// One drive given on the command line: `--drive X=DIR`.
struct DriveMapping {
  char letter = 'C';   // upper case
  std::string folder;  // as given (UTF-8)
};
// Reads "X=DIR" (the letter in either case); false with `error` saying why.
bool parse_drive_option(std::string_view value, DriveMapping& out, std::string& error);

// The run's file options, part of the run request.
struct FileOptions {
  std::vector<DriveMapping> drives;  // applied in order over the default table
  // --sandbox: an absolute host folder that every name must stay inside (C: stands for it
  // unless a drive says otherwise); empty: no sandbox.
  std::string sandbox;
};

// A program path taken apart: a drive letter and the components below its root.
struct ProgramPath {
  char drive = 'C';
  std::vector<std::string> parts;  // code page 1250, never "", "." or ".."
};

struct PathState {
  DriveTable drives = DriveTable::defaults();
  ProgramPath current;         // the program's current folder
  bool current_known = false;  // false until first needed: then taken from the host
  // The sandbox folder with its links resolved; empty: none. A host path that leads outside
  // it, through ".." or a symbolic link, names nothing.
  std::string sandbox;
};
PathState& path_state();
// Back to the default table and an unknown current folder.
void reset_paths();
// Puts the run's drives into the table; a relative folder is taken from the host's current
// folder. Made absolute and normalised. With a sandbox, C: stands for it and a drive whose
// folder lies outside it names nothing.
void apply_file_options(const FileOptions& options);

// Takes a program file name apart against `current`. False when it cannot name a file: empty
// (up to its first 0 byte), a network name ("\\server\..."), a drive other than A..Z, or a
// component with a character such names may not hold (< > : " | ? * and codes 1..31).
// Trailing dots and blanks of a component are dropped, as that system does.
bool parse_program_path(std::string_view name, const ProgramPath& current, ProgramPath& out);
// "C:\Data\x"; the root is "C:\".
std::string program_path_text(const ProgramPath& path);

// The host path a program name stands for, with the case-insensitive lookup; empty when the
// name cannot name a file, its drive is not in the table, or it leads out of the sandbox.
std::string host_path(std::string_view program_name);
std::string host_path(const ProgramPath& path);
// The program path of an absolute host path: the drive whose folder holds it (the longest
// such folder); false when none does.
bool program_path_of_host(const std::string& host, ProgramPath& out);

// The program's current folder; the first call takes it from the host (the drive C: root
// when the host's folder lies on no drive).
const ProgramPath& current_folder();
// True when there is no sandbox or the host path, its links resolved, lies inside it.
bool inside_sandbox(const std::string& host);
// Makes the folder the program names current; false when it is not an existing folder.
bool set_current_folder(std::string_view program_name);
// Creates the folder the program names and every missing folder above it; true when it
// exists as a folder afterwards.
bool make_folders(std::string_view program_name);

}  // namespace mokel
