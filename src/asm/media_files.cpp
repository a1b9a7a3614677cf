// Bounds-checked readers of picture, sound and music files.
#include "asm/media_files.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "graphics/palette.h"

namespace mokel::source {

namespace {

// Turns picture, sound and music file bytes into the program's own records, or refuses them with a
// message. read_file_bytes loads a file, and the readers then work on spans of its bytes, so no
// decoding touches the disk. read_picture picks the PNG or BMP reader from the leading bytes; both
// produce palette indices with the bottom row first. The picture and WAV readers finish their
// checks before they write to the output, so a refused file leaves it unchanged. MIDI is only
// checked, never converted. The functions share no mutable state.
constexpr uint64_t kMaxFileBytes = 256ull * 1024 * 1024;

// The byte readers do no bounds check of their own: the caller must already have proved that the
// two or four bytes exist.
uint32_t le16(std::span<const uint8_t> b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t le32(std::span<const uint8_t> b, size_t at) {
  // The top byte is cast first because a uint8_t promotes to int, where shifting a value of 128 or
  // more by 24 would reach the sign bit.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint32_t be32(std::span<const uint8_t> b, size_t at) {
  return (static_cast<uint32_t>(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}
// Unlike the number readers this one checks its range, so a tag lying past the end simply does not
// match. Exactly four bytes are compared, without the terminator of the literal.
bool has_tag(std::span<const uint8_t> b, size_t at, const char* tag) {
  return at + 4 <= b.size() && std::memcmp(b.data() + at, tag, 4) == 0;
}

bool is_key(uint8_t r, uint8_t g, uint8_t b) { return r == kKeyRgb.r && g == kKeyRgb.g && b == kKeyRgb.b; }
// The key colour gets index 0 directly and skips the palette lookup. The picture readers also
// write 0 for pixels that are mostly transparent, so both end up the same.
uint8_t map_colour(uint8_t r, uint8_t g, uint8_t b) { return is_key(r, g, b) ? 0 : index_of_rgb(r, g, b); }

bool size_ok(int64_t w, int64_t h, std::string& error) {
  if (w < 1 || h < 1) {
    error = "the picture has no pixels (" + std::to_string(w) + " x " + std::to_string(h) + ")";
    return false;
  }
  // The sides are tested before the area, so by the time w * h is evaluated both factors are
  // within kMaxPictureSide. The callers rely on this check before they allocate pixels.
  if (w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxPicturePixels) {
    error = "the picture is too large (" + std::to_string(w) + " x " + std::to_string(h) + ")";
    return false;
  }
  return true;
}

}  // namespace

bool read_file_bytes(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) {
    error = "cannot open '" + path + "': " + std::strerror(errno);
    return false;
  }
  // Cleared only once the file is open: a failed open keeps the old contents, while a later
  // failure leaves the part read so far in out.
  out.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
    // Counted while reading, before the append, so out never grows past the limit. A file of
    // exactly 256 MiB is accepted.
    if (out.size() + n > kMaxFileBytes) {
      error = "'" + path + "' is larger than 256 MiB";
      return false;
    }
    out.insert(out.end(), buf, buf + n);
  }
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
  if (std::ferror(f.get())) {
    error = "cannot read '" + path + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

// The choice rests on the content alone, never on a file name. The size tests come first so that
// very short or empty input falls through to the error.
bool read_picture(std::span<const uint8_t> bytes, IndexedPicture& out, std::string& error) {
  static const uint8_t kPngSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSig, 8) == 0) return read_png(bytes, out, error);
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return read_bmp(bytes, out, error);
  error = "not a PNG or BMP picture";
  return false;
}

// ---- PNG -----------------------------------------------------------------------------------

// Walks the chunks after the signature: each must lie inside the file, and the last must be
// IEND, so a file cut anywhere is refused even where the decoder would not notice.
bool png_complete(std::span<const uint8_t> b, std::string& error) {
  // Starts behind the 8 signature bytes. A chunk is a 4-byte length, a 4-byte type, the data and a
  // 4-byte checksum, so 12 bytes on top of its data: a first chunk with 13 data bytes at 8 puts
  // the next one at 33.
  size_t at = 8;
  while (at + 12 <= b.size()) {
    uint32_t size = be32(b, at);
    // The loop condition guarantees at + 12 <= b.size(), so this subtraction cannot wrap.
    // Comparing before adding keeps a huge length from moving the position.
    if (size > b.size() - at - 12) break;
    if (has_tag(b, at + 4, "IEND")) return true;
    at += 12 + size;
  }
  error = "truncated PNG file: it ends before its IEND chunk";
  return false;
}

bool read_png(std::span<const uint8_t> bytes, IndexedPicture& out, std::string& error) {
  if (!png_complete(bytes, error)) return false;
  png_image img;
  // libpng requires the structure to be zeroed and its version set before the first call.
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
    error = std::string("bad PNG file: ") + img.message;
    png_image_free(&img);
    return false;
  }
  // Uses the dimensions from the PNG header, before the RGBA buffer of four bytes per pixel is
  // allocated, so a small file cannot demand a huge buffer. The decoder state is already open here
  // and has to be freed on refusal.
  if (!size_ok(img.width, img.height, error)) {
    png_image_free(&img);
    return false;
  }
  // Set after the begin call, which fills in the file's own format. Asking for RGBA makes libpng
  // convert grey, palette and 16-bit images, so the loop below handles a single layout.
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(img));
  // A row stride of 0 means tightly packed rows, top row first. This call also releases the
  // decoder state, which is why the success path has no png_image_free.
  if (!png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr)) {
    error = std::string("bad PNG file: ") + img.message;
    png_image_free(&img);
    return false;
  }
  out.width = static_cast<int32_t>(img.width);
  out.height = static_cast<int32_t>(img.height);
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
  for (int32_t y = 0; y < out.height; ++y) {
    const uint8_t* row = rgba.data() + static_cast<size_t>(y) * out.width * 4;
    // Flips the picture: in a picture 10 rows high, decoded row 0 goes to output row 9.
    uint8_t* dst = out.pixels.data() + static_cast<size_t>(out.height - 1 - y) * out.width;
    for (int32_t x = 0; x < out.width; ++x) {
      const uint8_t* p = row + x * 4;
      // Alpha is reduced to on or off: below 128 the pixel becomes index 0 whatever its colour,
      // from 128 up it counts as opaque.
      dst[x] = p[3] < 128 ? 0 : map_colour(p[0], p[1], p[2]);
    }
  }
  return true;
}

