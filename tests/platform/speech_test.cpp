// The scripted engine drives an audio destination as an engine does: it
// writes within the room offered, places bookmarks between the pieces and
// records the notices sent to its sinks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/speech.h"
#include "scripted_engine.h"

using namespace plat;

namespace {

// An audio destination that logs each call; FreeSpace offers the room in
// `rooms` in turn (then 700 each time).
struct FakeAudio : IAudio, IAudioDest, IAudioFile {
  // The order of entries is what the tests compare, so a method that matters to the sequence logs
  // itself before it sends any notice.
  std::vector<std::string> calls;
  std::vector<DWORD> rooms;
  // Filled in by PassNotify and Register. Start and UnClaim call through both pointers unchecked,
  // so the two sinks must be registered first.
  IAudioDestNotifySink* sink = nullptr;
  IAudioFileNotifySink* file_sink = nullptr;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    // With several base classes, each interface has its own address within the object. The cast
    // picks the right one before the type is lost in void*.
    if (iid == IID_IAudio) *out = static_cast<IAudio*>(this);
    else if (iid == IID_IAudioDest) *out = static_cast<IAudioDest*>(this);
    else if (iid == IID_IAudioFile) *out = static_cast<IAudioFile*>(this);
    else return *out = nullptr, E_NOINTERFACE;
    return S_OK;
  }
  // The counts are fixed and nothing is ever deleted, since the tests keep this object on the
  // stack.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT FreeSpace(DWORD* bytes, BOOL* eof) override {
    *bytes = rooms.empty() ? 700 : rooms.front();
    // An offer is used up once given, so the order of `rooms` is the order in which the engine
    // asks.
    if (!rooms.empty()) rooms.erase(rooms.begin());
    *eof = FALSE;
    return S_OK;
  }
  HRESULT DataSet(void*, DWORD size) override { return calls.push_back("DataSet " + std::to_string(size)), S_OK; }
  HRESULT BookMark(DWORD mark) override { return calls.push_back("BookMark " + std::to_string(mark)), S_OK; }
  HRESULT Flush() override { return S_OK; }
  HRESULT LevelGet(DWORD*) override { return S_OK; }
  HRESULT LevelSet(DWORD) override { return S_OK; }
  HRESULT PassNotify(void* s, IID iid) override {
    // The void pointer can be cast back only if the caller names this interface; other identifiers
    // are refused.
    if (iid != IID_IAudioDestNotifySink) return AUDERR_INVALIDNOTIFYSINK;
    sink = static_cast<IAudioDestNotifySink*>(s);
    return S_OK;
  }
  HRESULT PosnGet(QWORD*) override { return S_OK; }
  HRESULT Claim() override { return calls.push_back("Claim"), S_OK; }
  HRESULT UnClaim() override {
    calls.push_back("UnClaim");
    // The stop notice goes out before the end-of-file notice, and both are sent from inside this
    // call, so no thread is involved.
    sink->AudioStop(IANSRSN_AUTOPAUSE);
    return file_sink->FileEnd(9);
  }
  HRESULT Start() override {
    calls.push_back("Start");
    sink->AudioStart();
    return file_sink->FileBegin(9);
  }
  HRESULT Stop() override { return S_OK; }
  HRESULT TotalGet(QWORD*) override { return S_OK; }
  HRESULT ToFileTime(QWORD*, QWORD*) override { return S_OK; }
  HRESULT WaveFormatGet(SDATA*) override { return S_OK; }
  HRESULT WaveFormatSet(SDATA f) override {
    calls.push_back("WaveFormatSet " + std::to_string(f.dwSize));
    return S_OK;
  }
  HRESULT Register(IAudioFileNotifySink* s) override { return file_sink = s, S_OK; }
  HRESULT Set(const void*, DWORD) override { return S_OK; }
  HRESULT Add(const void*, DWORD) override { return E_NOTIMPL; }
  HRESULT RealTimeSet(WORD) override { return S_OK; }
  HRESULT RealTimeGet(WORD*) override { return S_OK; }
};

int waits = 0;
// Answers true four times and false on the fifth call, so a wait that never finds room does not
// get true for ever.
bool count_wait(void*) { return ++waits < 5; }

TEST(ScriptedEngine, WritesWithinRoomAndPlacesMarks) {
  FakeAudio fake;
  // The offers are 1000, then none, then 300, and 700 from there on.
  fake.rooms = {1000, 0, 300};
  testsup::ScriptedEngine engine;
  ASSERT_EQ(engine.attach(static_cast<IAudio*>(&fake)), S_OK);
  std::vector<uint8_t> audio(2000);
  // The counter is global, so it is cleared before the run.
  waits = 0;
  ASSERT_EQ(engine.speak(pcm_format(8000, 16, 1), audio, {{0, 1}, {1200, 2}, {5000, 3}}, count_wait), S_OK);
  EXPECT_EQ(waits, 1);
  // The first 1000 bytes fill the first offer. After one wait, 200 of the 300 bytes offered reach
  // the mark at 1200. The last 800 bytes go out as 700 and 100. The mark at 5000 lies beyond the
  // 2000 bytes of audio and is placed after the last piece.
  std::vector<std::string> want = {"WaveFormatSet 18", "Claim", "Start", "BookMark 1", "DataSet 1000",
                                   "DataSet 200", "BookMark 2", "DataSet 700", "DataSet 100",
                                   "BookMark 3", "UnClaim"};
  EXPECT_EQ(fake.calls, want);
  std::vector<std::string> notices = {"AudioStart", "FileBegin 9", "AudioStop 3", "FileEnd 9"};
  EXPECT_EQ(engine.notices(), notices);
}

TEST(ScriptedEngine, NoRoomWithoutWaitFails) {
  FakeAudio fake;
  // Just the first offer is empty; a second question would be offered 700. The failure shows that
  // without a wait function the engine gives up at once.
  fake.rooms = {0};
  testsup::ScriptedEngine engine;
  ASSERT_EQ(engine.attach(static_cast<IAudio*>(&fake)), S_OK);
  EXPECT_EQ(engine.speak(pcm_format(8000, 16, 1), std::vector<uint8_t>(10), {}), E_FAIL);
  // Nothing was written and the destination was not given back after the failure.
  EXPECT_EQ(fake.calls.back(), "Start");
}

}  // namespace
