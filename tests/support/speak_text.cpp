/*
 * Replaces the pending text under the input lock, growing the buffer only when text and closing
 * zero do not fit, and sets the event once the lock is free.
 */
#include "speak_text.h"
#include <cstdlib>
#include <cstring>
#include "platform/objects.h"
#include "server/handover.h"

namespace testsup {
void speak_text(const std::string& text) {
  int locked = LockInput();
  if (win_input.text_size < text.size() + 1) {
    std::free(win_input.text);
    win_input.text = static_cast<char*>(std::malloc(text.size() + 1));
    win_input.text_size = text.size() + 1;
  }
  std::memcpy(win_input.text, text.c_str(), text.size() + 1);
  win_input.cursor = 0;
  UnlockInput(locked);
  plat::SetEvent(win_input.event);
}
}  // namespace testsup
