/*
 * Keeps the toggle states of four lock keys, with the X server as the authority where Qt runs on
 * xcb. A successful indicator query overwrites the kept value, which otherwise answers by itself,
 * as it does for Insert. Setting a state stores it first and then locks or unlocks the matching
 * modifier on the server.
 */
#include "platform/desktop/lock_keys.h"

#include <QGuiApplication>

// X11 last: its macros (None, Bool, KeyPress ...) would clash with the names above.
#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace mokel::platform::desktop {
namespace {

constexpr int32_t kNumLock = 144, kCapsLock = 20, kScrollLock = 145, kInsert = 45;

const char* indicator_name(int32_t vk) {
  switch (vk) {
    case kNumLock: return "Num Lock";
    case kCapsLock: return "Caps Lock";
    case kScrollLock: return "Scroll Lock";
    default: return nullptr;
  }
}

// The modifier a lock key toggles on this server (0 when it has none, as ScrollLock often).
unsigned lock_modifier(Display* d, int32_t vk) {
  switch (vk) {
    case kCapsLock: return LockMask;
    case kNumLock: return XkbKeysymToModifiers(d, XK_Num_Lock);
    case kScrollLock: return XkbKeysymToModifiers(d, XK_Scroll_Lock);
    default: return 0;
  }
}

}  // namespace

LockKeys::LockKeys() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) x_display_ = x11->display();
}

int LockKeys::index_of(int32_t vk) {
  switch (vk) {
    case kNumLock: return 0;
    case kCapsLock: return 1;
    case kScrollLock: return 2;
    case kInsert: return 3;
    default: return -1;
  }
}

bool LockKeys::state(int32_t vk) {
  const int i = index_of(vk);
  if (i < 0) return false;
  const char* name = indicator_name(vk);
  if (x_display_ && name) {
    auto* d = static_cast<Display*>(x_display_);
    Bool on = False;
    // The query fails when the keyboard has no indicator of that name; the last kept value then
    // stands.
    if (XkbGetNamedIndicator(d, XInternAtom(d, name, False), nullptr, &on, nullptr, nullptr)) kept_[i] = on != False;
  }
  return kept_[i];
}

void LockKeys::set_state(int32_t vk, bool on) {
  const int i = index_of(vk);
  if (i < 0) return;
  kept_[i] = on;
  if (!x_display_) return;
  auto* d = static_cast<Display*>(x_display_);
  if (const unsigned mask = lock_modifier(d, vk)) {
    // Only the modifiers in the mask change: CapsLock (LockMask, 2) sends 2 to lock and 0 to
    // unlock.
    XkbLockModifiers(d, XkbUseCoreKbd, mask, on ? mask : 0);
    // Xlib buffers requests, so without the flush the change could wait for a later call.
    XFlush(d);
  }
}

void LockKeys::key_pressed(int32_t vk) {
  const int i = index_of(vk);
  // With an X display this flip is provisional for keys with an indicator: the next successful
  // query in state() replaces it.
  if (i >= 0) kept_[i] = !kept_[i];
}

}  // namespace mokel::platform::desktop
