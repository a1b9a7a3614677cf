// Icon and Picture: the two image value types. An Icon is always 32 x 32 (map tiles, window
// item pictures, icon variables); a Picture has any size (the background, sprite phases).
//
// Both are one pointer to a shared, reference-counted PixelData record with copy-on-write:
// copying shares the record, and every change of pixels first makes it private (make_unique).
// Records made from the program image stay packed in the image, with kImageRefBias on their
// count, until their pixels are first needed; unpacking gives them memory of their own and
// drops the bias. The empty icon and the empty picture are static 32 x 32 records of zero
// pixels whose count starts at 1 on behalf of nobody, so they are never freed; a default
// handle shares them, and "no icon" is recognised by record identity (is_empty).
//
// Checks, reported under the type's module ("BufIcon" or "BufPic"):
//   20 release of a record whose count is 0 or less     21 freeing a record without pixels
//   22 a width or height below 1 (taken as 1)           23 a packed stream that ends early
#pragma once

#include <array>
#include <cstdint>

#include "values/handle_buf.h"
#include "values/pixels.h"
#include "values/ref_handle.h"

namespace mokel {

struct PixelData {
  int32_t ref_count;
  PixelState state;
  int32_t width, height;  // both at least 1; 32 x 32 for icons
  void* icon_handle;      // icons only: the platform icon made from it on demand, or null
  uint8_t* pixels;        // width x height; in state Packed the record's length field in the image
};

struct IconTraits;
struct PictureTraits;

// How the handle part counts and frees the pixel records of one image type (Kind is IconTraits
// or PictureTraits).
template <class Kind>
struct PixelRefTraits {
  using Record = PixelData;
  static constexpr const char* kModule = Kind::kModule;
  static constexpr int kBadRelease = 20;
  static PixelData* empty_record() { return Kind::empty_record(); }
  // A packed record still points into the program image, so it may never be freed.
  static bool pinned(const PixelData* d) { return d->state == PixelState::Packed; }
  static void free_payload(PixelData* d);  // the platform icon and the pixels
};

template <class Traits>
class ImageValue {
 public:
  // The empty value. Copies share the record; a move leaves the source empty, never without
  // a record.
  ImageValue() noexcept = default;

  // A packed value over a record of the program image: `record` is its 32-bit length field,
  // followed by that many bytes of packed pixels, all inside the image (the loader checked).
  // Sizes below 1 are reported and taken as 1.
  static ImageValue from_image(const uint8_t* record, int32_t width, int32_t height);

  // Releases the record and takes a new private one of w x h pixels, all 0, Unclassified.
  // Icons ignore the size: they are 32 x 32. Sizes below 1 are reported and taken as 1.
  void new_blank(int32_t width = 32, int32_t height = 32);
  // Back to the shared empty value.
  void make_empty() { d_.make_empty(); }

  const PixelData* record() const { return d_.get(); }
  bool same_record(const ImageValue& other) const { return d_.get() == other.d_.get(); }
  bool is_empty() const { return d_.is_empty(); }
  int32_t width() const { return d_->width; }
  int32_t height() const { return d_->height; }
  int64_t pixel_count() const { return int64_t{d_->width} * d_->height; }
  PixelState state() const { return d_->state; }

  // Plain pixels in memory of the record's own (no-op unless still packed).
  void unpack_value();
  // Before any change of pixels: unpacked and held by this handle alone. A private record
  // loses its platform icon, which no longer shows its pixels.
  void make_unique();

  // Read access (unpacks first). The pointer is valid until the value changes.
  const uint8_t* pixels();
  // Write access: a private record, left Unclassified.
  uint8_t* writable_pixels();
  // A private record holding a copy of width x height bytes of src (through `remap` when
  // given: each byte replaced by remap[byte]).
  void set_pixels(const uint8_t* src);
  void set_pixels(const uint8_t* src, const std::array<uint8_t, 256>& remap);

  // Pixel at x, y counted from the bottom-left; 0 outside. Writes outside are ignored.
  uint8_t pixel(int32_t x, int32_t y);
  void set_pixel(int32_t x, int32_t y, uint8_t v);

  // The cached class of the pixels, computed the first time it is asked for.
  PixelState classify();

 private:
  explicit ImageValue(PixelData* d) noexcept : d_(d) {}
  static PixelData* new_record(int32_t width, int32_t height);
  void take_private(bool keep_pixels);

  RefHandle<PixelRefTraits<Traits>> d_;
};

struct IconTraits {
  static constexpr const char* kModule = "BufIcon";
  static constexpr bool kFixedSize = true;
  static PixelData* empty_record();
};
struct PictureTraits {
  static constexpr const char* kModule = "BufPic";
  static constexpr bool kFixedSize = false;
  static PixelData* empty_record();
};

using Icon = ImageValue<IconTraits>;
using Picture = ImageValue<PictureTraits>;
extern template struct PixelRefTraits<IconTraits>;
extern template struct PixelRefTraits<PictureTraits>;
extern template class RefHandle<PixelRefTraits<IconTraits>>;
extern template class RefHandle<PixelRefTraits<PictureTraits>>;
extern template class ImageValue<IconTraits>;
extern template class ImageValue<PictureTraits>;

inline constexpr int32_t kIconSize = 32;
inline constexpr int32_t kIconPixels = kIconSize * kIconSize;

struct IconBufTraits {
  static constexpr const char* kModule = "BufIcon";
  static const Icon& copy_of(const Icon& v) { return v; }
};
struct PictureBufTraits {
  static constexpr const char* kModule = "BufPic";
  static const Picture& copy_of(const Picture& v) { return v; }
};
using IconBuf = HandleBuf<Icon, IconBufTraits>;
using PictureBuf = HandleBuf<Picture, PictureBufTraits>;

// ---- Icons and the platform --------------------------------------------------------------

// The .ICO byte image of an icon: one 32 x 32 image of 256 colours (the standard palette, entry
// 0 black), the pixels bottom row first, then the transparency mask (bit set where a pixel is
// 0, leftmost pixel in bit 7, 4 bytes a row). Unpacks the icon first.
inline constexpr int kIcoFileSize = 2238;
std::array<uint8_t, kIcoFileSize> write_ico(Icon& icon);

// The platform's icon made from this icon's .ICO image (the display part builds it from the
// bytes in memory; no file is written), cached in the record until its pixels change or the
// record is freed; null when the platform makes none.
void* platform_icon(Icon& icon);

}  // namespace mokel
