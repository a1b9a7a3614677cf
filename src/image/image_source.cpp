#include "image/image_source.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

#include "image/byte_cursor.h"
#include "image/image_format.h"
#include "platform/files.h"
#include "platform/host.h"

namespace mokel {

struct ImageDescriptor {
  uint32_t words[4];
  char marker[sizeof kDescriptorMarker];
};

namespace {

constexpr bool marker_matches(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

// The runtime's descriptor. It lives in initialised data so that it is part of the executable
// file, where tools find it by its marker and fill in words 0 and 1; `used` and `volatile` keep
// the compiler from dropping it or folding its (zero) words into the code that reads them.
[[gnu::used]] volatile ImageDescriptor g_image_descriptor = {{0, 0, 256, 0},
                                                            "ZURA Soft 32-compiler"};
static_assert(marker_matches("ZURA Soft 32-compiler", kDescriptorMarker, sizeof kDescriptorMarker));

namespace {

constexpr int kMarkerSize = sizeof kDescriptorMarker;  // with its terminating zero
constexpr uint32_t kDescriptorConstant = 256;

// ---- PE executables ---------------------------------------------------------------------

constexpr int kPeSectionHeaderSize = 40;
constexpr char kImageSectionName[8] = {'.', 'm', 'o', 'k', 'p', 'r', 'g', 0};

struct PeSection {
  uint32_t virtual_size = 0, raw_size = 0, raw_offset = 0;
};

ImageLocation failure(std::string why) {
  ImageLocation loc;
  loc.error = std::move(why);
  return loc;
}

ImageLocation inside_file(ImageKind kind, int64_t offset, int64_t size, int64_t file_size,
                          const char* what) {
  if (offset < 0 || size < 0 || offset + size > file_size)
    return failure(std::string(what) + " points outside the file");
  return {kind, offset, size, {}};
}

// Offset of the PE section table, or -1 when the bytes are no PE executable; `count` gets the
// number of section headers.
int64_t pe_section_table(std::span<const uint8_t> file, int& count) {
  ByteCursor c(file);
  uint32_t pe_offset = 0, signature = 0;
  uint16_t sections = 0, optional_size = 0;
  if (file.size() < 0x40 || file[0] != 'M' || file[1] != 'Z') return -1;
  if (!c.seek(0x3C) || !c.read_u32(pe_offset) || !c.seek(pe_offset) || !c.read_u32(signature) ||
      signature != 0x00004550)  // "PE\0\0"
    return -1;
  if (!c.skip(2) || !c.read_u16(sections) || !c.skip(12) || !c.read_u16(optional_size)) return -1;
  count = sections;
  return int64_t{pe_offset} + 24 + optional_size;
}

// Looks up `.mokprg`; false when the section table does not fit the file.
bool find_pe_image_section(std::span<const uint8_t> file, int64_t table, int count,
                           PeSection& found, bool& present) {
  present = false;
  if (table + int64_t{count} * kPeSectionHeaderSize > static_cast<int64_t>(file.size())) return false;
  for (int i = 0; i < count && !present; ++i) {
    const uint8_t* h = file.data() + table + int64_t{i} * kPeSectionHeaderSize;
    if (std::memcmp(h, kImageSectionName, 8) != 0) continue;
    found = {load_le32(h + 8), load_le32(h + 16), load_le32(h + 20)};
    present = true;
  }
  return true;
}

int64_t pe_image_size(const PeSection& s) {
  return s.virtual_size != 0 && s.virtual_size <= s.raw_size ? s.virtual_size : s.raw_size;
}

// ---- self-contained executables -----------------------------------------------------------

// The marker with its zero, taken from the descriptor itself so that the executable holds no
// second copy of it for the search to trip over.
std::vector<uint8_t> marker_bytes() {
  std::vector<uint8_t> m(kMarkerSize);
  for (int i = 0; i < kMarkerSize; ++i) m[i] = static_cast<uint8_t>(g_image_descriptor.marker[i]);
  return m;
}

ImageLocation from_descriptor(const DescriptorWords& d, int64_t file_size) {
  return inside_file(ImageKind::SelfContained, d.image_offset, d.image_size, file_size,
                     "the image descriptor");
}

// The `.mokprg` section: found, damaged (an error), or absent (kind None, no error).
ImageLocation pe_image_section(std::span<const uint8_t> file, int64_t table, int count) {
  PeSection s;
  bool present = false;
  if (!find_pe_image_section(file, table, count, s, present))
    return failure("the PE section table runs past the end of the file");
  if (!present) return {};
  return inside_file(ImageKind::PeSection, s.raw_offset, pe_image_size(s),
                     static_cast<int64_t>(file.size()), "the .mokprg section");
}

// A PE built by this runtime's own tools has no section but a filled-in descriptor.
ImageLocation locate_in_pe(std::span<const uint8_t> file, int64_t table, int count) {
  ImageLocation loc = pe_image_section(file, table, count);
  if (loc.kind != ImageKind::None || !loc.error.empty()) return loc;
  int64_t d = find_descriptor(file);
  if (d >= 0 && descriptor_at(file, d).attached())
    return from_descriptor(descriptor_at(file, d), static_cast<int64_t>(file.size()));
  return failure("the PE executable has no .mokprg section");
}

ImageLocation locate_by_descriptor(std::span<const uint8_t> file) {
  int64_t d = find_descriptor(file);
  if (d < 0) return failure("not a program image, nor an executable that carries one");
  DescriptorWords words = descriptor_at(file, d);
  if (!words.attached()) return failure("the executable carries no program image");
  return from_descriptor(words, static_cast<int64_t>(file.size()));
}

bool starts_with_magic(std::span<const uint8_t> file) {
  return file.size() >= 3 && std::memcmp(file.data(), "MOK", 3) == 0;
}

}  // namespace

ImageLocation locate_image(std::span<const uint8_t> file) {
  if (starts_with_magic(file))
    return {ImageKind::Raw, 0, static_cast<int64_t>(file.size()), {}};
  int count = 0;
  int64_t table = pe_section_table(file, count);
  if (table >= 0) return locate_in_pe(file, table, count);
  return locate_by_descriptor(file);
}

std::span<const uint8_t> image_bytes(std::span<const uint8_t> file, const ImageLocation& where) {
  if (!where.found()) return {};
  return file.subspan(static_cast<size_t>(where.offset), static_cast<size_t>(where.size));
}

DescriptorWords embedded_descriptor() {
  return {g_image_descriptor.words[0], g_image_descriptor.words[1], g_image_descriptor.words[2],
          g_image_descriptor.words[3]};
}

int64_t find_descriptor(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> marker = marker_bytes();
  std::boyer_moore_horspool_searcher search(marker.begin(), marker.end());
  for (auto from = bytes.begin();;) {
    auto hit = std::search(from, bytes.end(), search);
    if (hit == bytes.end()) return -1;
    int64_t at = (hit - bytes.begin()) - kDescriptorWordsSize;
    if (at >= 0 && load_le32(bytes.data() + at + 8) == kDescriptorConstant) return at;
    from = hit + 1;
  }
}

DescriptorWords descriptor_at(std::span<const uint8_t> bytes, int64_t offset) {
  if (offset < 0 || offset + kDescriptorWordsSize > static_cast<int64_t>(bytes.size())) return {};
  const uint8_t* p = bytes.data() + offset;
  return {load_le32(p), load_le32(p + 4), load_le32(p + 8), load_le32(p + 12)};
}

std::vector<uint8_t> write_self_contained(std::span<const uint8_t> runtime,
                                          std::span<const uint8_t> image, std::string& error) {
  int64_t d = find_descriptor(runtime);
  if (d < 0) {
    error = "the runtime carries no image descriptor";
    return {};
  }
  // A runtime that is itself a built program keeps only its own part.
  DescriptorWords old = descriptor_at(runtime, d);
  size_t keep = runtime.size();
  if (old.attached() && old.image_offset >= d + kDescriptorWordsSize && old.image_offset <= keep)
    keep = old.image_offset;
  if (keep > UINT32_MAX || image.size() > INT32_MAX) {
    error = "the runtime or the image is too large for the image descriptor";
    return {};
  }
  std::vector<uint8_t> out(runtime.begin(), runtime.begin() + keep);
  out.insert(out.end(), image.begin(), image.end());
  store_le32(out.data() + d, static_cast<uint32_t>(keep));
  store_le32(out.data() + d + 4, static_cast<uint32_t>(image.size()));
  return out;
}

bool read_own_executable(std::vector<uint8_t>& out, std::string& error) {
  const std::string path = platform::host().own_executable_path();
  if (path.empty()) {
    out.clear();
    error = "cannot find the running executable";
    return false;
  }
  return platform::files().read_whole_file(path, out, error);
}

ImageLocation locate_own_image(std::span<const uint8_t> exe) {
  DescriptorWords own = embedded_descriptor();
  if (own.attached()) return from_descriptor(own, static_cast<int64_t>(exe.size()));
  int count = 0;
  int64_t table = pe_section_table(exe, count);
  return table >= 0 ? pe_image_section(exe, table, count) : ImageLocation{};
}

}  // namespace mokel
