/*
 * Opens static data before loading a voice file, and on destruction resets the voice table before
 * freeing that data.
 */
#include "voice_fixture.h"
#include "kernel/static_data.h"
#include "kernel/voice_file.h"

namespace testsup {
VoiceFixture::VoiceFixture(const std::string& path) {
  SycStaticDataOpen(nullptr, nullptr, 0, 0);
  vox_reset();
  loaded_ = vox_load(path.c_str()) == 1;
}

VoiceFixture::~VoiceFixture() {
  vox_reset();
  SycStaticDataFreeExec();
}
}  // namespace testsup
