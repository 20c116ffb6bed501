// The outputs of the audio destination object that take the audio on the
// object's own thread: the WAV file, the callback and the pull buffer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lectorin/audio_dx_trevane.h"
#include "lectorin/dest_pull.h"
#include "platform/window.h"
#include "scripted_engine.h"
#include "test_support.h"

using namespace lectorin;
using namespace plat;
using testsup::ScriptedEngine;
using Notices = std::vector<std::string>;

namespace {

uint32_t u32(const std::string& s, size_t at) {
  return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

// Each byte is 7 more than the one before, modulo 256. As 7 is odd, all 256 values occur before
// the pattern repeats, so a lost or swapped byte shows up in a comparison. A different start tells
// two buffers apart: ramp(3000, 5) begins 5, 12, 19.
std::vector<uint8_t> ramp(size_t n, uint8_t from = 0) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = uint8_t(from + i * 7);
  return v;
}

// An audio object on one destination, driven by a scripted engine.
struct Object {
  // The checks are EXPECT and not ASSERT, because a fatal assertion returns from its function in a
  // way a constructor does not allow.
  explicit Object(uint8_t dest) : a(TAudioDxTrevane::New()) {
    EXPECT_EQ(a->SetDestination(dest), S_OK);
    EXPECT_EQ(engine.attach(static_cast<IAudioDest*>(a)), S_OK);
  }
  // Runs before the engine member is destroyed, so the object can still reach its sink while it is
  // released.
  ~Object() { a->Release(); }
  HRESULT format(const WAVEFORMATEX& f) {
    WAVEFORMATEX copy = f;
    return a->WaveFormatSet(SDATA{&copy, sizeof copy});
  }
  HRESULT set_file(const std::string& name) { return a->Set(name.c_str(), 1); }
  TAudioDxTrevane* a;
  ScriptedEngine engine;
};

const WAVEFORMATEX k8k = pcm_format(8000, 16, 1);

TEST(WaveFileOutput, WritesTheUtteranceAndAppendsOnAClaimWhileDraining) {
  std::string dir = testsup::temp_dir();
  std::string path = dir + "/made\\by/out.wav";  // a missing folder, both separators
  Object o(AD_WAVEFILE);
  ASSERT_EQ(o.set_file(path), S_OK);
  std::vector<uint8_t> first = ramp(16000), second = ramp(3000, 5);
  ASSERT_EQ(o.engine.speak(k8k, first, {{0, 1}, {8000, 2}}), S_OK);
  // The file takes the audio on this thread, so the drain is already over when speak returns.
  EXPECT_EQ(o.a->FState, AS_UNCLAIMED);
  // The backslash became a folder separator, so out.wav lies two folders down.
  EXPECT_EQ(o.a->FFileName, dir + "/made/by/out.wav");
  QWORD total = 0;
  o.a->TotalGet(&total);
  EXPECT_EQ(total, 16000u);
  EXPECT_EQ(o.engine.notices(), (Notices{"AudioStart", "FileBegin 1", "FreeSpace 128000", "BookMark 1",
                                         "BookMark 2", "AudioStop 3", "FileEnd 1"}));
  std::string s = testsup::read_file(o.a->FFileName);
  ASSERT_EQ(s.size(), 58u + 16000);
  EXPECT_EQ(u32(s, 4), s.size() - 8);
  EXPECT_EQ(s.substr(58), std::string(first.begin(), first.end()));

  // Written while claimed and released unstarted, the file drains; a claim
  // then appends, and reaches AS_PLAYING (whose release unclaims).
  for (int i = 0; i < 2; i++) {
    // The first pass claims from AS_UNCLAIMED and replaces the 16000 bytes above; the second finds
    // the file draining and appends to it. Start is never called here, so the states come from
    // Claim and UnClaim alone.
    ASSERT_EQ(o.a->Claim(), S_OK);
    EXPECT_EQ(o.a->FState, i == 0 ? AS_CLAIMED : AS_PLAYING);
    ASSERT_EQ(o.a->DataSet(second.data(), DWORD(second.size())), S_OK);
    ASSERT_EQ(o.a->UnClaim(), S_OK);
    EXPECT_EQ(o.a->FState, i == 0 ? AS_DRAINING : AS_UNCLAIMED);
  }
  s = testsup::read_file(o.a->FFileName);
  // Two passes of 3000 bytes. A first pass that appended would have left 22000.
  EXPECT_EQ(u32(s, 54), 6000u);
  EXPECT_EQ(s.substr(58), std::string(second.begin(), second.end()) + std::string(second.begin(), second.end()));

  // In another format the file is made anew, in that format.
  WAVEFORMATEX f16 = pcm_format(16000, 16, 1);
  ASSERT_EQ(o.format(f16), S_OK);
  ASSERT_EQ(o.a->Claim(), S_OK);
  ASSERT_EQ(o.a->DataSet(second.data(), 100), S_OK);
  ASSERT_EQ(o.a->UnClaim(), S_OK);
  s = testsup::read_file(o.a->FFileName);
  // 58 bytes of header and 100 of audio, with nothing kept of the 6000 before.
  EXPECT_EQ(s.size(), 158u);
  // The body of the format chunk starts at byte 20 and equals the 18 bytes of the structure.
  EXPECT_EQ(memcmp(s.data() + 20, &f16, 18), 0);

  // From AS_UNCLAIMED the file is replaced.
  ASSERT_EQ(o.a->AudioFlush(), S_OK);
  // The unstarted write above left the file draining, so the flush is what brings the object back
  // to AS_UNCLAIMED for the next utterance.
  EXPECT_EQ(o.a->FState, AS_UNCLAIMED);
  ASSERT_EQ(o.engine.speak(k8k, second, {}), S_OK);
  EXPECT_EQ(testsup::read_file(o.a->FFileName).size(), 58u + 3000);
}

TEST(WaveFileOutput, ANameWithoutAFilePartOrAnUnmakeableFolderFailsTheClaim) {
  std::string dir = testsup::temp_dir();
  // A regular file stands where the third name needs a folder, so that folder cannot be made.
  testsup::write_file(dir + "/plain", "x");
  for (std::string name : {dir + "/", dir + "\\", dir + "/plain/sub/a.wav", std::string()}) {
    Object o(AD_WAVEFILE);
    // Set accepts any of these names; the error appears only when the claim tries to open the
    // file.
    ASSERT_EQ(o.set_file(name), S_OK);
    ASSERT_EQ(o.format(k8k), S_OK);
    EXPECT_EQ(o.a->Claim(), E_FAIL) << name;
  }
}

// UnClaim right after Claim: the WAV object drains, the others are unclaimed
// at once; no notices either way, and the WAV object's next claim plays.
TEST(DestOutputs, UnClaimRightAfterClaim) {
  std::string dir = testsup::temp_dir();
  struct Case {
    uint8_t dest;
    uint8_t after;
  } cases[] = {{AD_WAVEFILE, AS_DRAINING},   {AD_CALLBACK, AS_UNCLAIMED}, {AD_FORMATED, AS_UNCLAIMED},
               {AD_DIRECTX, AS_UNCLAIMED},   {AD_ACM, AS_UNCLAIMED},      {AD_MCI, AS_UNCLAIMED}};
  setenv("SORELDA_AUDIO", "manual", 1);
  for (const Case& c : cases) {
    // Each object gets all the settings, whatever its destination, so that no claim fails for want
    // of a file name, callback, buffer size or target format.
    Object o(c.dest);
    o.set_file(dir + "/quiet.wav");
    o.a->SetCallback([](void*, DWORD, DWORD) {}, 0);
    o.a->SetBufferSize(100);
    o.a->SetFormat(WAVE_FORMAT_MULAW, 8000, 8, 1, 8000);
    ASSERT_EQ(o.format(k8k), S_OK);
    ASSERT_EQ(o.a->Claim(), S_OK) << int(c.dest);
    ASSERT_EQ(o.a->UnClaim(), S_OK) << int(c.dest);
    EXPECT_EQ(o.a->FState, c.after) << int(c.dest);
    EXPECT_EQ(o.engine.notices(), Notices{}) << int(c.dest);
    if (c.dest == AD_WAVEFILE) {
      // The release left the WAV object draining, so this claim goes straight to AS_PLAYING
      // without a Start.
      ASSERT_EQ(o.a->Claim(), S_OK);
      EXPECT_EQ(o.a->FState, AS_PLAYING);
      std::string s = testsup::read_file(dir + "/quiet.wav");
      EXPECT_EQ(u32(s, 4), 0u);  // closed empty: both sizes stay 0
      EXPECT_EQ(u32(s, 54), 0u);
    }
  }
}

// Kept in a global because the callback is a lambda without captures and its DWORD user value is
// too narrow for a 64-bit pointer.
struct Received {
  std::string bytes;
  std::vector<DWORD> users;
};
Received received;

TEST(CallbackOutput, EveryByteReachesTheCallbackInOrderWithItsUserValue) {
  // Cleared first, so that a repeated run of the test does not see the bytes of the one before.
  received = {};
  Object none(AD_CALLBACK);
  ASSERT_EQ(none.format(k8k), S_OK);
  // No callback has been set, which the claim refuses.
  EXPECT_EQ(none.a->Claim(), E_FAIL);

  Object o(AD_CALLBACK);
  ASSERT_EQ(o.a->SetCallback(
                [](void* b, DWORD n, DWORD user) {
                  received.bytes.append(static_cast<char*>(b), n);
                  received.users.push_back(user);
                },
                0xC0FFEE),
            S_OK);
  std::vector<uint8_t> audio = ramp(300000);  // beyond one FreeSpace answer
  ASSERT_EQ(o.engine.speak(k8k, audio, {{1000, 4}}), S_OK);
  EXPECT_EQ(received.bytes, std::string(audio.begin(), audio.end()));
  // The expected vector takes its length from the calls received, so this checks the user value of
  // every call without fixing their number.
  EXPECT_EQ(received.users, std::vector<DWORD>(received.users.size(), 0xC0FFEE));
  // Two blocks of 128000 bytes carry only 256000 of the 300000, so a third is needed.
  EXPECT_GE(received.users.size(), 3u);
  QWORD total = 0;
  o.a->TotalGet(&total);
  EXPECT_EQ(total, audio.size());
  EXPECT_EQ(o.a->FState, AS_UNCLAIMED);
  EXPECT_EQ(o.engine.notices(),
            (Notices{"AudioStart", "FileBegin 0", "FreeSpace 128000", "BookMark 4", "AudioStop 3", "FileEnd 0"}));
}

// Reads up to n bytes from the pull buffer.
std::string pull(TAudioDxTrevane* a, DWORD n, bool wait = false) {
  // n goes in as the size asked for and comes back as the bytes read, so the string is sized
  // before the call and cut after it. A read of nothing still has to return S_OK here; the tests
  // call ReadFormatted directly where they expect a failure.
  std::string out(n, '\0');
  HRESULT r = wait ? a->ReadFormattedWait(out.data(), &n) : a->ReadFormatted(out.data(), &n);
  EXPECT_EQ(r, S_OK);
  out.resize(n);
  return out;
}

TEST(PullOutput, ReadsInOrderWithBookmarksAtTheirReadPositionsAndEndsTheDrain) {
  Object o(AD_FORMATED);
  ASSERT_EQ(o.format(k8k), S_OK);
  EXPECT_EQ(o.a->Claim(), E_FAIL);  // no buffer size
  o.a->AudioFlush();
  // The state is set by hand after the refused claim, so that the next Claim starts from
  // AS_UNCLAIMED.
  o.a->FState = AS_UNCLAIMED;
  ASSERT_EQ(o.a->SetBufferSize(1000), S_OK);  // 4000 bytes
  o.engine.clear_notices();

  std::vector<uint8_t> audio = ramp(3000);
  ASSERT_EQ(o.a->Claim(), S_OK);
  ASSERT_EQ(o.a->Start(), S_OK);
  ASSERT_EQ(o.a->BookMark(1), S_OK);  // nothing written yet: at once
  EXPECT_EQ(o.a->DataSet(audio.data(), 0), E_FAIL);
  ASSERT_EQ(o.a->DataSet(audio.data(), 1000), S_OK);
  // Set after 1000 bytes, this bookmark is due once the reader has taken byte 1000. The next one
  // sits at 3000, the end of the audio.
  ASSERT_EQ(o.a->BookMark(2), S_OK);
  ASSERT_EQ(o.a->DataSet(audio.data() + 1000, 2000), S_OK);
  ASSERT_EQ(o.a->BookMark(3), S_OK);
  DWORD room = 0;
  BOOL eof = TRUE;
  ASSERT_EQ(o.a->FreeSpace(&room, &eof), S_OK);
  // 4000 bytes of buffer less the 3000 written.
  EXPECT_EQ(room, 1000u);
  EXPECT_EQ(o.a->HasData(), 1);
  ASSERT_EQ(o.a->UnClaim(), S_OK);
  EXPECT_EQ(o.a->FState, AS_DRAINING);
  o.engine.clear_notices();

  // One byte short of bookmark 2. With 2001 bytes unread the room is 1999, and no bookmark is
  // reported yet.
  std::string got = pull(o.a, 999);
  EXPECT_EQ(o.engine.notices(), (Notices{"FreeSpace 1999"}));
  // This byte brings the read position to 1000, and the bookmark is reported ahead of the new
  // room.
  got += pull(o.a, 1);
  EXPECT_EQ(o.engine.notices(), (Notices{"FreeSpace 1999", "BookMark 2", "FreeSpace 2000"}));
  o.engine.clear_notices();
  // Asks for more than the 2000 bytes left and gets just those. Since the object is draining, the
  // read that empties the buffer also ends the output, with the last bookmark ahead of the stop.
  got += pull(o.a, 5000);
  EXPECT_EQ(got, std::string(audio.begin(), audio.end()));
  EXPECT_EQ(o.engine.notices(), (Notices{"BookMark 3", "AudioStop 3", "FileEnd 0"}));
  EXPECT_EQ(o.a->FState, AS_UNCLAIMED);
  EXPECT_EQ(o.a->HasData(), 0);
  EXPECT_FALSE(o.a->FDataPending);
  DWORD n = 10;
  char b[10];
  EXPECT_EQ(o.a->ReadFormatted(b, &n), E_FAIL);  // the buffer was freed
  EXPECT_EQ(n, 0u);
}

TEST(PullOutput, AnUnclaimedBufferIsReadToItsEndThenTheOutputEnds) {
  Object o(AD_FORMATED);
  o.a->SetBufferSize(100);
  ASSERT_EQ(o.format(k8k), S_OK);
  std::vector<uint8_t> audio = ramp(300);
  ASSERT_EQ(o.a->Claim(), S_OK);
  ASSERT_EQ(o.a->DataSet(audio.data(), 100), S_OK);  // claimed, not started
  o.a->BookMark(9);
  ASSERT_EQ(o.a->UnClaim(), S_OK);
  // Unlike the WAV file, the pull buffer does not drain when released unstarted, though it still
  // holds 100 bytes and a bookmark.
  EXPECT_EQ(o.a->FState, AS_UNCLAIMED);  // released unstarted
  o.engine.clear_notices();
  ASSERT_EQ(o.a->AudioFlush(), S_OK);  // bookmarks reported, buffer emptied
  // The bookmark is reported although its position was never read.
  EXPECT_EQ(o.engine.notices(), (Notices{"BookMark 9"}));
  EXPECT_EQ(o.a->FState, AS_UNCLAIMED);
  EXPECT_EQ(pull(o.a, 50), "");  // read empty while unclaimed: the output ends
  DWORD n = 10;
  char b[10];
  EXPECT_EQ(o.a->ReadFormatted(b, &n), E_FAIL);

  ASSERT_EQ(o.a->Claim(), S_OK);
  ASSERT_EQ(o.a->DataSet(audio.data(), 300), S_OK);
  ASSERT_EQ(o.a->UnClaim(), S_OK);
  // Drops the 300 bytes of this round, so the reads further down yield only the 300 written next.
  o.a->AudioFlush();
  ASSERT_EQ(o.a->Claim(), S_OK);
  ASSERT_EQ(o.a->Start(), S_OK);
  ASSERT_EQ(o.a->DataSet(audio.data(), 300), S_OK);
  // Stop takes the started object back to AS_CLAIMED, which is why the release below does not
  // drain.
  ASSERT_EQ(o.a->Stop(), S_OK);
  ASSERT_EQ(o.a->UnClaim(), S_OK);  // from AS_CLAIMED: unclaimed at once
  EXPECT_EQ(o.a->FState, AS_UNCLAIMED);
  EXPECT_EQ(pull(o.a, 200), std::string(audio.begin(), audio.begin() + 200));
  // Only 100 bytes are left, and taking them does not yet end the output. While unclaimed, that
  // takes one more read that finds nothing; only after it do reads fail.
  EXPECT_EQ(pull(o.a, 200), std::string(audio.begin() + 200, audio.end()));
  EXPECT_EQ(pull(o.a, 200), "");
  EXPECT_EQ(o.a->ReadFormatted(b, &n), E_FAIL);
}

// A claim while the pull buffer still drains keeps the unread audio; the
// bookmarks of the new utterance come at their own bytes.
TEST(PullOutput, AClaimWhileDrainingKeepsPositionsInStep) {
  Object o(AD_FORMATED);
  o.a->SetBufferSize(1000);
  ASSERT_EQ(o.format(k8k), S_OK);
  std::vector<uint8_t> audio = ramp(400);
  ASSERT_EQ(o.engine.speak(k8k, std::vector<uint8_t>(audio.begin(), audio.begin() + 200), {}), S_OK);
  // Leaves 150 of the 200 bytes unread when the next claim comes.
  EXPECT_EQ(pull(o.a, 50), std::string(audio.begin(), audio.begin() + 50));
  EXPECT_EQ(o.a->FState, AS_DRAINING);
  ASSERT_EQ(o.a->Claim(), S_OK);  // draining: reaches AS_PLAYING
  EXPECT_EQ(o.a->FState, AS_PLAYING);
  ASSERT_EQ(o.a->DataSet(audio.data() + 200, 100), S_OK);
  // Lies at byte 300 counted from the first utterance. Were positions to restart at the claim, it
  // would count as 100 and come out too early, during the 249-byte read.
  o.a->BookMark(5);
  ASSERT_EQ(o.a->DataSet(audio.data() + 300, 100), S_OK);
  ASSERT_EQ(o.a->UnClaim(), S_OK);
  o.engine.clear_notices();
  EXPECT_EQ(pull(o.a, 249), std::string(audio.begin() + 50, audio.begin() + 299));
  // The read position is 299, so 101 of the 400 bytes are unread and 4000 - 101 = 3899 are free.
  EXPECT_EQ(o.engine.notices(), (Notices{"FreeSpace 3899"}));
  o.engine.clear_notices();
  EXPECT_EQ(pull(o.a, 1000), std::string(audio.begin() + 299, audio.end()));
  EXPECT_EQ(o.engine.notices(), (Notices{"BookMark 5", "AudioStop 3", "FileEnd 0"}));
}

// Values from WM_APP up are left to applications, so this one does not collide with a system
// message.
constexpr UINT kFeed = WM_APP + 7;
TAudioDxTrevane* fed;
// Writes the first w bytes of a fixed 100-byte ramp into the object that fed points to. w is not
// checked, so a post may ask for 100 at most, and fed must be set before the queue is served.
LRESULT feeder(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != kFeed) return DefWindowProc(h, m, w, l);
  static const std::vector<uint8_t> bytes = ramp(100);
  fed->DataSet(const_cast<uint8_t*>(bytes.data()), DWORD(w));
  return 0;
}

