// The byte layout of a program image: header, section directory, item records.
//
// All fields are little-endian; integers are 32-bit two's complement unless stated otherwise.
// Sections are located only by their position in the directory, never by name.
#pragma once

#include <cstdint>

namespace mokel {

inline constexpr int kImageHeaderSize = 16;
inline constexpr int kSectionEntrySize = 32;
inline constexpr int kSectionCount = 16;
inline constexpr int kImageDataOffset = kImageHeaderSize + kSectionCount * kSectionEntrySize;  // 528
inline constexpr int kMinImageSize = 500;
inline constexpr int kItemRecordSize = 32;

// Section numbers; item records use them in ref_block and data_block.
enum Section : int32_t {
  kSecImport = 0,
  kSecClass = 1,
  kSecGlobal = 2,
  kSecLocal = 3,
  kSecProgram = 4,
  kSecStruc = 5,
  kSecReal = 6,
  kSecText = 7,
  kSecBool = 8,
  kSecPicture = 9,   // 32x32 icons
  kSecMap = 10,
  kSecBackgrnd = 11, // pictures of any size
  kSecSprite = 12,
  kSecSound = 13,
  kSecMusic = 14,
  kSecPalette = 15,
};

// The eight-character, space-padded names the directory carries, in section order.
inline constexpr const char* kSectionNames[kSectionCount] = {
    "IMPORT  ", "CLASS   ", "GLOBAL  ", "LOCAL   ", "PROGRAM ", "STRUC   ", "REAL    ", "TEXT    ",
    "BOOL    ", "PICTURE ", "MAP     ", "BACKGRND", "SPRITE  ", "SOUND   ", "MUSIC   ", "PALETTE "};

// Item flags.
inline constexpr int32_t kItemHasChildren = 0x01;
inline constexpr int32_t kItemHasNext = 0x02;
inline constexpr int32_t kItemDisabledMask = 0x10 | 0x80;  // either bit disables the item

// One 32-byte item of the GLOBAL, LOCAL and PROGRAM trees (stored in pre-order).
struct ItemRecord {
  int32_t flags = 0;
  int32_t ref_block = -1;
  int32_t ref_index = -1;
  int32_t data_block = -1;
  int32_t data_index = -1;
  int32_t icon_index = -1;
  int32_t name_index = -1;
  int32_t func_code = 0;

  bool has_children() const { return (flags & kItemHasChildren) != 0; }
  bool has_next() const { return (flags & kItemHasNext) != 0; }
  bool disabled() const { return (flags & kItemDisabledMask) != 0; }
  bool operator==(const ItemRecord&) const = default;
};
static_assert(sizeof(ItemRecord) == kItemRecordSize);

// Value-type func codes and the sections holding their initial values.
inline constexpr int32_t kFuncNumber = 43;
inline constexpr int32_t kFuncIcon = 44;
inline constexpr int32_t kFuncSound = 45;
inline constexpr int32_t kFuncMusic = 46;
inline constexpr int32_t kFuncFunction = 47;
inline constexpr int32_t kFuncMap = 48;
inline constexpr int32_t kFuncSprite = 49;
inline constexpr int32_t kFuncText = 51;
inline constexpr int32_t kFuncIparam = 53;
inline constexpr int32_t kFuncOparam = 54;
inline constexpr int32_t kFuncList = 56;
inline constexpr int32_t kFuncLogic = 63;
inline constexpr int32_t kFuncPicture = 246;  // "background": a picture of any size
inline constexpr int32_t kFuncGroup = 1;
inline constexpr int32_t kFuncListSize = 255;
inline constexpr int32_t kFuncListIndex = 256;
inline constexpr int32_t kFuncListStep = 257;
inline constexpr int32_t kFuncCommandLine = 244;
inline constexpr int32_t kFuncReturnCode = 245;
inline constexpr int32_t kParamCodeBase = 20000;  // a parameter is found by 20000 + its func code

// The section of a value type's initial values, or -1 when func_code is no value type.
constexpr int32_t value_section_of(int32_t func_code) {
  switch (func_code) {
    case kFuncNumber: return kSecReal;
    case kFuncIcon: return kSecPicture;
    case kFuncSound: return kSecSound;
    case kFuncMusic: return kSecMusic;
    case kFuncMap: return kSecMap;
    case kFuncSprite: return kSecSprite;
    case kFuncText: return kSecText;
    case kFuncLogic: return kSecBool;
    case kFuncPicture: return kSecBackgrnd;
    default: return -1;
  }
}
constexpr bool is_value_type(int32_t func_code) { return value_section_of(func_code) >= 0; }

// The descriptor the runtime binary carries in its initialised data, followed by the marker.
inline constexpr const char kDescriptorMarker[] = "ZURA Soft 32-compiler";

}  // namespace mokel
