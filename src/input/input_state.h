// Keyboard and mouse state as the program's input queries see it.
//
// The input filter (input/input_filter.h) fills this state from the platform's messages; the
// key, character and mouse queries read it through the operations below. Everything is one
// record so a run (or a test) starts from a clean state with one reset.
#pragma once

#include <cstdint>

namespace mokel {

inline constexpr int32_t kInputRingSize = 20;

// A ring of the last key codes or characters. Empty when the two indexes are equal; a write
// that makes them equal drops the oldest entry, so the ring holds at most 19.
template <class T>
struct InputRing {
  T items[kInputRingSize] = {};
  int32_t write = 0;
  int32_t read = 0;

  bool empty() const { return read == write; }
  void push(T v) {
    items[write] = v;
    write = next(write);
    if (write == read) read = next(read);
  }
  bool pop(T& out) {
    if (empty()) return false;
    out = items[read];
    read = next(read);
    return true;
  }
  // The most recently written entry, when the ring is not empty.
  bool last(T& out) const {
    if (empty()) return false;
    out = items[prev(write)];
    return true;
  }
  void drop_last() {
    if (!empty()) write = prev(write);
  }

 private:
  static int32_t next(int32_t i) { return i + 1 == kInputRingSize ? 0 : i + 1; }
  static int32_t prev(int32_t i) { return i == 0 ? kInputRingSize - 1 : i - 1; }
};

// Key codes of the lock keys, in the order of InputState::locks.
inline constexpr int32_t kLockKeys[4] = {144, 20, 145, 45};  // NumLock, CapsLock, ScrollLock, Insert

// The latches a mouse event sets and the reading query clears.
enum class MouseLatch : uint8_t { LeftClick, LeftDouble, RightClick, RightDouble };

struct InputState {
  // Keyboard.
  uint8_t key_down[256] = {};  // 1 while key code k is down
  int32_t keys_down = 0;       // the number of entries of key_down that are 1
  InputRing<int32_t> keys;     // key codes in the order they were pressed
  InputRing<uint8_t> chars;    // typed characters, code page 1250
  uint8_t locks[4] = {};       // NumLock, CapsLock, ScrollLock, Insert: 1 = on
  uint8_t lock_pending[4] = {};  // the program set the lock; the platform has not been told yet
  bool ctrl_was_down = false;  // Ctrl was already down at the last Ctrl key-down

  // Mouse.
  int32_t mouse_x = 0, mouse_y = 0;        // main window client pixels
  double mouse_fx = 0.0, mouse_fy = 0.0;   // fields over the scene, y upward
  // What mouse_fx and mouse_fy were computed from (see update_mouse_fields).
  struct FieldsSource {
    int32_t mouse_x = 0, mouse_y = 0;
    double scale = 0.0;
    int32_t off_x = 0, off_y = 0, dh = 0;
    bool operator==(const FieldsSource&) const = default;
  } fields_source;
  bool fields_known = false;
  bool left = false, right = false;        // buttons held now
  bool latches[4] = {};                    // indexed by MouseLatch

  void reset() { *this = InputState{}; }
};

InputState& input_state();

// ---- reads of the queries ------------------------------------------------------------------

// The next key code of the key ring, removed; 0 when the ring is empty.
int32_t take_key();
bool key_waiting();
// The next typed character, removed; false when the ring is empty.
bool take_char(uint8_t& c);
// Whether key code `code` (1..255) is held; false for any other value.
bool key_held(int32_t code);
// The key query: for 19 (Pause) the pause state, for 1..255 the key is held, for 0 no key is
// held and the program is not paused, anything else false.
bool key_pressed(int32_t code, bool paused);
// Reads a mouse latch and clears it.
bool take_mouse_latch(MouseLatch latch);

// ---- lock keys -----------------------------------------------------------------------------

// Index of a lock key in InputState::locks, or -1 for any other code.
int32_t lock_index(int32_t vk);
bool lock_on(int32_t vk);
// What the lock commands do: the state changes now and reaches the platform when the message
// loop next starts (apply_lock_changes).
void set_lock(int32_t vk, bool on);
// Hands every pending lock change to the platform.
void apply_lock_changes();
// Takes the platform's state of every lock that has no change pending.
void read_lock_states();

// ---- mouse position in fields --------------------------------------------------------------

// Where the scene sits in the main window's display area: the scene's display supplies it
// (scale a multiple of 1/16, offsets of its top-left corner, dh its height on the screen).
struct SceneMapping {
  double scale = 1.0;
  int32_t off_x = 0, off_y = 0;
  int32_t dh = 0;
};

// The mouse position in fields from its client pixels: (0, 0) is the scene's bottom-left
// corner, one field is 32 scene pixels, y grows upward.
void update_mouse_fields(const SceneMapping& mapping);

}  // namespace mokel
