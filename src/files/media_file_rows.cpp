/*
 * Moves icons, pictures and sprites between values and the program's files, and supplies the
 * compile rows for it. A read opens the input, decodes through an InputSource into a local value,
 * and on success stores that value and then advances the shared input position. A write encodes
 * the whole value in memory before handing it to write_block. The handlers tie this to
 * expressions: command rows evaluate an operand and write it, value rows fill a result.
 */
#include "files/media_file_rows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "exec/exec.h"
#include "files/file_access.h"
#include "image/pixel_codec.h"
#include "media/bmp_runtime.h"
#include "media/bmp_writer.h"
#include "media/ico_file.h"
#include "media/sprite_file.h"
#include "platform/files.h"

namespace mokel {
namespace {

// The input file from its position on, read straight from the file (past the input cache).
class InputSource : public media::ByteSource {
 public:
  // start_ is fixed here, so the source must be made after open_input has succeeded; later moves
  // of the input position do not shift it.
  InputSource() : start_(files_state().input.pos) {}
  int64_t read_at(int64_t at, uint8_t* out, int64_t n) override {
    if (at < 0 || n <= 0) return 0;
    const int64_t got = platform::files().read_file_at(files_state().input.handle, start_ + at, out, n);
    return got < 0 ? 0 : got;
  }
  // Up to n bytes from `at` on, as many as the file holds (never more than it holds, so a
  // size field cannot make this allocate what the file does not have).
  std::vector<uint8_t> bytes(int64_t at, int64_t n) {
    const int64_t size = platform::files().file_size(files_state().input.handle);
    // With 100 bytes in the file, start_ at 90 and 54 asked for, this gives 10. A start past the
    // end gives 0.
    const int64_t there = std::clamp<int64_t>(size - (start_ + at), 0, n);
    std::vector<uint8_t> out(static_cast<size_t>(there));
    // read_at may deliver less than the file size promised, so the vector is cut to the bytes that
    // came.
    out.resize(static_cast<size_t>(there == 0 ? 0 : read_at(at, out.data(), there)));
    return out;
  }