// ---- BMP -----------------------------------------------------------------------------------

namespace {

// The parsed header fields, reduced to one form for all header sizes so that read_bmp need not
// know which one the file had.
struct BmpHeader {
  int64_t width = 0, height = 0;  // height negative: rows stored top-down
  uint32_t bits = 0, compression = 0, colours_used = 0;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  size_t palette_at = 0;
  int palette_entry = 4;  // bytes per colour table entry (3 for the old core header)
};

bool parse_bmp_header(std::span<const uint8_t> b, BmpHeader& h, std::string& error) {
  // 26 bytes are the 14-byte file header plus the smallest info header, 12 bytes. This also covers
  // the pixel offset at byte 10, which read_bmp reads later without a check.
  if (b.size() < 26) {
    error = "bad BMP file: the headers are cut short";
    return false;
  }
  uint32_t info = le32(b, 14);
  if (info == 12) {
    // The 12-byte header has unsigned 16-bit sizes, so its height is never negative and its rows
    // are always bottom-up.
    h.width = le16(b, 18);
    h.height = le16(b, 20);
    h.bits = le16(b, 24);
    h.palette_entry = 3;
  } else if (info >= 40 && info <= 1024) {
    if (14 + static_cast<size_t>(info) > b.size()) {
      error = "bad BMP file: the info header runs past the end of the file";
      return false;
    }
    h.width = static_cast<int32_t>(le32(b, 18));
    // The cast to int32_t recovers the sign: 0xFFFFFFFE becomes -2, meaning two rows stored
    // top-down.
    h.height = static_cast<int32_t>(le32(b, 22));
    h.bits = le16(b, 28);
    h.compression = le32(b, 30);
    h.colours_used = le32(b, 46);
    if (info >= 52) {
      for (int i = 0; i < 3; ++i) h.masks[i] = le32(b, 54 + 4 * i);
      if (info >= 56) h.masks[3] = le32(b, 66);
    } else if (h.compression == 3 && 14 + 40 + 12 <= b.size()) {
      for (int i = 0; i < 3; ++i) h.masks[i] = le32(b, 54 + 4 * i);
    }
  } else {
    error = "bad BMP file: unknown info header size " + std::to_string(info);
    return false;
  }
  // The colour table follows the info header, at byte 54 for a 40-byte one. With compression 3
  // that header is followed by three 4-byte masks, which moves the table to 66.
  h.palette_at = 14 + info + (info == 40 && h.compression == 3 ? 12 : 0);
  // Compression 3 means uncompressed pixels with explicit channel masks, so it is accepted where
  // masks make sense, at 16 and 32 bits.
  if (h.compression != 0 && !(h.compression == 3 && (h.bits == 16 || h.bits == 32))) {
    error = "compressed BMP files are not supported (compression " + std::to_string(h.compression) + ")";
    return false;
  }
  if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32) {
    error = "BMP files of " + std::to_string(h.bits) + " bits per pixel are not supported";
    return false;
  }
  if (h.compression == 0) {  // BI_RGB ignores any masks the header carries
    // The default layouts are five bits per channel at 16 bits and eight per channel otherwise.
    // The alpha mask is zeroed, so the spare bits of such pixels never make them transparent.
    bool five = h.bits == 16;
    h.masks[0] = five ? 0x7C00 : 0xFF0000;
    h.masks[1] = five ? 0x03E0 : 0x00FF00;
    h.masks[2] = five ? 0x001F : 0x0000FF;
    h.masks[3] = 0;
  }
  return true;
}

