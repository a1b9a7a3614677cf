#include "values/image_value.h"

#include <cstring>

#include "base/runtime_error.h"
#include "memory/memory.h"

namespace mokel {

namespace {

enum : int { kNoPixels = 21, kBadSize = 22, kShortStream = 23 };

PlatformIconRelease g_icon_release = nullptr;

void drop_icon_handle(PixelData* d) {
  if (d->icon_handle == nullptr) return;
  if (g_icon_release) g_icon_release(d->icon_handle);
  d->icon_handle = nullptr;
}

// The static empty records: 32 x 32 zero pixels, counted once on behalf of nobody.
struct EmptyImage {
  uint8_t pixels[kIconPixels] = {};
  PixelData record{1, PixelState::Unclassified, kIconSize, kIconSize, nullptr, nullptr};
  EmptyImage() { record.pixels = pixels; }
};

}  // namespace

void set_platform_icon_release(PlatformIconRelease fn) { g_icon_release = fn; }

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
  d->pixels = static_cast<uint8_t*>(allocate(int64_t{width} * height));
  return d;
}

// Sizes below 1 are broken invariants; icons are always 32 x 32.
template <class Traits>
static void fix_size(int32_t& width, int32_t& height) {
  if constexpr (Traits::kFixedSize) {
    width = height = kIconSize;
  } else if (width < 1 || height < 1) {
    internal_error(Traits::kModule, kBadSize);
    if (width < 1) width = 1;
    if (height < 1) height = 1;
  }
}

template <class Traits>
ImageValue<Traits> ImageValue<Traits>::from_image(const uint8_t* record, int32_t width,
                                                  int32_t height) {
  fix_size<Traits>(width, height);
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
  if (d_->state != PixelState::Packed) return;
  d_->pixels = unpack_record(d_->pixels, pixel_count(), d_->width, Traits::kModule, kShortStream);
  d_->ref_count -= kImageRefBias;
  d_->state = PixelState::Unclassified;
}

template <class Traits>
void ImageValue<Traits>::take_private(bool keep_pixels) {
  if (keep_pixels) unpack_value();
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
  d_->state = PixelState::Unclassified;
  return d_->pixels;
}

template <class Traits>
void ImageValue<Traits>::set_pixels(const uint8_t* src) {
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
  return pixels()[x + int64_t{y} * d_->width];
}

template <class Traits>
void ImageValue<Traits>::set_pixel(int32_t x, int32_t y, uint8_t v) {
  if (x < 0 || y < 0 || x >= d_->width || y >= d_->height) return;
  writable_pixels()[x + int64_t{y} * d_->width] = v;
}

template <class Traits>
PixelState ImageValue<Traits>::classify() {
  unpack_value();
  if (d_->state == PixelState::Unclassified) d_->state = classify_pixels(d_->pixels, pixel_count());
  return d_->state;
}

template struct PixelRefTraits<IconTraits>;
template struct PixelRefTraits<PictureTraits>;
template class RefHandle<PixelRefTraits<IconTraits>>;
template class RefHandle<PixelRefTraits<PictureTraits>>;
template class ImageValue<IconTraits>;
template class ImageValue<PictureTraits>;

}  // namespace mokel
