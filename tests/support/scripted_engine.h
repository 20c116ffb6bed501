// A scripted text-to-speech engine for tests: it drives an audio
// destination object as an engine does and records every notice the object
// sends back, as text lines:
//   "AudioStart", "AudioStop 3", "FreeSpace 128000", "BookMark 7",
//   "FileBegin 1", "FileEnd 1".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/speech.h"
#include "platform/wave_format.h"

namespace testsup {

class ScriptedEngine {
 public:
  ScriptedEngine();
  ~ScriptedEngine();
  // Takes the object's IAudio, IAudioDest and IAudioFile and registers the
  // engine's notification sinks. The first failure is answered.
  plat::HRESULT attach(plat::IUnknown* object);

  // One bookmark, reported once `at` bytes of the audio have been handed over.
  struct Mark {
    size_t at;
    plat::DWORD id;
  };
  // Speaks as an engine does: the format, Claim, Start, the audio in pieces
  // of at most FreeSpace bytes (waiting in `wait` while there is no room),
  // the bookmarks, then UnClaim. Answers the first failure, else S_OK.
  // `wait` (may be null) is called when FreeSpace answers 0; false ends the
  // speech with E_FAIL.
  plat::HRESULT speak(const plat::WAVEFORMATEX& format, const std::vector<uint8_t>& audio,
                      const std::vector<Mark>& marks, bool (*wait)(void* user) = nullptr,
                      void* user = nullptr);

  std::vector<std::string> notices() const;
  void clear_notices();
  plat::IAudio* audio() { return audio_; }
  plat::IAudioDest* dest() { return dest_; }
  plat::IAudioFile* file() { return file_; }

  struct Sinks;

 private:
  Sinks* sinks_;
  plat::IAudio* audio_ = nullptr;
  plat::IAudioDest* dest_ = nullptr;
  plat::IAudioFile* file_ = nullptr;
};

}  // namespace testsup
