// Voices loaded from a voice file for the life of the object (static data in
// heap mode), for tests of tasks that read the voice table.
#pragma once
#include <string>

namespace testsup {
class VoiceFixture {
 public:
  explicit VoiceFixture(const std::string& path);
  ~VoiceFixture();
  VoiceFixture(const VoiceFixture&) = delete;
  VoiceFixture& operator=(const VoiceFixture&) = delete;
  bool loaded() const { return loaded_; }

 private:
  bool loaded_ = false;
};
}  // namespace testsup
