// The main thread's side of a speak call, for tests of the text hand-over:
// the text becomes the pending text from its start, and the event is set.
#pragma once
#include <string>

namespace testsup {
void speak_text(const std::string& text);
}  // namespace testsup
