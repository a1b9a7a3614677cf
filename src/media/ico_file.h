// Icons from .ICO files, as the icon_file function reads them: one 32 x 32 icon of the
// standard palette from the file's 32 x 32 or 16 x 16 image.
//
// Which image: among the 32 x 32 entries the last one of 256 colours (colour count 0), else
// the first one of 16 colours; when there is none, the same among the 16 x 16 entries. Its
// colour table (256 or 16 entries, as the directory's colour count says) is mapped to the
// palette through the colour mapping table (build_remap: the key colour gives 0); a 16 x 16
// image becomes 32 x 32 in 2 x 2 blocks and keeps every pixel, a 32 x 32 image loses the
// pixels its AND mask marks. A 256-colour entry whose image header says 24 or 32 bits is read
// as the true-colour image it is (each pixel through the colour lookup table, the key colour
// and, at 32 bits, an alpha below 128 giving 0) instead of as colour indexes.
//
// The file comes from anywhere: a header that is not an icon's, a directory with no usable
// entry, an entry whose image header lies (even partly) outside the file, or a PNG-compressed
// image is refused. A file that ends inside the chosen image's colour table, pixels or mask is
// read as far as it goes, the missing bytes taken as 0.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace mokel::media {

inline constexpr int kIcoIconPixels = 32 * 32;

// Random access to the bytes of a file, counted from the start of the icon.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to n bytes at `at` into out; how many there were (0 past the end or on failure).
  virtual int64_t read_at(int64_t at, uint8_t* out, int64_t n) = 0;
};

// The bytes of a span.
class SpanSource : public ByteSource {
 public:
  explicit SpanSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  int64_t read_at(int64_t at, uint8_t* out, int64_t n) override;

 private:
  std::span<const uint8_t> bytes_;
};

struct IcoRead {
  bool ok = false;
  // Where the file ends: the largest offset + byte count of all directory entries, counted
  // from the start of the icon (set only when ok).
  int64_t end = 0;
};

// Reads the icon at the start of `src` into `pixels` (bottom row first, as icons are held).
// On refusal `pixels` is unchanged.
IcoRead read_ico(ByteSource& src, std::array<uint8_t, kIcoIconPixels>& pixels);

}  // namespace mokel::media
