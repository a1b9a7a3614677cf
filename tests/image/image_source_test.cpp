/*
 * Checks how a program image is found in a file: as the whole file, as the .mokprg section of a PE
 * executable, or appended to a runtime whose descriptor records its offset and size. locate_image
 * classifies the bytes and gives a range or an error, and image_bytes turns the range into a span.
 * Inputs are built by hand, so that single fields can be wrong, and also with the mingw-w64 tools
 * where installed. The last tests read the running test program's own descriptor and run patched
 * copies of a probe executable.
 */
#include "image/image_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "base/file_bytes.h"
#include "image/image_format.h"
#include "image/image_reader.h"
#include "image/program_image.h"
#include "platform/headless/headless_platform.h"
#include "image_test_util.h"

namespace mokel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// ---- helpers ------------------------------------------------------------------------------

class TempDir {
 public:
  // mkdtemp replaces the X's in the buffer it is given, so the pattern must be a writable string;
  // a failure leaves path_ empty.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "mokel-image-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  bool ok() const { return !path_.empty(); }

 private:
  std::string path_;
};

// The stream is a temporary, so the file is closed when the statement ends and can be read or run
// straight away.
void write_file(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Bytes read_file(const std::string& path) {
  Bytes b;
  std::string error;
  EXPECT_TRUE(read_file_bytes(path, b, error)) << error;
  return b;
}

bool tool_present(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a program and returns its exit status and standard output.
int run(const std::string& command, std::string* out = nullptr) {
  // popen goes through the shell and captures standard output alone; a command that should have
  // its error output caught too needs 2>&1.
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[512];
  std::string text;
  while (std::fgets(buf, sizeof buf, p)) text += buf;
  // pclose waits for the program and returns a wait status. A program ended by a signal has no
  // exit code and gives -1.
  int status = pclose(p);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Bytes sample_image_bytes() { return write_image(test::sample_image()); }

void expect_found(const ImageLocation& loc, ImageKind kind, int64_t offset, int64_t size) {
  EXPECT_EQ(loc.error, "");
  EXPECT_EQ(loc.kind, kind);
  EXPECT_EQ(loc.offset, offset);
  EXPECT_EQ(loc.size, size);
}

// ---- raw images and anything else ---------------------------------------------------------

TEST(LocateImage, RawImageIsTheWholeFile) {
  Bytes image = sample_image_bytes();
  expect_found(locate_image(image), ImageKind::Raw, 0, static_cast<int64_t>(image.size()));
  // A wrong version is still a raw image: validation, not detection, rejects it.
  image[3] = 7;
  EXPECT_EQ(locate_image(image).kind, ImageKind::Raw);
}

TEST(LocateImage, UnknownBytesAreNoImage) {
  // In order: no bytes, too few for the magic, no known magic, and an MZ file that ends before the
  // header offset at 0x3C.
  for (Bytes junk : {Bytes{}, Bytes{'M', 'O'}, Bytes(4000, 'x'), Bytes{'M', 'Z', 0, 0}}) {
    test::ExactBytes exact(junk);
    ImageLocation loc = locate_image(exact.span());
    EXPECT_FALSE(loc.found());
    EXPECT_NE(loc.error.find("not a program image"), std::string::npos) << loc.error;
    EXPECT_TRUE(image_bytes(exact.span(), loc).empty());
  }
}

// ---- PE executables made by hand ------------------------------------------------------------

struct FakeSection {
  const char* name;
  uint32_t virtual_size, raw_size, raw_offset;
};

// A minimal 32-bit x86 PE: DOS stub header, signature, file header, an all-zero optional
// header of the PE32 size and the section table; `file_size` bytes in all.
Bytes make_pe(const std::vector<FakeSection>& sections, size_t file_size, uint16_t declared = 0) {
  Bytes b(std::max<size_t>(file_size, 0x40), 0);
  // Fields that fall past the end are dropped, so a small file_size gives a file cut off in the
  // middle of its headers.
  auto put16 = [&](size_t at, uint16_t v) { if (at + 2 <= b.size()) store_le16(b.data() + at, v); };
  auto put32 = [&](size_t at, uint32_t v) { if (at + 4 <= b.size()) store_le32(b.data() + at, v); };
  b[0] = 'M';
  b[1] = 'Z';
  put32(0x3C, 0x40);
  put32(0x40, 0x00004550);
  put16(0x44, 0x014C);
  // A nonzero declared lets the header claim more sections than were given.
  put16(0x46, declared ? declared : static_cast<uint16_t>(sections.size()));
  put16(0x54, 224);
  // The signature and file header take 4 + 20 bytes and the optional header 224, so the table
  // starts at 64 + 24 + 224 = 312.
  size_t table = 0x40 + 24 + 224;
  for (size_t i = 0; i < sections.size(); ++i) {
    size_t h = table + 40 * i;
    // A section name is a field of 8 bytes padded with zeros: .mokprg leaves one zero, while
    // .mokprgx fills the field with no terminator.
    for (size_t c = 0; c < 8 && sections[i].name[c]; ++c)
      if (h + c < b.size()) b[h + c] = static_cast<uint8_t>(sections[i].name[c]);
    put32(h + 8, sections[i].virtual_size);
    put32(h + 16, sections[i].raw_size);
    put32(h + 20, sections[i].raw_offset);
  }
  return b;
}

struct PeCase {
  const char* name;
  Bytes file;
  ImageKind kind;
  int64_t offset, size;
  const char* complaint;  // nullptr when the image is found
};

class HandMadePe : public ::testing::TestWithParam<PeCase> {};

TEST_P(HandMadePe, FindsTheSectionOrSaysWhy) {
  const PeCase& c = GetParam();
  test::ExactBytes exact(c.file);
  ImageLocation loc = locate_image(exact.span());
  if (!c.complaint) return expect_found(loc, c.kind, c.offset, c.size);
  EXPECT_EQ(loc.kind, ImageKind::None);
  EXPECT_NE(loc.error.find(c.complaint), std::string::npos) << loc.error;
}

const FakeSection kText = {".text", 0x100, 0x200, 0x200};

// The virtual size counts when it is nonzero and no larger than the raw size: 600 against 0x400
// gives 600, while 0 and 0x9000 both give 0x400. The data must also lie in the file: 0x400 + 600
// is 1624, past the 1280 bytes of the 0x500 file. In 32 bits 0xFFFFFF00 + 600 would wrap to 0x158
// and seem to fit, so that row needs a wider sum. The cut table has 60 bytes where three headers
// of 40 need 120.
INSTANTIATE_TEST_SUITE_P(
    Image, HandMadePe,
    ::testing::Values(
        PeCase{"Found", make_pe({kText, {".mokprg", 600, 0x400, 0x400}}, 0x800),
               ImageKind::PeSection, 0x400, 600, nullptr},
        PeCase{"NoVirtualSizeTakesRawSize", make_pe({{".mokprg", 0, 0x400, 0x400}}, 0x800),
               ImageKind::PeSection, 0x400, 0x400, nullptr},
        PeCase{"VirtualSizeBeyondRawData", make_pe({{".mokprg", 0x9000, 0x400, 0x400}}, 0x800),
               ImageKind::PeSection, 0x400, 0x400, nullptr},
        PeCase{"RawDataPastTheEnd", make_pe({{".mokprg", 600, 0x400, 0x400}}, 0x500),
               ImageKind::None, 0, 0, "the .mokprg section points outside the file"},
        PeCase{"RawOffsetFarOutside", make_pe({{".mokprg", 600, 0x400, 0xFFFFFF00}}, 0x800),
               ImageKind::None, 0, 0, "points outside the file"},
        PeCase{"SectionTableCutShort", make_pe({kText}, 0x40 + 24 + 224 + 60, 3),
               ImageKind::None, 0, 0, "section table runs past the end"},
        PeCase{"NoImageSection", make_pe({kText}, 0x400), ImageKind::None, 0, 0,
               "has no .mokprg section"},
        PeCase{"LookalikeName", make_pe({{".mokprgx", 600, 0x400, 0x200}}, 0x800),
               ImageKind::None, 0, 0, "has no .mokprg section"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocateImage, PeHeaderOffsetOutsideTheFileIsNoPe) {
  Bytes pe = make_pe({{".mokprg", 600, 0x400, 0x200}}, 0x800);
  // Adding a header field's offset to this value in 32 bits could wrap round to the start of the
  // file. The answer must be an unknown file, not a PE with a fault.
  store_le32(pe.data() + 0x3C, 0xFFFFFFF0);
  EXPECT_NE(locate_image(pe).error.find("not a program image"), std::string::npos);
}

// ---- PE executables made by the GNU tools ---------------------------------------------------

class GnuPe : public ::testing::Test {
 protected:
  // The executables are built once for the suite. Without the tools nothing is built and tools_
  // stays false, which makes SetUp skip each test.
  static void SetUpTestSuite() {
    if (!tool_present("x86_64-w64-mingw32-gcc") || !tool_present("x86_64-w64-mingw32-objcopy")) return;
    tools_ = true;
    dir_ = new TempDir;
    image_ = sample_image_bytes();
    std::ofstream(dir_->file("t.c")) << "int main(void) { return 0; }\n";
    write_file(dir_->file("image.mok"), image_);
    std::string d = dir_->file("");
    built_ = run("x86_64-w64-mingw32-gcc -O0 -o " + d + "plain.exe " + d + "t.c 2>&1") == 0 &&
             run("x86_64-w64-mingw32-objcopy --add-section .mokprg=" + d + "image.mok " +
                 "--set-section-flags .mokprg=contents,readonly,data " + d + "plain.exe " + d +
                 "program.exe 2>&1") == 0;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // A skip or a fatal failure here keeps the test body from running, so the bodies can rely on
  // dir_ and the built files.
  void SetUp() override {
    if (!tools_) GTEST_SKIP() << "the mingw-w64 tools are not installed";
    ASSERT_TRUE(built_) << "compiling or adding the section failed";
  }

  static inline bool tools_ = false, built_ = false;
  static inline TempDir* dir_ = nullptr;
  static inline Bytes image_;
};

TEST_F(GnuPe, ImageIsTheMokprgSectionData) {
  Bytes exe = read_file(dir_->file("program.exe"));
  ImageLocation loc = locate_image(exe);
  ASSERT_EQ(loc.error, "");
  EXPECT_EQ(loc.kind, ImageKind::PeSection);
  EXPECT_EQ(loc.size, static_cast<int64_t>(image_.size()));  // not the padded raw size
  std::span<const uint8_t> found = image_bytes(exe, loc);
  EXPECT_TRUE(std::equal(found.begin(), found.end(), image_.begin(), image_.end()));
  ProgramImage decoded;
  std::string error;
  EXPECT_TRUE(decode_image(found, decoded, error)) << error;
}

TEST_F(GnuPe, ExecutableWithoutTheSectionIsABadImage) {
  ImageLocation loc = locate_image(read_file(dir_->file("plain.exe")));
  EXPECT_EQ(loc.kind, ImageKind::None);
  EXPECT_NE(loc.error.find("has no .mokprg section"), std::string::npos) << loc.error;
}

// ---- self-contained executables ------------------------------------------------------------

// Bytes standing in for a runtime: the descriptor sits between code-like filler, with a decoy
// copy of the marker (not preceded by 256) before it.
Bytes fake_runtime() {
  // The layout is 700 bytes of filler, the decoy marker, four little-endian words, the real marker
  // and 300 bytes of filler. Words 0 and 1 are the image offset and size, both 0 while nothing is
  // attached; word 2 is the 256 that has to stand 8 bytes before a marker.
  Bytes b = test::ramp(700, 5);
  const uint8_t* marker = reinterpret_cast<const uint8_t*>(kDescriptorMarker);
  b.insert(b.end(), marker, marker + sizeof kDescriptorMarker);  // decoy
  Bytes words(16, 0);
  store_le32(words.data() + 8, 256);
  b.insert(b.end(), words.begin(), words.end());
  b.insert(b.end(), marker, marker + sizeof kDescriptorMarker);
  Bytes tail = test::ramp(300, 11);
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}
// The position is that of word 0, not of the marker that follows the words.
constexpr int64_t kFakeDescriptorAt = 700 + sizeof kDescriptorMarker;

TEST(SelfContained, DescriptorIsFoundByItsMarker) {
  Bytes rt = fake_runtime();
  EXPECT_EQ(find_descriptor(rt), kFakeDescriptorAt);
  DescriptorWords w = descriptor_at(rt, kFakeDescriptorAt);
  EXPECT_EQ(w.constant, 256u);
  EXPECT_FALSE(w.attached());
  store_le32(rt.data() + kFakeDescriptorAt + 8, 255);  // word 2 no longer 256: a marker alone is no descriptor
  EXPECT_EQ(find_descriptor(rt), -1);
}

TEST(SelfContained, WrittenImageIsFoundAtTheRecordedOffset) {
  Bytes rt = fake_runtime(), image = sample_image_bytes();
  std::string error;
  Bytes exe = write_self_contained(rt, image, error);
  ASSERT_EQ(error, "");
  // The image follows the runtime with no padding, so its offset is the runtime's size.
  ASSERT_EQ(exe.size(), rt.size() + image.size());
  DescriptorWords w = descriptor_at(exe, kFakeDescriptorAt);
  EXPECT_EQ(w.image_offset, rt.size());
  EXPECT_EQ(w.image_size, image.size());
  // Apart from words 0 and 1 the runtime is copied unchanged.
  for (int64_t i = 0; i < static_cast<int64_t>(rt.size()); ++i) {
    if (i < kFakeDescriptorAt || i >= kFakeDescriptorAt + 8) {
      ASSERT_EQ(exe[i], rt[i]) << i;
    }
  }
  ImageLocation loc = locate_image(exe);
  expect_found(loc, ImageKind::SelfContained, static_cast<int64_t>(rt.size()),
               static_cast<int64_t>(image.size()));
  std::span<const uint8_t> found = image_bytes(exe, loc);
  EXPECT_TRUE(std::equal(found.begin(), found.end(), image.begin(), image.end()));
}

TEST(SelfContained, BuildingFromABuiltProgramReplacesItsImage) {
  Bytes rt = fake_runtime(), first = sample_image_bytes(), second = write_image(ProgramImage{});
  std::string error;
  // The inner call gives a program that already carries the first image. The size checked below
  // shows that this image is dropped before the second is added, not kept in front of it.
  Bytes exe = write_self_contained(write_self_contained(rt, first, error), second, error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(exe.size(), rt.size() + second.size());
  expect_found(locate_image(exe), ImageKind::SelfContained, static_cast<int64_t>(rt.size()),
               static_cast<int64_t>(second.size()));
}

TEST(SelfContained, FaultsAreReported) {
  std::string error;
  EXPECT_TRUE(write_self_contained(test::ramp(5000, 3), sample_image_bytes(), error).empty());
  EXPECT_NE(error.find("no image descriptor"), std::string::npos) << error;

  Bytes rt = fake_runtime();
  EXPECT_NE(locate_image(rt).error.find("carries no program image"), std::string::npos);

  Bytes exe = write_self_contained(rt, sample_image_bytes(), error);
  // The image starts after the runtime, so a size equal to the whole file runs past the end by the
  // runtime's length.
  store_le32(exe.data() + kFakeDescriptorAt + 4, static_cast<uint32_t>(exe.size()));  // size too big
  ImageLocation loc = locate_image(exe);
  EXPECT_EQ(loc.kind, ImageKind::None);
  EXPECT_NE(loc.error.find("image descriptor points outside the file"), std::string::npos) << loc.error;
}

// ---- this executable's own descriptor ---------------------------------------------------

TEST(OwnExecutable, CarriesAnEmptyDescriptorInItsFile) {
  Bytes exe;
  std::string error;
  // This has to run before install, as it expects that no platform is in place; installing nullptr
  // below brings that state back.
  EXPECT_FALSE(read_own_executable(exe, error));  // no platform to find the file
  EXPECT_EQ(error, "cannot find the running executable");
  platform::install(std::make_unique<platform::HeadlessPlatform>());
  ASSERT_TRUE(read_own_executable(exe, error)) << error;
  platform::install(nullptr);
  int64_t at = find_descriptor(exe);
  ASSERT_GE(at, 0);
  DescriptorWords in_file = descriptor_at(exe, at), in_memory = embedded_descriptor();
  EXPECT_EQ(in_file.constant, 256u);
  EXPECT_EQ(in_memory.constant, 256u);
  EXPECT_FALSE(in_file.attached());
  EXPECT_FALSE(in_memory.attached());
  // For the running program an empty descriptor is a normal state: kind None and no error, where
  // locate_image reports that a runtime carries no image.
  ImageLocation loc = locate_own_image(exe);
  EXPECT_EQ(loc.kind, ImageKind::None);
  EXPECT_EQ(loc.error, "");
}

// A copy of a real executable with an image attached finds it when it runs: the descriptor the
// tools patch in the file is the one the program reads in memory.
TEST(OwnExecutable, SelfContainedCopyFindsItsImageWhenRun) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::string out;
  ASSERT_EQ(run(MOKEL_IMAGE_PROBE, &out), 0);
  EXPECT_EQ(out, "0 0 0 0 811c9dc5\n");  // nothing attached: kind None, the hash of no bytes

  Bytes probe = read_file(MOKEL_IMAGE_PROBE), image = sample_image_bytes();
  std::string error;
  Bytes exe = write_self_contained(probe, image, error);
  ASSERT_EQ(error, "");
  write_file(dir.file("program"), exe);
  // A file made by ofstream gets no execute permission, so the copy could not be run without this.
  chmod(dir.file("program").c_str(), 0755);
  // This is 32-bit FNV-1a, matching the hash the probe prints; unsigned arithmetic wraps modulo
  // 2^32. The start value 2166136261 is 0x811c9dc5, which is why the probe printed that for no
  // bytes.
  uint32_t hash = 2166136261u;
  for (uint8_t b : image) hash = (hash ^ b) * 16777619u;
  char expect[96];
  // The expected offset is the probe's own size, because the image was appended to it.
  std::snprintf(expect, sizeof expect, "3 %zu %zu 1 %08x\n", probe.size(), image.size(), hash);
  ASSERT_EQ(run(dir.file("program"), &out), 0);
  EXPECT_EQ(out, expect);

  // A descriptor naming bytes past the end of the file is a bad image.
  store_le32(exe.data() + find_descriptor(exe) + 4, 0x7FFFFFFF);
  write_file(dir.file("broken"), exe);
  chmod(dir.file("broken").c_str(), 0755);
  EXPECT_EQ(run(dir.file("broken"), &out), 251);
  // The command has no 2>&1, so the message must arrive on standard output to be seen here.
  EXPECT_NE(out.find("points outside"), std::string::npos) << out;
}

}  // namespace
}  // namespace mokel
