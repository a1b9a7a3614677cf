/*
 * Holds the pixel records behind icon and picture values, which share a record until one of them
 * is changed. A record made from the program image starts packed and is unpacked in place when its
 * pixels are first needed. Changes go through take_private, which keeps a record held by one
 * handle alone and otherwise switches to a new one. The record also caches the pixel class and the
 * platform's icon, so changing pixels must reset both. The last part builds an .ico file in
 * memory, from which the platform makes that icon.
 */
#include "values/image_value.h"

#include <cstring>

#include "base/runtime_error.h"
#include "graphics/palette.h"
#include "image/byte_cursor.h"
#include "memory/memory.h"
#include "platform/display.h"

namespace mokel {

namespace {

enum : int { kNoPixels = 21, kBadSize = 22, kShortStream = 23 };

void drop_icon_handle(PixelData* d) {
  // The cached icon shows the pixels as they were when it was made, so it has to go before they
  // change or are freed.
  if (d->icon_handle == nullptr) return;
  platform::display().destroy_icon(d->icon_handle);
  d->icon_handle = nullptr;
}

// The static empty records: 32 x 32 zero pixels, counted once on behalf of nobody.
struct EmptyImage {
  uint8_t pixels[kIconPixels] = {};
  PixelData record{1, PixelState::Unclassified, kIconSize, kIconSize, nullptr, nullptr};
  // The record points into its own object, so an EmptyImage must stay where it was built; the
  // function statics below see to that.
  EmptyImage() { record.pixels = pixels; }
};

}  // namespace

PixelData* IconTraits::empty_record() {
  static EmptyImage empty;
  return &empty.record;
}

PixelData* PictureTraits::empty_record() {
  static EmptyImage empty;
  return &empty.record;
}

template <class Kind>
void PixelRefTraits<Kind>::free_payload(PixelData* d) {
  // Comes before the pixel check, whose early return would otherwise leave the platform icon
  // undestroyed.
  drop_icon_handle(d);
  if (d->pixels == nullptr) {
    internal_error(kModule, kNoPixels);
    return;
  }
  mokel::release(d->pixels);
}

template <class Traits>
PixelData* ImageValue<Traits>::new_record(int32_t width, int32_t height) {
  auto* d = static_cast<PixelData*>(allocate(sizeof(PixelData)));
  *d = PixelData{1, PixelState::Unclassified, width, height, nullptr, nullptr};
  // The product is taken in 64 bits, since 65536 x 65536 does not fit an int32. The bytes are not
  // initialised: the caller must fill them.
  d->pixels = static_cast<uint8_t*>(allocate(int64_t{width} * height));
  return d;
}

// Sizes below 1 are broken invariants; icons are always 32 x 32.
template <class Traits>
static void fix_size(int32_t& width, int32_t& height) {
  if constexpr (Traits::kFixedSize) {
    width = height = kIconSize;
  } else if (width < 1 || height < 1) {
    // A size of 0 x 5 is reported once and becomes 1 x 5.
    internal_error(Traits::kModule, kBadSize);
    if (width < 1) width = 1;
    if (height < 1) height = 1;
  }
}

template <class Traits>
ImageValue<Traits> ImageValue<Traits>::from_image(const uint8_t* record, int32_t width,
                                                  int32_t height) {
  fix_size<Traits>(width, height);
  // Only the record is allocated; the packed bytes stay in the image. The count is the bias plus 1
  // for the handle returned.
  auto* d = static_cast<PixelData*>(allocate(sizeof(PixelData)));
  *d = PixelData{kImageRefBias + 1, PixelState::Packed, width, height, nullptr,
                 const_cast<uint8_t*>(record)};  // never written: unpacking replaces it
  return ImageValue(d);
}

template <class Traits>
void ImageValue<Traits>::new_blank(int32_t width, int32_t height) {
  fix_size<Traits>(width, height);
  PixelData* d = new_record(width, height);
  std::memset(d->pixels, 0, static_cast<size_t>(int64_t{width} * height));
  d_.adopt(d);
}

template <class Traits>
void ImageValue<Traits>::unpack_value() {
  // Works on the shared record itself, so all values sharing it see the unpacked pixels, and a
  // second call does nothing.
  if (d_->state != PixelState::Packed) return;
  d_->pixels = unpack_record(d_->pixels, pixel_count(), d_->width, Traits::kModule, kShortStream);
  // The pixels are now memory of the record's own, so the bias goes and only the handles count:
  // 0x40000002 becomes 2, and the record can be freed normally.
  d_->ref_count -= kImageRefBias;
  d_->state = PixelState::Unclassified;
}

template <class Traits>
void ImageValue<Traits>::take_private(bool keep_pixels) {
  if (keep_pixels) unpack_value();
  // A packed record never qualifies, even with one handle, because its pixels belong to the image
  // and must not be written.
  if (d_->ref_count == 1 && d_->state != PixelState::Packed) {
    drop_icon_handle(d_.get());
    return;
  }
  PixelData* d = new_record(d_->width, d_->height);
  if (keep_pixels) {
    d->state = d_->state;  // the copy shows the same pixels, so the class still holds
    std::memcpy(d->pixels, d_->pixels, static_cast<size_t>(pixel_count()));
  }
  d_.adopt(d);
}

template <class Traits>
void ImageValue<Traits>::make_unique() {
  take_private(true);
}

template <class Traits>
const uint8_t* ImageValue<Traits>::pixels() {
  unpack_value();
  return d_->pixels;
}

template <class Traits>
uint8_t* ImageValue<Traits>::writable_pixels() {
  make_unique();
  // Reset before the caller writes. Ask for the pointer anew after classify, platform_icon or a
  // copy of the value: writing through an old one would leave a stale class or icon, or change the
  // copy too.
  d_->state = PixelState::Unclassified;
  return d_->pixels;
}

template <class Traits>
void ImageValue<Traits>::set_pixels(const uint8_t* src) {
  // Every pixel is about to be overwritten, so the old ones are neither unpacked nor copied.
  take_private(false);
  d_->state = PixelState::Unclassified;
  std::memcpy(d_->pixels, src, static_cast<size_t>(pixel_count()));
}

template <class Traits>
void ImageValue<Traits>::set_pixels(const uint8_t* src, const std::array<uint8_t, 256>& remap) {
  take_private(false);
  d_->state = PixelState::Unclassified;
  const int64_t n = pixel_count();
  for (int64_t i = 0; i < n; i++) d_->pixels[i] = remap[src[i]];
}

template <class Traits>
uint8_t ImageValue<Traits>::pixel(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= d_->width || y >= d_->height) return 0;
  // Row by row: x = 3, y = 2 at width 32 is byte 67.
  return pixels()[x + int64_t{y} * d_->width];
}