// The value of one mask's field scaled to 0 .. 255.
uint8_t mask_channel(uint32_t v, uint32_t mask) {
  // An absent channel reads as 0. The return also protects the loop below, which would find no set
  // bit to stop at.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  uint32_t field = (v & mask) >> shift;
  uint32_t max = mask >> shift;
  // Adding half of max rounds to the nearest value. With mask 0x7C00 the shift is 10 and max is
  // 31, so a field of 16 gives (4080 + 15) / 31 = 132.
  return static_cast<uint8_t>((field * 255 + max / 2) / max);
}

}  // namespace

bool read_bmp(std::span<const uint8_t> b, IndexedPicture& out, std::string& error) {
  BmpHeader h;
  if (!parse_bmp_header(b, h, error)) return false;
  // Negated in 64 bits, so even the lowest 32-bit height has a valid positive counterpart.
  int64_t rows = h.height < 0 ? -h.height : h.height;
  if (!size_ok(h.width, rows, error)) return false;
  uint8_t remap[256];
  if (h.bits <= 8) {
    // A count of 0 in the header stands for the full table, for example 16 colours at 4 bits.
    // Larger claims are cut to 256, the size of remap.
    uint32_t count = h.colours_used ? h.colours_used : 1u << h.bits;
    if (count > 256) count = 256;
    for (uint32_t j = 0; j < 256; ++j) {
      size_t at = h.palette_at + static_cast<size_t>(j) * h.palette_entry;
      // Entries are stored blue, green, red. All 256 slots are filled, so a pixel value beyond the
      // file's colour count draws black instead of reading an unset slot.
      remap[j] = j < count && at + 3 <= b.size() ? map_colour(b[at + 2], b[at + 1], b[at]) : kBlackIndex;
    }
    if (h.palette_at + static_cast<size_t>(count) * h.palette_entry > b.size()) {
      error = "bad BMP file: the colour table runs past the end of the file";
      return false;
    }
  }
  uint32_t offset = le32(b, 10);
  // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // words, so 12 bytes for 9 bytes of colour.
  uint64_t stride = ((static_cast<uint64_t>(h.width) * h.bits + 31) / 32) * 4;
  // The offset is tested first so that the subtraction cannot wrap. This one check covers all
  // source reads in the loops below.
  if (offset > b.size() || stride * rows > b.size() - offset) {
    error = "bad BMP file: the pixel data runs past the end of the file (" +
            std::to_string(offset + stride * rows) + " bytes needed, " + std::to_string(b.size()) +
            " present)";
    return false;
  }
  out.width = static_cast<int32_t>(h.width);
  out.height = static_cast<int32_t>(rows);
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
  for (int64_t r = 0; r < rows; ++r) {
    // Row r of the file; stored bottom-up unless the height is negative.
    int64_t y = h.height < 0 ? rows - 1 - r : r;
    const uint8_t* src = b.data() + offset + r * stride;
    uint8_t* dst = out.pixels.data() + y * out.width;
    for (int64_t x = 0; x < h.width; ++x) {
      if (h.bits <= 8) {
        uint64_t bit = x * h.bits;
        // The leftmost pixel sits in the highest bits of a byte. At 4 bits, pixel 2 starts at bit
        // 8, giving byte 1 with a shift of 4; pixel 3 starts at bit 12, giving byte 1 with a shift
        // of 0.
        uint32_t v = (src[bit / 8] >> (8 - h.bits - bit % 8)) & ((1u << h.bits) - 1);
        dst[x] = remap[v];
      } else if (h.bits == 24) {
        const uint8_t* p = src + x * 3;
        dst[x] = map_colour(p[2], p[1], p[0]);
      } else {
        uint32_t v = h.bits == 16 ? le16(std::span(src + x * 2, 2), 0) : le32(std::span(src + x * 4, 4), 0);
        // Without an alpha mask every pixel is opaque; otherwise the same threshold of 128 applies
        // as for PNG.
        bool clear = h.masks[3] != 0 && mask_channel(v, h.masks[3]) < 128;
        dst[x] = clear ? 0
                       : map_colour(mask_channel(v, h.masks[0]), mask_channel(v, h.masks[1]),
                                    mask_channel(v, h.masks[2]));
      }
    }
  }
  return true;
}