 private:
  int64_t start_;
};

// A read that failed: nothing moved, the error flag set.
bool failed() {
  set_file_error();
  return false;
}

void move_input(int64_t n) { files_state().input.pos = advanced(files_state().input.pos, n); }

// The most bytes a sprite file with this header can take.
int64_t sprite_file_extent(const media::SpriteFileHead& h) {
  const int64_t pixels = h.total_pixels();
  // For 16 colours and 100 unpacked pixels the sum is the head size + 64 + 100. The length of
  // packed data is not known from the head, so a bound is used; read_sprite later reports what it
  // really consumed.
  const int64_t data = h.packing == 1 ? 4 + pack_bound(pixels) : pixels;
  return media::kSpriteFileHeadSize + 4 * int64_t{h.colour_count} + data;
}

}  // namespace

bool read_icon_input(Icon& out) {
  if (!open_input()) return false;  // the error flag is set
  InputSource src;
  std::array<uint8_t, media::kIcoIconPixels> pixels;
  // The icon reader gets the source itself, not a block of bytes. r.end counts from start_, so it
  // can be added to the input position as it is.
  const media::IcoRead r = media::read_ico(src, pixels);
  if (!r.ok) return failed();
  Icon icon;
  icon.new_blank();
  icon.set_pixels(pixels.data());
  out = std::move(icon);
  move_input(r.end);
  return true;
}

bool read_picture_input(Picture& out) {
  if (!open_input()) return false;
  InputSource src;
  const std::vector<uint8_t> head = src.bytes(0, media::kBmpFileHeadSize);
  const int64_t extent = media::bmp_extent(head);
  // An extent of 0 means the head was refused. Otherwise it sizes the second read, which starts at
  // 0 again and so includes the head.
  if (extent == 0) return failed();
  media::IndexedPicture p;
  if (!media::read_bmp_picture(src.bytes(0, extent), p)) return failed();
  Picture picture;
  picture.new_blank(p.width, p.height);
  std::memcpy(picture.writable_pixels(), p.pixels.data(), p.pixels.size());
  out = std::move(picture);
  move_input(extent);
  return true;
}

bool read_sprite_input(SpriteDef& out) {
  if (!open_input()) return false;
  InputSource src;
  media::SpriteFileHead head;
  if (!media::read_sprite_head(src.bytes(0, media::kSpriteFileHeadSize), head)) return failed();
  SpriteDef def;
  const media::SpriteFileRead r = media::read_sprite(src.bytes(0, sprite_file_extent(head)), def);
  // Refused is the one status that fails the read. With another one, def is kept as read_sprite
  // left it and the position moves by r.consumed.
  if (r.status == media::SpriteFileStatus::Refused) return failed();
  out = std::move(def);
  move_input(r.consumed);
  return true;
}

void write_icon_output(Icon& icon) {
  const std::array<uint8_t, kIcoFileSize> ico = write_ico(icon);
  write_block(ico.data(), kIcoFileSize);
}

void write_picture_output(Picture& picture) {
  const uint8_t* pixels = picture.pixels();
  const std::vector<uint8_t> bmp =
      media::write_bmp(picture.width(), picture.height(), std::span(pixels, size_t(picture.pixel_count())));
  write_block(bmp.data(), static_cast<int32_t>(bmp.size()));
}

void write_sprite_output(const SpriteDef& def) {
  std::vector<uint8_t> bytes;
  // The bytes are complete before anything is written, so a refusal leaves no partial sprite in
  // the output.
  if (!media::write_sprite(def, bytes)) {
    set_file_error();
    return;
  }
  write_block(bytes.data(), static_cast<int32_t>(bytes.size()));
}

namespace {

// ---- Handlers ------------------------------------------------------------------------------

void exec_icon_file_read(Icon& out) {
  // The reset is needed because read_icon_input does not touch out when it fails; an old icon
  // would otherwise pass for the result.
  out.make_empty();
  read_icon_input(out);  // a failure leaves it empty
}
void exec_picture_file_read(Picture& out) {
  out.make_empty();
  read_picture_input(out);
}
void exec_sprite_file_read(Sprite& out) {
  // The whole Sprite is reset, not just its def, so nothing of an earlier value stays around the
  // new definition.
  out = Sprite();
  read_sprite_input(out.def);
}

void exec_icon_file_write() {
  Icon icon;
  run_value(icon);
  write_icon_output(icon);
}
void exec_picture_file_write() {
  Picture picture;
  run_value(picture);
  write_picture_output(picture);
}
void exec_sprite_file_write() {
  Sprite sprite;
  run_value(sprite);
  write_sprite_output(sprite.def);
}

CompileRow write_row(int32_t code, ExprType operand, HandlerRef h) {
  return {.code = code, .form = Form::Operand, .operand = operand, .handler = h};
}
CompileRow read_row(int32_t code, HandlerRef h) { return {.code = code, .form = Form::None, .handler = h}; }

// The same three codes stand here and in the value tables below; the type a table is registered
// under tells the two uses apart.
const CompileRow kCommandRows[] = {
    write_row(477, ExprType::Icon, exec_icon_file_write),
    write_row(478, ExprType::Picture, exec_picture_file_write),
    write_row(632, ExprType::Sprite, exec_sprite_file_write),
};
const CompileRow kIconRows[] = {read_row(477, exec_icon_file_read)};
const CompileRow kPictureRows[] = {read_row(478, exec_picture_file_read)};
const CompileRow kSpriteRows[] = {read_row(632, exec_sprite_file_read)};

}  // namespace

std::span<const CompileRow> media_file_command_rows() { return kCommandRows; }
std::span<const CompileRow> media_file_icon_rows() { return kIconRows; }
std::span<const CompileRow> media_file_picture_rows() { return kPictureRows; }
std::span<const CompileRow> media_file_sprite_rows() { return kSpriteRows; }

void add_media_file_rows() {
  add_compile_rows(ExprType::Command, kCommandRows);
  add_compile_rows(ExprType::Icon, kIconRows);
  add_compile_rows(ExprType::Picture, kPictureRows);
  add_compile_rows(ExprType::Sprite, kSpriteRows);
}

}  // namespace mokel