template <class Traits>
void ImageValue<Traits>::set_pixel(int32_t x, int32_t y, uint8_t v) {
  // Tested first, so a write outside the image does not split a shared record.
  if (x < 0 || y < 0 || x >= d_->width || y >= d_->height) return;
  writable_pixels()[x + int64_t{y} * d_->width] = v;
}

template <class Traits>
PixelState ImageValue<Traits>::classify() {
  unpack_value();
  // The class is kept in the record, so the pixels are scanned again only after a change.
  if (d_->state == PixelState::Unclassified) d_->state = classify_pixels(d_->pixels, pixel_count());
  return d_->state;
}

// ---- Icons and the platform --------------------------------------------------------------

namespace {

constexpr int kIcoDirectorySize = 22;
constexpr int kIcoHeaderSize = 40;
constexpr int kIcoColourTable = kIcoDirectorySize + kIcoHeaderSize;  // 62
constexpr int kIcoColourPlane = kIcoColourTable + 1024;             // 1086
constexpr int kIcoMask = kIcoColourPlane + kIconPixels;              // 2110
constexpr int kIcoMaskRow = kIconSize / 8;

void write_ico_headers(uint8_t* out) {
  store_le16(out + 2, 1);  // an icon
  store_le16(out + 4, 1);  // one image
  out[6] = kIconSize;
  out[7] = kIconSize;      // out[8] = 0: 256 colours
  // Size of what follows the directory: header, colour table, colour plane and mask.
  store_le32(out + 14, kIcoFileSize - kIcoDirectorySize);
  store_le32(out + 18, kIcoDirectorySize);
  uint8_t* h = out + kIcoDirectorySize;
  store_le32(h, kIcoHeaderSize);
  store_le32(h + 4, kIconSize);
  store_le32(h + 8, 2 * kIconSize);  // the colour plane and the mask
  store_le16(h + 12, 1);
  store_le16(h + 14, 8);
  store_le32(h + 20, kIconPixels);
}

// Entry 0 stays black: the mask, not the colour, makes it transparent.
void write_ico_colours(uint8_t* out) {
  const auto& slots = palette_bitmap_header();
  // Skips the 40-byte header and the 4 bytes of entry 0, then copies entries 1 to 255.
  std::memcpy(out + kIcoColourTable + 4, slots.data() + 40 + 4, 255 * 4);
}

void write_ico_pixels(uint8_t* out, const uint8_t* pixels) {
  std::memcpy(out + kIcoColourPlane, pixels, kIconPixels);
  for (int i = 0; i < kIconPixels; i++) {
    // One bit per pixel, highest bit first: pixel 10 sets 0x20 in mask byte 1. A row of 32 pixels
    // fills 4 bytes exactly, so i can run on across rows without padding.
    if (pixels[i] == 0) out[kIcoMask + i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
  }
  static_assert(kIcoMask + kIconSize * kIcoMaskRow == kIcoFileSize);
}

}  // namespace

std::array<uint8_t, kIcoFileSize> write_ico(Icon& icon) {
  // Must start zeroed: the writers skip fields that are 0, and the mask bits are only ever ORed
  // in.
  std::array<uint8_t, kIcoFileSize> out{};
  write_ico_headers(out.data());
  write_ico_colours(out.data());
  write_ico_pixels(out.data(), icon.pixels());
  return out;
}

void* platform_icon(Icon& icon) {
  icon.unpack_value();
  auto* d = const_cast<PixelData*>(icon.record());  // the cache, not the pixels, changes
  // The icon is made once per record and stays the record's property, so callers must not destroy
  // it. A null result is not remembered; the next call tries again.
  if (d->icon_handle == nullptr) {
    const std::array<uint8_t, kIcoFileSize> ico = write_ico(icon);
    d->icon_handle = platform::display().make_icon(ico);
  }
  return d->icon_handle;
}

// The template bodies are in this .cpp, so other sources link against these instantiations; a
// further value type needs its own lines here.
template struct PixelRefTraits<IconTraits>;
template struct PixelRefTraits<PictureTraits>;
template class RefHandle<PixelRefTraits<IconTraits>>;
template class RefHandle<PixelRefTraits<PictureTraits>>;
template class ImageValue<IconTraits>;
template class ImageValue<PictureTraits>;

}  // namespace mokel
