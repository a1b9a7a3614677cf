// Where a program image comes from.
//
// A program reaches the runtime in one of three wrappings, told apart by content, never by
// file name:
//   - a raw image file, starting with "MOK" (the version byte is checked later, by
//     image_valid, so a wrong version is reported as a bad image, not as an unknown file);
//   - a Windows PE executable carrying the image as the raw data of its `.mokprg` section;
//   - a self-contained executable written by write_self_contained: a copy of this runtime with
//     the image appended and the runtime's image descriptor filled in.
//
// The image descriptor is four 32-bit little-endian words in the runtime's initialised data,
// immediately followed by the zero-terminated marker "ZURA Soft 32-compiler":
//   word 0  file offset of the attached image (0: none attached)
//   word 1  size of the attached image in bytes
//   word 2  the constant 256
//   word 3  0 (left zero so that no load-time relocation ever touches the descriptor)
// Tools find the descriptor in an executable file by its marker preceded by a word 2 of 256.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mokel {

enum class ImageKind { None, Raw, PeSection, SelfContained };

struct ImageLocation {
  ImageKind kind = ImageKind::None;
  int64_t offset = 0;  // where the image starts in the file
  int64_t size = 0;    // its length; offset + size never exceeds the file
  // Why the file holds no usable image (the caller ends with exit code 251); empty when an
  // image was found, and also for one's own executable that simply has none attached.
  std::string error;
  bool found() const { return kind != ImageKind::None && error.empty(); }
};

// Finds the image in a file's bytes. A PE without a `.mokprg` section (and no filled-in
// descriptor), a section or descriptor that points outside the file, or a file that is none of
// the three wrappings give kind None and an error.
//
// For the PE section the image is the section's raw data; its size is VirtualSize (the exact
// length the linker was given) when that is set and not larger than SizeOfRawData (which is
// padded to the file alignment), else SizeOfRawData.
ImageLocation locate_image(std::span<const uint8_t> file);

// The bytes of a found image (empty when none was found).
std::span<const uint8_t> image_bytes(std::span<const uint8_t> file, const ImageLocation& where);

// ---- the descriptor -------------------------------------------------------------------

struct DescriptorWords {
  uint32_t image_offset = 0, image_size = 0, constant = 0, reserved = 0;
  bool attached() const { return image_offset != 0 || image_size != 0; }
};
inline constexpr int kDescriptorWordsSize = 16;

// This runtime's own descriptor as it is in memory (filled in when this executable was
// written by write_self_contained).
DescriptorWords embedded_descriptor();

// Offset of the first image descriptor in `bytes`, or -1 when there is none.
int64_t find_descriptor(std::span<const uint8_t> bytes);
DescriptorWords descriptor_at(std::span<const uint8_t> bytes, int64_t offset);

// A copy of `runtime` with `image` appended and words 0 and 1 of its descriptor set to the
// image's offset and size. When the runtime already carries an attached image, that image is
// dropped first. Returns an empty vector with a message in `error` when the runtime has no
// descriptor or the result would not fit the 32-bit words.
std::vector<uint8_t> write_self_contained(std::span<const uint8_t> runtime,
                                          std::span<const uint8_t> image, std::string& error);

// ---- files --------------------------------------------------------------------------------

// Reads the running executable, as the installed platform finds and reads it.
bool read_own_executable(std::vector<uint8_t>& out, std::string& error);

// Where this runtime's own program is, given the bytes of its own executable: at the offset
// the embedded descriptor names when it is filled in (an error when that lies outside the
// file), else in a `.mokprg` section when the executable is a PE, else nowhere (kind None with
// no error: run the built-in program).
ImageLocation locate_own_image(std::span<const uint8_t> exe);

}  // namespace mokel
