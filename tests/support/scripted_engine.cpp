/*
 * Plays the engine's side of the audio interfaces against a destination object. attach collects
 * the three interfaces and hands over two sinks; speak then pushes audio and bookmarks through
 * them, and what the object reports comes back through the sinks into one list of text lines.
 * attach must have succeeded before speak, which uses the interface pointers unchecked. A lock
 * guards the list, so notices may be read while the object is still sending.
 */
#include "scripted_engine.h"

#include <algorithm>
#include <mutex>

using namespace plat;

namespace testsup {

// Both sinks in one record; notices may come from any thread.
struct ScriptedEngine::Sinks {
  std::mutex m;
  std::vector<std::string> notices;
  void add(std::string line) {
    std::lock_guard<std::mutex> lock(m);
    notices.push_back(std::move(line));
  }

  // The owner pointer leads back to the shared list; it must be set before the sink is registered.
  struct Dest : IAudioDestNotifySink {
    Sinks* owner;
    HRESULT QueryInterface(REFIID iid, void** out) override {
      *out = iid == IID_IUnknown || iid == IID_IAudioDestNotifySink ? this : nullptr;
      return *out ? S_OK : E_NOINTERFACE;
    }
    // The counts are fixed and Release frees nothing: the engine alone deletes the sinks.
    ULONG AddRef() override { return 2; }  // lives as long as the engine
    ULONG Release() override { return 1; }
    HRESULT AudioStop(WORD reason) override { return owner->add("AudioStop " + std::to_string(reason)), S_OK; }
    HRESULT AudioStart() override { return owner->add("AudioStart"), S_OK; }
    HRESULT FreeSpace(DWORD bytes, BOOL) override { return owner->add("FreeSpace " + std::to_string(bytes)), S_OK; }
    HRESULT BookMark(DWORD mark, BOOL) override { return owner->add("BookMark " + std::to_string(mark)), S_OK; }
  } dest;

  struct File : IAudioFileNotifySink {
    Sinks* owner;
    HRESULT QueryInterface(REFIID iid, void** out) override {
      *out = iid == IID_IUnknown || iid == IID_IAudioFileNotifySink ? this : nullptr;
      return *out ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT FileBegin(DWORD id) override { return owner->add("FileBegin " + std::to_string(id)), S_OK; }
    HRESULT FileEnd(DWORD id) override { return owner->add("FileEnd " + std::to_string(id)), S_OK; }
  } file;
};

ScriptedEngine::ScriptedEngine() : sinks_(new Sinks) {
  sinks_->dest.owner = sinks_;
  sinks_->file.owner = sinks_;
}

// The sinks go last, because the object was given pointers to them and may still use them until
// its interfaces are released.
ScriptedEngine::~ScriptedEngine() {
  if (audio_) audio_->Release();
  if (dest_) dest_->Release();
  if (file_) file_->Release();
  delete sinks_;
}

// Interfaces obtained before a failure stay in the members, and the destructor releases them.
HRESULT ScriptedEngine::attach(IUnknown* object) {
  HRESULT r = object->QueryInterface(IID_IAudio, reinterpret_cast<void**>(&audio_));
  if (SUCCEEDED(r)) r = object->QueryInterface(IID_IAudioDest, reinterpret_cast<void**>(&dest_));
  if (SUCCEEDED(r)) r = object->QueryInterface(IID_IAudioFile, reinterpret_cast<void**>(&file_));
  if (SUCCEEDED(r)) r = audio_->PassNotify(static_cast<IAudioDestNotifySink*>(&sinks_->dest), IID_IAudioDestNotifySink);
  if (SUCCEEDED(r)) r = file_->Register(&sinks_->file);
  return r;
}

// Marks are taken in the order given, so they should be sorted by position. With empty audio all
// the marks are still sent, between Start and UnClaim. After a failure UnClaim is not called.
HRESULT ScriptedEngine::speak(const WAVEFORMATEX& format, const std::vector<uint8_t>& audio,
                              const std::vector<Mark>& marks, bool (*wait)(void*), void* user) {
  WAVEFORMATEX copy = format;
  HRESULT r = audio_->WaveFormatSet(SDATA{&copy, sizeof copy});
  if (SUCCEEDED(r)) r = audio_->Claim();
  if (SUCCEEDED(r)) r = audio_->Start();
  size_t done = 0;
  size_t next_mark = 0;
  while (SUCCEEDED(r)) {
    // Marks due at this point, and every mark left once the audio is out.
    while (SUCCEEDED(r) && next_mark < marks.size() &&
           (marks[next_mark].at <= done || done == audio.size()))
      r = dest_->BookMark(marks[next_mark++].id);
    if (FAILED(r) || done == audio.size()) break;
    DWORD room = 0;
    BOOL eof = FALSE;
    r = dest_->FreeSpace(&room, &eof);
    if (FAILED(r)) break;
    if (room == 0) {
      // A true answer from wait only leads to another FreeSpace query; nothing is sent until there
      // is room.
      if (!wait || !wait(user)) r = E_FAIL;
      continue;
    }
    size_t piece = std::min<size_t>(room, audio.size() - done);
    // Stops the piece at the next mark, so that the mark is sent at its exact byte. With 150
    // bytes, room for 64 and a mark at 100, the pieces are 64, 36 and 50, the mark coming before
    // the last. Marks already due were sent above, so the difference is above zero.
    if (next_mark < marks.size()) piece = std::min(piece, marks[next_mark].at - done);
    r = dest_->DataSet(const_cast<uint8_t*>(audio.data()) + done, static_cast<DWORD>(piece));
    if (SUCCEEDED(r)) done += piece;
  }
  if (SUCCEEDED(r)) r = audio_->UnClaim();
  return r;
}

std::vector<std::string> ScriptedEngine::notices() const {
  std::lock_guard<std::mutex> lock(sinks_->m);
  return sinks_->notices;
}

void ScriptedEngine::clear_notices() {
  std::lock_guard<std::mutex> lock(sinks_->m);
  sinks_->notices.clear();
}

}  // namespace testsup
