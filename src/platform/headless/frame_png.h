// Frames as files: the headless backend's record of what the main window would show.
//
// A frame is written as an 8-bit indexed PNG whose palette is the runtime's standard palette
// (all 256 entries, those past the 223 colours black), so a pixel's value in the file is its
// palette index and a test can compare frames index for index.
#pragma once

#include <cstdint>
#include <string>

namespace mokel::platform {

// Writes a width x height frame of palette indexes to `path`. Row r counted from the top of
// the scene is at pixels + r * pitch; pitch may be negative (a bottom-up buffer seen from its
// top row). False, with a message in `error`, when the file cannot be written or a size is
// below 1.
bool write_frame_png(const std::string& path, const uint8_t* pixels, int32_t width, int32_t height,
                     int32_t pitch, std::string& error);

// The file name of the frame shown after `ticks` ticks: frame-NNNNNN.png (six digits at
// least) inside `dir`.
std::string frame_file_name(const std::string& dir, int64_t ticks);

}  // namespace mokel::platform