// ---- WAV -----------------------------------------------------------------------------------

bool read_wav(std::span<const uint8_t> b, SoundRecord& out, std::string& error) {
  if (b.size() < 12 || !has_tag(b, 0, "RIFF") || !has_tag(b, 8, "WAVE")) {
    error = "not a WAV file (no RIFF WAVE header)";
    return false;
  }
  // Chunks may come in any order, so the walk only collects values and the format is judged
  // afterwards. If a chunk type is repeated, the last one counts.
  bool have_fmt = false, have_data = false;
  uint32_t tag = 0, channels = 0, rate = 0, bits = 0;
  std::span<const uint8_t> data;
  size_t at = 12;
  while (at + 8 <= b.size()) {
    uint32_t size = le32(b, at + 4);
    size_t body = at + 8;
    if (size > b.size() - body) {
      error = "truncated WAV file: the '" + std::string(reinterpret_cast<const char*>(&b[at]), 4) +
              "' chunk claims " + std::to_string(size) + " bytes but only " +
              std::to_string(b.size() - body) + " follow";
      return false;
    }
    if (has_tag(b, at, "fmt ")) {
      if (size < 16) {
        error = "bad WAV file: the format chunk is too short";
        return false;
      }
      tag = le16(b, body);
      channels = le16(b, body + 2);
      rate = le32(b, body + 4);
      bits = le16(b, body + 14);
      // Tag 0xFFFE keeps the real format in the first two bytes of the sub-format at offset 24,
      // hence the minimum of 26 bytes. In a shorter chunk the tag stays as it is and fails the PCM
      // test below.
      if (tag == 0xFFFE && size >= 26) tag = le16(b, body + 24);  // extensible: the sub-format
      have_fmt = true;
    } else if (has_tag(b, at, "data")) {
      data = b.subspan(body, size);
      have_data = true;
    }
    // RIFF chunks are padded to even length and the size field leaves the pad byte out: a chunk of
    // 5 bytes takes 8 + 5 + 1 = 14.
    at = body + size + (size & 1);
  }
  if (!have_fmt || !have_data) {
    error = std::string("bad WAV file: no '") + (have_fmt ? "data" : "fmt ") + "' chunk";
    return false;
  }
  if (tag != 1) {
    error = "the WAV file is not PCM (format " + std::to_string(tag) + ")";
    return false;
  }
  if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16)) {
    error = "the WAV file has " + std::to_string(channels) + " channels of " + std::to_string(bits) +
            " bits; sounds are mono or stereo, 8 or 16 bits";
    return false;
  }
  // The upper bound is the largest value that fits the signed 32-bit rate of the record.
  if (rate == 0 || rate > 0x7FFFFFFF) {
    error = "the WAV file has a sample rate of " + std::to_string(rate);
    return false;
  }
  size_t frame = channels * bits / 8;
  out.rate = static_cast<int32_t>(rate);
  out.format = 1;
  out.channels = static_cast<uint8_t>(channels);
  out.bits = static_cast<uint8_t>(bits);
  // Only whole frames are kept. Stereo at 16 bits has 4-byte frames, so 10 data bytes are cut to
  // 8. An empty data chunk gives a record without samples, not an error.
  out.data.assign(data.begin(), data.begin() + (data.size() / frame) * frame);
  return true;
}

