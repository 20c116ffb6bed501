/*
 * Asks the X server for a fresh key map at each query, over a connection held for the object's
 * lifetime, and tests it against key codes looked up once in the constructor.
 */
#include "key_state.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <cstring>

namespace lectorin_app {

bool WaylandSession() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return (display && *display) || (type && std::strcmp(type, "wayland") == 0);
}

KeyState::KeyState() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  display_ = d;
  ctrl_l_ = static_cast<unsigned char>(XKeysymToKeycode(d, XK_Control_L));
  ctrl_r_ = static_cast<unsigned char>(XKeysymToKeycode(d, XK_Control_R));
  c_ = static_cast<unsigned char>(XKeysymToKeycode(d, XK_c));
}

KeyState::~KeyState() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

bool KeyState::CtrlAndCDown() {
  if (!display_) return false;
  char keys[32];
  XQueryKeymap(static_cast<Display*>(display_), keys);
  // The map holds one bit per key code, low bit first: code 37 is bit 5 of byte 4. Code 0 means
  // that no key carries the symbol.
  auto down = [&](unsigned char code) { return code != 0 && (keys[code / 8] >> (code % 8) & 1); };
  return (down(ctrl_l_) || down(ctrl_r_)) && down(c_);
}

}  // namespace lectorin_app