TEST(PullOutput, AWaitingReadServesTheQueueAndAnswersWhatThereIsAfterItsTimeOut) {
  Object o(AD_FORMATED);
  // Puts in a pull output with a short time-out of its own, since one read below has to run into
  // it.
  o.a->SetOutput(AD_FORMATED, MakePullOutput(*o.a, 30));
  o.a->SetBufferSize(100);
  ASSERT_EQ(o.format(k8k), S_OK);
  ASSERT_EQ(o.a->Claim(), S_OK);
  ASSERT_EQ(o.a->Start(), S_OK);
  static WNDCLASS wc = {0, feeder, "PullFeeder"};
  RegisterClass(&wc);
  HWND w = CreateWindowEx(0, "PullFeeder", "", 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
  ASSERT_NE(w, 0u);
  fed = o.a;
  // Posted messages stay in this thread's queue until something dispatches them, and here only the
  // waiting read can do so.
  PostMessage(w, kFeed, 40, 0);
  PostMessage(w, kFeed, 40, 0);
  // Needs both posts: one brings 40 bytes, two bring 80, and 20 stay for the next read.
  EXPECT_EQ(pull(o.a, 60, true).size(), 60u);  // the posted audio was taken while waiting
  EXPECT_EQ(pull(o.a, 60, true).size(), 20u);  // nothing more comes: the time-out
  ASSERT_EQ(o.a->UnClaim(), S_OK);
  EXPECT_EQ(o.a->FState, AS_DRAINING);
  o.engine.clear_notices();
  // Released with everything read: no wait, and the drain ends.
  EXPECT_EQ(pull(o.a, 60, true).size(), 0u);
  EXPECT_EQ(o.engine.notices(), (Notices{"AudioStop 3", "FileEnd 0"}));
  // Destroyed while o still exists, so the window cannot write through fed after the object is
  // released.
  DestroyWindow(w);
}

}  // namespace
