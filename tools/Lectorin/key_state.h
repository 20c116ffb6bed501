// Whether Ctrl and C are held down now, from the X server's key map. There
// is no global key state in a Wayland session (XWayland included).
#pragma once

namespace lectorin_app {

// True when WAYLAND_DISPLAY is set or XDG_SESSION_TYPE is "wayland".
bool WaylandSession();

class KeyState {
 public:
  KeyState();  // opens its own connection to the X display
  ~KeyState();
  KeyState(const KeyState&) = delete;
  KeyState& operator=(const KeyState&) = delete;
  bool Available() const { return display_ != nullptr; }
  // Either Ctrl key and the C key are down; false without a display.
  bool CtrlAndCDown();

 private:
  void* display_ = nullptr;
  unsigned char ctrl_l_ = 0, ctrl_r_ = 0, c_ = 0;
};

}  // namespace lectorin_app
