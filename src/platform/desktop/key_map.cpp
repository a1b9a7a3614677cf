#include "platform/desktop/key_map.h"

namespace mokel::platform::desktop {
namespace {

constexpr uint32_t kEvdevOffset = 8;  // X keycodes are the kernel's key codes plus 8

// Virtual-key codes of the set-1 scan codes 0x00..0x58 without the extended flag (US
// positions; 0: none).
constexpr uint8_t kScanVk[0x59] = {
    0,   27,  49,  50,  51,  52,  53,  54,  55,  56,  57,  48,  189, 187, 8,   9,    // 00-0F
    81,  87,  69,  82,  84,  89,  85,  73,  79,  80,  219, 221, 13,  17,  65,  83,   // 10-1F
    68,  70,  71,  72,  74,  75,  76,  186, 222, 192, 16,  220, 90,  88,  67,  86,   // 20-2F
    66,  78,  77,  188, 190, 191, 16,  106, 18,  32,  20,  112, 113, 114, 115, 116,  // 30-3F
    117, 118, 119, 120, 121, 144, 145, 36,  38,  33,  109, 37,  12,  39,  107, 35,   // 40-4F
    40,  34,  45,  46,  0,   0,   226, 122, 123,                                     // 50-58
};

constexpr uint8_t kScanNumLock = 0x45;

// The keypad's digit code for a scan code 0x47..0x53, or 0 (the minus and plus keys).
int32_t keypad_digit(int32_t scan) {
  constexpr uint8_t digits[13] = {103, 104, 105, 0, 100, 101, 102, 0, 97, 98, 99, 96, 110};
  return scan >= 0x47 && scan <= 0x53 ? digits[scan - 0x47] : 0;
}

struct ExtendedKey {
  uint16_t evdev;
  uint8_t vk, scan;
  bool extended;
};

// The keys outside the scan-code range of the basic block.
constexpr ExtendedKey kExtendedKeys[] = {
    {96, 13, 0x1C, true},    // keypad Enter
    {97, 17, 0x1D, true},    // right Ctrl
    {98, 111, 0x35, true},   // keypad /
    {99, 44, 0x37, true},    // Print Screen
    {100, 18, 0x38, true},   // right Alt (AltGr)
    {102, 36, 0x47, true},   // Home
    {103, 38, 0x48, true},   // Up
    {104, 33, 0x49, true},   // Page Up
    {105, 37, 0x4B, true},   // Left
    {106, 39, 0x4D, true},   // Right
    {107, 35, 0x4F, true},   // End
    {108, 40, 0x50, true},   // Down
    {109, 34, 0x51, true},   // Page Down
    {110, 45, 0x52, true},   // Insert
    {111, 46, 0x53, true},   // Delete
    {119, 19, 0x45, false},  // Pause
    {125, 91, 0x5B, true},   // left Windows key
    {126, 92, 0x5C, true},   // right Windows key
    {127, 93, 0x5D, true},   // menu key
};

bool typing_block(int32_t scan) {
  return (scan >= 0x02 && scan <= 0x0D) || (scan >= 0x10 && scan <= 0x1B) || (scan >= 0x1E && scan <= 0x29) ||
         (scan >= 0x2B && scan <= 0x35);
}

}  // namespace

KeyCode key_for_x_keycode(uint32_t keycode, bool numlock_on, bool shift_held) {
  if (keycode < kEvdevOffset) return {};
  const uint32_t evdev = keycode - kEvdevOffset;
  if (evdev < sizeof kScanVk) {
    const int32_t scan = static_cast<int32_t>(evdev);
    KeyCode k{kScanVk[scan], scan, scan == kScanNumLock};
    const int32_t digit = keypad_digit(scan);
    if (digit != 0 && numlock_on && !shift_held) k.vk = digit;
    return k;
  }
  for (const ExtendedKey& e : kExtendedKeys)
    if (e.evdev == evdev) return {e.vk, e.scan, e.extended};
  return {};
}

KeyCode with_layout_letter(KeyCode key, int32_t layout_letter) {
  if (!key.extended && typing_block(key.scan) && layout_letter >= 'A' && layout_letter <= 'Z') key.vk = layout_letter;
  return key;
}

}  // namespace mokel::platform::desktop