// ---- MIDI ----------------------------------------------------------------------------------

namespace {

// Checks the chunk structure and the track count; the events inside the tracks are not looked at.
bool check_smf(std::span<const uint8_t> b, std::string& error) {
  if (b.size() < 14 || !has_tag(b, 0, "MThd")) {
    error = "not a MIDI file (no MThd header)";
    return false;
  }
  uint32_t head = be32(b, 4);
  // The three 16-bit header fields need 6 bytes. A longer header is allowed, and its stated length
  // decides where the first track is looked for.
  if (head < 6 || head > b.size() - 8) {
    error = "bad MIDI file: the header chunk has length " + std::to_string(head);
    return false;
  }
  int tracks = 0;
  size_t at = 8 + head;
  while (at + 8 <= b.size()) {
    uint32_t size = be32(b, at + 4);
    if (size > b.size() - at - 8) {
      error = "truncated MIDI file: a chunk at byte " + std::to_string(at) + " claims " +
              std::to_string(size) + " bytes but only " + std::to_string(b.size() - at - 8) + " follow";
      return false;
    }
    // Other chunk types are stepped over without being counted. Unlike RIFF, these chunks have no
    // pad byte.
    if (has_tag(b, at, "MTrk")) ++tracks;
    at += 8 + size;
  }
  if (tracks == 0) {
    error = "bad MIDI file: it has no track (MTrk chunk)";
    return false;
  }
  uint32_t announced = (b[10] << 8) | b[11];
  // Catches a file cut exactly between two tracks, which the chunk walk alone would accept. More
  // tracks than announced are allowed.
  if (static_cast<uint32_t>(tracks) < announced) {
    error = "truncated MIDI file: the header announces " + std::to_string(announced) + " tracks but " +
            std::to_string(tracks) + " are present";
    return false;
  }
  return true;
}

}  // namespace

// Accepts a bare MIDI file or one wrapped in a RIFF container. The wrapper's sizes are
// little-endian with even padding, while the MIDI data inside is big-endian, so the two need
// separate walks.
bool check_midi(std::span<const uint8_t> b, std::string& error) {
  if (b.size() >= 12 && has_tag(b, 0, "RIFF") && has_tag(b, 8, "RMID")) {
    size_t at = 12;
    while (at + 8 <= b.size()) {
      uint32_t size = le32(b, at + 4);
      if (size > b.size() - at - 8) break;
      // The first data chunk decides the result. Only its bytes are passed on, so the inner checks
      // cannot run into the rest of the container.
      if (has_tag(b, at, "data")) return check_smf(b.subspan(at + 8, size), error);
      at += 8 + size + (size & 1);
    }
    error = "bad RMID file: no complete 'data' chunk";
    return false;
  }
  return check_smf(b, error);
}

}  // namespace mokel::source
