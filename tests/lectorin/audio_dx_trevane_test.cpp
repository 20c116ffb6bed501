// The audio destination object over a recording output: its state machine
// (every state against every operation), its notices, the engine's
// sequences through drain and re-claim, the setters, the format and file
// calls, positions, free space, the clock's tick and the class factory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lectorin/audio_dx_trevane.h"
#include "platform/registry.h"
#include "scripted_engine.h"
#include "test_support.h"

using namespace lectorin;
using namespace plat;

namespace {

// Records every step the object asks of it, as text.
class RecordingOutput final : public DestOutput {
 public:
  // All the outputs of an object write to one shared list, so it shows the order of steps across
  // outputs. The list must outlive a named output, whose destructor still writes to it.
  RecordingOutput(TAudioDxTrevane& owner, std::vector<std::string>* steps, const char* name = "")
      : DestOutput(owner), steps_(steps), name_(name) {}
  ~RecordingOutput() override {
    // Only a named output records its end; those of Fixture have no name and go silently.
    if (*name_) steps_->push_back(std::string("~") + name_);
  }
  HRESULT WaveFormatSet(const SDATA& given) override {
    // The step is recorded before the refusal, so a refused format still appears in the list as
    // "format(18)".
    add("format(" + std::to_string(given.dwSize) + ")");
    return refuse_format ? AUDERR_INVALIDPARAM : S_OK;
  }
  HRESULT Claim(uint8_t previous) override {
    // The number is the state the object was in before the claim: "claim(4)" is a claim made while
    // draining.
    add("claim(" + std::to_string(previous) + ")");
    return fail_claim ? E_FAIL : S_OK;
  }
  HRESULT UnClaim() override { return add("unclaim"), S_OK; }
  HRESULT DataSet(const void*, DWORD bytes) override { return add("data(" + std::to_string(bytes) + ")"), S_OK; }
  // The query is left out of the steps. Its fixed answer can be recognised instead in the
  // "FreeSpace 5000" notice that follows a successful Start.
  HRESULT FreeSpace(DWORD* bytes, BOOL*) override {
    *bytes = 5000;
    return S_OK;
  }
  HRESULT BookMark(DWORD id) override { return add("bookmark(" + std::to_string(id) + ")"), S_OK; }
  void Start() override { add("start"); }
  void Stop() override { add("stop"); }
  void Flush() override { add("flush"); }
  void LevelSet(uint16_t level) override { add("level(" + std::to_string(level) + ")"); }
  bool PlayPosition(QWORD* position) override {
    // A negative value stands for an output that cannot tell its position; the object then has to
    // answer from its own count.
    if (play_position < 0) return false;
    *position = static_cast<QWORD>(play_position);
    return true;
  }
  // This value occurs nowhere else in the tests, so a total of 777 can only have come from the
  // output.
  QWORD Total() override { return 777; }

  bool fail_claim = false;
  bool refuse_format = false;
  long long play_position = -1;

 private:
  void add(const std::string& s) { steps_->push_back(s); }
  std::vector<std::string>* steps_;
  const char* name_;
};

// An object with recording outputs on every destination and the scripted
// engine's sinks attached; file id 9.
struct Fixture {
  // New() returns the object with one reference, which belongs to the fixture and is given back in
  // its destructor.
  TAudioDxTrevane* a = TAudioDxTrevane::New();
  testsup::ScriptedEngine engine;
  std::vector<std::string> steps;
  // These are plain pointers to outputs the object owns. They let a test set the failure switches,
  // and are valid only while the object lives and keeps the output.
  RecordingOutput* out[kDestCount];

  Fixture() {
    for (int d = 0; d < kDestCount; ++d) {
      auto o = std::make_unique<RecordingOutput>(*a, &steps);
      // The pointer is taken before the move, because the unique_ptr is empty afterwards.
      out[d] = o.get();
      a->SetOutput(static_cast<uint8_t>(d), std::move(o));
    }
    EXPECT_EQ(engine.attach(static_cast<IAudioDest*>(a)), S_OK);
    // The id 9 comes back in the "FileBegin 9" and "FileEnd 9" notices.
    EXPECT_EQ(engine.file()->Set("x.wav", 9), S_OK);
  }
  // The body of the destructor runs before the members are destroyed, so the engine and the step
  // list still exist when this reference is released.
  ~Fixture() { a->Release(); }
  IAudio* audio() { return engine.audio(); }
  IAudioDest* dest() { return engine.dest(); }
  IAudioDxTrevane* own() { return static_cast<IAudioDxTrevane*>(a); }
  // The destination can be set only while the object is unclaimed, so a test calls this before it
  // claims or writes FState. A failed ASSERT here leaves only this helper, not the test.
  void use(uint8_t dest) { ASSERT_EQ(own()->SetDestination(dest), S_OK); }

  // "<result> <state>[P] <notices> | <steps>", P when FDataPending; then
  // notices and steps are cleared.
  std::string outcome(HRESULT r) {
    std::string s;
    // The cast is needed because HRESULT is signed, while the failure codes in the labels have the
    // top bit set. A code without a word of its own is printed in hexadecimal, so an unexpected
    // result can still be read in the failure text.
    switch (static_cast<uint32_t>(r)) {
      case 0: s = "ok"; break;
      case 0x8004031D: s = "claimed"; break;
      case 0x8004031E: s = "notclaimed"; break;
      case 0x80040320: s = "started"; break;
      case 0x80004005: s = "fail"; break;
      default: {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(r));
        s = hex;
      }
    }
    // The state is read when this runs, after the call whose result was passed in. A cell such as
    // "ok 4P AudioStart, FileBegin 9, FreeSpace 5000 | start" means: success, now in state 4 with
    // data pending, three notices in this order, and one step asked of the output.
    s += " " + std::to_string(a->FState) + (a->FDataPending ? "P" : "");
    std::vector<std::string> notices = engine.notices();
    for (size_t i = 0; i < notices.size(); ++i) s += (i ? ", " : " ") + notices[i];
    s += " |";
    for (const std::string& step : steps) s += " " + step;
    // Clearing makes the next outcome show only what came after this one. Tests also call
    // outcome(S_OK) just to discard what their preparation left.
    engine.clear_notices();
    steps.clear();
    return s;
  }
};

enum Op { CLAIM, UNCLAIM, START, STOP, FLUSH, DATASET, END_OF_DRAIN };

// The operations go through the interface an engine would use for each: the audio calls through
// IAudio and the data through IAudioDest. The end of a drain is called on the object itself, since
// it is the output that reports it.
HRESULT run(Fixture& f, Op op) {
  switch (op) {
    case CLAIM: return f.audio()->Claim();
    case UNCLAIM: return f.audio()->UnClaim();
    case START: return f.audio()->Start();
    case STOP: return f.audio()->Stop();
    case FLUSH: return f.audio()->Flush();
    case DATASET: {
      // The 100 bytes are what the table shows as "data(100)"; their content plays no part.
      uint8_t bytes[100] = {};
      return f.dest()->DataSet(bytes, sizeof bytes);
    }
    case END_OF_DRAIN: f.a->EndOfDrain(); return S_OK;
  }
  return E_UNEXPECTED;
}

// The order inside the text is checked too: the audio notice comes before the file notice, both at
// the start and at the stop.
constexpr const char* kStop = "AudioStop 3, FileEnd 9";
constexpr const char* kStart = "AudioStart, FileBegin 9";

// One row is one operation with a given destination and pending flag, and its cells are indexed by
// the state it starts from. The table shows the states at work: Claim leads from 0 to 1, Start to
// 2, or to 3 when there is data of its own, UnClaim with pending data to 4, where it drains, Stop
// from there to 5, and a new Claim from 5 to 6.
struct Row {
  const char* name;
  uint8_t dest;
  bool pending;
  Op op;
  std::string cells[kStateCount];  // the outcome from states 0..6
};

// Every operation from every state. AD_DIRECTX without pending data holds
// no data of its own; AD_CALLBACK takes the audio at once; pending data
// makes AD_DIRECTX hold its own too.
std::vector<Row> table() {
  // The copies are std::string because two character pointers cannot be added in the cells. Some
  // rules to keep in mind when changing a row: Start from 0 claims by itself and ends in 2 without
  // the start notices; UnClaim sends the stop notices only when nothing is left to drain; Start
  // from 6 leads to 4, not to 3; and Flush clears the pending flag in whatever state it is called.
  std::string stop = kStop, start = kStart;
  return {
      {"claim", AD_DIRECTX, false, CLAIM,
       {"ok 1 | claim(0)", "claimed 1 |", "claimed 2 |", "claimed 3 |", "ok 3 | claim(4)", "ok 6 | claim(5)",
        "claimed 6 |"}},
      {"unclaim", AD_DIRECTX, false, UNCLAIM,
       {"notclaimed 0 |", "ok 0 | unclaim", "ok 0 " + stop + " | unclaim", "ok 0 " + stop + " | unclaim",
        "notclaimed 4 |", "notclaimed 5 |", "ok 4 | unclaim"}},
      {"unclaim pending", AD_DIRECTX, true, UNCLAIM,
       {"notclaimed 0P |", "ok 0P | unclaim", "ok 4P | unclaim", "ok 4P | unclaim", "notclaimed 4P |",
        "notclaimed 5P |", "ok 4P | unclaim"}},
      {"unclaim wave file", AD_WAVEFILE, false, UNCLAIM,
       {"notclaimed 0 |", "ok 4 | unclaim", "ok 0 " + stop + " | unclaim", "ok 0 " + stop + " | unclaim",
        "notclaimed 4 |", "notclaimed 5 |", "ok 4 | unclaim"}},
      {"start", AD_DIRECTX, false, START,
       {"ok 2 FreeSpace 5000 | claim(0) start", "ok 2 " + start + ", FreeSpace 5000 | start", "started 2 |",
        "started 3 |", "ok 3 FreeSpace 5000 | start", "notclaimed 5 |",
        "ok 4 " + start + ", FreeSpace 5000 | start"}},
      {"start own data", AD_CALLBACK, false, START,
       {"ok 2 FreeSpace 5000 | claim(0) start", "ok 3 " + start + ", FreeSpace 5000 | start", "started 2 |",
        "started 3 |", "ok 3 FreeSpace 5000 | start", "notclaimed 5 |",
        "ok 4 " + start + ", FreeSpace 5000 | start"}},
      {"start pending", AD_DIRECTX, true, START,
       {"ok 2P FreeSpace 5000 | claim(0) start", "ok 3P " + start + ", FreeSpace 5000 | start",
        "started 2P |", "started 3P |", "ok 3P FreeSpace 5000 | start", "notclaimed 5P |",
        "ok 4P " + start + ", FreeSpace 5000 | start"}},
      {"stop", AD_DIRECTX, false, STOP,
       {"ok 0 |", "ok 1 |", "ok 1 " + stop + " | stop", "ok 1 " + stop + " | stop", "ok 5 " + stop + " | stop",
        "ok 5 |", "ok 6 |"}},
      {"flush", AD_DIRECTX, false, FLUSH,
       {"ok 0 | flush", "ok 1 |", "ok 2 | flush", "ok 3 | flush", "ok 0 | flush", "ok 0 | flush",
        "ok 1 | flush"}},
      {"flush own data", AD_CALLBACK, false, FLUSH,
       {"ok 0 | flush", "ok 1 | flush", "ok 2 | flush", "ok 3 | flush", "ok 0 | flush", "ok 0 | flush",
        "ok 1 | flush"}},
      {"flush pending", AD_DIRECTX, true, FLUSH,
       {"ok 0 | flush", "ok 1 | flush", "ok 2 | flush", "ok 3 | flush", "ok 0 | flush", "ok 0 | flush",
        "ok 1 | flush"}},
      {"dataset", AD_DIRECTX, false, DATASET,
       {"notclaimed 0 |", "ok 1P | data(100)", "ok 3P | data(100)", "ok 3 | data(100)", "notclaimed 4 |",
        "notclaimed 5 |", "ok 6 | data(100)"}},
      {"dataset own data", AD_CALLBACK, false, DATASET,
       {"notclaimed 0 |", "ok 1 | data(100)", "ok 3P | data(100)", "ok 3 | data(100)", "notclaimed 4 |",
        "notclaimed 5 |", "ok 6 | data(100)"}},
      {"dataset pending", AD_CALLBACK, true, DATASET,
       {"notclaimed 0P |", "ok 1 | data(100)", "ok 3P | data(100)", "ok 3P | data(100)", "notclaimed 4P |",
        "notclaimed 5P |", "ok 6P | data(100)"}},
      {"end of drain", AD_DIRECTX, true, END_OF_DRAIN,
       {"ok 0 |", "ok 1 |", "ok 2 |", "ok 3 |", "ok 0 " + stop + " |", "ok 5 |", "ok 6 |"}},
  };
}

// The 15 rows and 7 states give 105 cells, each with an object of its own. The state is written
// straight into the object instead of being reached by calls, so a mistake in one transition does
// not spread to the other cells.
TEST(AudioDxTrevane, EveryOperationFromEveryState) {
  for (const Row& row : table()) {
    for (int s = 0; s < kStateCount; ++s) {
      Fixture f;
      // This has to come before the state is written, since the setter refuses any state but
      // unclaimed.
      f.use(row.dest);
      f.a->FState = static_cast<uint8_t>(s);
      f.a->FDataPending = row.pending;
      // Attaching the engine and naming the file belong to the preparation; notices they may have
      // caused must not get into the cell.
      f.engine.clear_notices();
      // The result is kept in a variable so that the operation is finished before the state,
      // notices and steps are read.
      HRESULT r = run(f, row.op);
      EXPECT_EQ(f.outcome(r), row.cells[s]) << row.name << " from state " << s;
    }
  }
}

TEST(AudioDxTrevane, EngineSequences) {
  {  // Stop and Start while draining, then a re-claim.
    Fixture f;
    f.use(AD_DIRECTX);
    uint8_t bytes[10] = {};
    // The four calls lead to a drain with data pending: Claim 0 to 1, Start 1 to 2, DataSet 2 to 3
    // with the flag set, UnClaim 3 to 4.
    ASSERT_EQ(f.audio()->Claim(), S_OK);
    ASSERT_EQ(f.audio()->Start(), S_OK);
    ASSERT_EQ(f.dest()->DataSet(bytes, 10), S_OK);
    ASSERT_EQ(f.audio()->UnClaim(), S_OK);
    f.outcome(S_OK);
    // Stopping a drain sends the stop notices at once but keeps the pending data, so the object
    // waits in state 5 instead of becoming unclaimed.
    EXPECT_EQ(f.outcome(f.audio()->Stop()), "ok 5P " + std::string(kStop) + " | stop");
    // Start alone cannot resume a stopped drain: the audio has to be claimed again first, which
    // leads to 6, and only then does Start play the rest.
    EXPECT_EQ(f.outcome(f.audio()->Start()), "notclaimed 5P |");
    EXPECT_EQ(f.outcome(f.audio()->Claim()), "ok 6P | claim(5)");
    EXPECT_EQ(f.outcome(f.audio()->Start()), "ok 4P " + std::string(kStart) + ", FreeSpace 5000 | start");
    // The output ends the drain: the stop notice comes then.
    f.a->EndOfDrain();
    // The end of the drain clears the pending flag and returns to 0. No step is recorded, because
    // the object has nothing more to ask of the output.
    EXPECT_EQ(f.outcome(S_OK), "ok 0 " + std::string(kStop) + " |");
  }
  {  // A re-claim while draining plays on without notices.
    Fixture f;
    f.use(AD_DIRECTX);
    uint8_t bytes[10] = {};
    // Start without a Claim claims by itself and goes to 2; the data then moves it to 3 with the
    // flag set, which is what makes the UnClaim below drain.
    f.audio()->Start();
    f.dest()->DataSet(bytes, 10);
    f.outcome(S_OK);
    EXPECT_EQ(f.outcome(f.audio()->UnClaim()), "ok 4P | unclaim");
    // The output is told the previous state 4, so it can tell a claim that continues a drain from
    // a first one. The object goes straight to 3, and no Start is needed.
    EXPECT_EQ(f.outcome(f.audio()->Claim()), "ok 3P | claim(4)");
  }
  {  // A WAV file unclaimed before Start drains; its next Claim plays.
    Fixture f;
    // The fixture sets no destination, so this runs on the default, AD_WAVEFILE. The outcome of
    // the Claim is not read, which is why its step appears together with that of the UnClaim in
    // the next check.
    ASSERT_EQ(f.audio()->Claim(), S_OK);
    EXPECT_EQ(f.outcome(f.audio()->UnClaim()), "ok 4 | claim(0) unclaim");
    EXPECT_EQ(f.outcome(f.audio()->Claim()), "ok 3 | claim(4)");
  }
}

TEST(AudioDxTrevane, FailedClaimKeepsTheState) {
  // These are the three states from which Claim reaches the output at all; from the other states
  // it is refused before that, as the "claim" row of the table shows.
  for (uint8_t s : {AS_UNCLAIMED, AS_DRAINING, AS_DRAIN_STOPPED}) {
    Fixture f;
    f.use(AD_MCI);
    f.out[AD_MCI]->fail_claim = true;
    f.a->FState = s;
    EXPECT_EQ(f.outcome(f.audio()->Claim()), "fail " + std::to_string(s) + " | claim(" + std::to_string(s) + ")");
  }
  Fixture f;
  f.out[AD_WAVEFILE]->fail_claim = true;
  // Start from unclaimed claims first. When that fails, the error is passed on, the output is
  // never asked to start, and no notice is sent.
  EXPECT_EQ(f.outcome(f.audio()->Start()), "fail 0 | claim(0)");
  // A destination the object does not handle cannot be claimed.
  Fixture g;
  g.use(AD_AGENT);
  // The empty step list shows that the object refuses by itself, before any output is asked.
  EXPECT_EQ(g.outcome(g.audio()->Claim()), "fail 0 |");
  EXPECT_EQ(g.outcome(g.audio()->Start()), "fail 0 |");
}

TEST(AudioDxTrevane, SettersOnlyWhileUnclaimed) {
  for (int s = 0; s < kStateCount; ++s) {
    Fixture f;
    f.a->FState = static_cast<uint8_t>(s);
    bool open = s == AS_UNCLAIMED;
    EXPECT_EQ(f.own()->SetDestination(AD_MCI), open ? S_OK : AUDERR_ALREADYCLAIMED) << s;
    EXPECT_EQ(f.own()->SetCallback([](void*, DWORD, DWORD) {}, 5), open ? S_OK : AUDERR_ALREADYCLAIMED) << s;
    // This setter reports a wrong state with E_INVALIDARG, unlike the two above, which return
    // AUDERR_ALREADYCLAIMED.
    EXPECT_EQ(f.own()->SetBufferSize(1000), open ? S_OK : E_INVALIDARG) << s;
    DWORD dest = 99;
    // Reading the destination works in every state; a refused setter must have left the default in
    // place.
    f.own()->GetDestination(&dest);
    EXPECT_EQ(dest, open ? AD_MCI : AD_WAVEFILE);
    // The size is stored as four times the count given, so 1000 becomes 4000.
    EXPECT_EQ(f.a->FBufferSize, open ? 4000u : 0u);
    EXPECT_EQ(f.a->FCallbackUser, open ? 5u : 0u);
  }
  Fixture f;
  // Four times 0x40000000 is 2 to the power of 32, which would wrap to 0 in a 32-bit size.
  EXPECT_EQ(f.own()->SetBufferSize(0x40000000), E_INVALIDARG);  // 4 x count does not fit
  // The destination is held in one byte. A value too large for it is accepted but stored as 0xFF;
  // merely cutting off the upper bits would turn 0x101 into 1, a different destination.
  EXPECT_EQ(f.own()->SetDestination(0x101), S_OK);
  DWORD dest = 0;
  f.own()->GetDestination(&dest);
  EXPECT_EQ(dest, 0xFFu);
}

TEST(AudioDxTrevane, OwnInterfaceAndFileCalls) {
  Fixture f;
  DWORD version = 0;
  EXPECT_EQ(f.own()->GetVersion(&version), S_OK);
  EXPECT_EQ(version, 0x02010000u);
  EXPECT_EQ(f.engine.file()->Add("y.wav", 1), E_NOTIMPL);
  EXPECT_EQ(f.own()->Add("y.wav", 1), E_NOTIMPL);
  EXPECT_EQ(f.engine.file()->Flush(), S_OK);
  EXPECT_EQ(f.own()->Flush(), S_OK);
  EXPECT_EQ(f.outcome(S_OK), "ok 0 |");  // the file Flush is not the audio Flush
  // A refused name changes nothing: the name and id from the fixture are still there.
  EXPECT_EQ(f.engine.file()->Set(nullptr, 1), E_INVALIDARG);
  EXPECT_EQ(f.a->FFileName, "x.wav");
  EXPECT_EQ(f.a->FFileId, 9u);
  // A wide name (UTF-16) is told apart by its first byte pair.
  const char16_t wide[] = u"d/\u0444.wav";
  // The first letter of the wide name is stored as the bytes 64 00, while the narrow name below
  // begins with D1 84. Either way the name is kept as UTF-8, in which U+0444 is D1 84.
  EXPECT_EQ(f.own()->Set(wide, 4), S_OK);
  EXPECT_EQ(f.a->FFileName, "d/\xD1\x84.wav");
  EXPECT_EQ(f.engine.file()->Set("\xD1\x84.wav", 5), S_OK);
  EXPECT_EQ(f.a->FFileName, "\xD1\x84.wav");

  WORD rt = 1;
  // 300 does not fit in a byte, so reading it back shows that the factor is kept at its full
  // width.
  EXPECT_EQ(f.engine.file()->RealTimeSet(300), S_OK);
  EXPECT_EQ(f.own()->RealTimeGet(&rt), S_OK);
  EXPECT_EQ(rt, 300);
  EXPECT_EQ(f.a->FClock->Factor, 0u);  // the stored factor paces nothing

  EXPECT_EQ(f.own()->HasData(), 0);
  f.a->FHasData = true;
  EXPECT_EQ(f.own()->HasData(), 1);
  EXPECT_EQ(f.own()->SetFormat(7, 8000, 8, 1, 0), S_OK);
  EXPECT_EQ(f.a->FAcmTarget.tag, 7u);
  // A byte rate of 0 is stored as given; it is not worked out from the rate and the width at this
  // point.
  EXPECT_EQ(f.a->FAcmTarget.avg_bytes, 0u);
}

TEST(AudioDxTrevane, InterfacesOfTheObject) {
  Fixture f;
  void* p = nullptr;
  for (const IID* iid : {&IID_IUnknown, &IID_IAudioDest, &IID_IAudio, &IID_IAudioFile, &IID_IAudioDxTrevane}) {
    ASSERT_EQ(f.a->QueryInterface(*iid, &p), S_OK);
    // Each successful query adds a reference, which has to be given back or the object would
    // outlive the fixture.
    static_cast<IUnknown*>(p)->Release();
  }
  EXPECT_EQ(f.a->QueryInterface(IID_ITTSCentral, &p), E_NOINTERFACE);
  // The pointer still held the last interface of the loop, so it is the failed query that set it
  // to null.
  EXPECT_EQ(p, nullptr);
}

TEST(AudioDxTrevane, NotifySinkAndFormat) {
  Fixture f;
  // Refused sinks leave the engine's sink in place.
  EXPECT_EQ(f.audio()->PassNotify(nullptr, IID_IAudioDestNotifySink), E_INVALIDARG);
  EXPECT_EQ(f.audio()->PassNotify(f.a, IID_IAudioFileNotifySink), AUDERR_INVALIDNOTIFYSINK);
  // The bookmark notice still reaches the engine, which proves that neither refused call replaced
  // its sink.
  f.a->NotifyBookMark(3);
  EXPECT_EQ(f.outcome(S_OK), "ok 0 BookMark 3 |");

  SDATA got{};
  ASSERT_EQ(f.audio()->WaveFormatGet(&got), S_OK);
  // The block is allocated for the caller, who frees it with CoTaskMemFree. Before any format is
  // set it is a full 18-byte structure of zeros, not an error.
  ASSERT_EQ(got.dwSize, 18u);
  WAVEFORMATEX zero{};
  EXPECT_EQ(std::memcmp(got.pData, &zero, 18), 0);
  CoTaskMemFree(got.pData);

  WAVEFORMATEX fmt = pcm_format(16000, 16, 1);
  // One byte short of the structure is refused before anything is copied, so the stored rate stays
  // 0.
  EXPECT_EQ(f.audio()->WaveFormatSet(SDATA{&fmt, 17}), E_INVALIDARG);
  EXPECT_EQ(f.a->FWaveFormat.nSamplesPerSec, 0u);
  EXPECT_EQ(f.audio()->WaveFormatSet(SDATA{&fmt, 18}), S_OK);
  // 16000 samples of 2 bytes on one channel make 32000 bytes a second; the clock takes its rate
  // from the accepted format.
  EXPECT_EQ(f.a->FClock->ByteRate, 32000u);
  f.out[AD_WAVEFILE]->refuse_format = true;
  WAVEFORMATEX alaw = fmt;
  alaw.wFormatTag = WAVE_FORMAT_ALAW;
  EXPECT_EQ(f.audio()->WaveFormatSet(SDATA{&alaw, 18}), AUDERR_INVALIDPARAM);
  EXPECT_EQ(f.a->FWaveFormat.wFormatTag, WAVE_FORMAT_ALAW);  // copied, then refused
  ASSERT_EQ(f.audio()->WaveFormatGet(&got), S_OK);
  EXPECT_EQ(std::memcmp(got.pData, &alaw, 18), 0);
  CoTaskMemFree(got.pData);
  // Three formats were given but only two steps appear: the 17-byte one never reached the output.
  EXPECT_EQ(f.outcome(S_OK), "ok 0 | format(18) format(18)");
  f.use(AD_AGENT);
  EXPECT_EQ(f.audio()->WaveFormatSet(SDATA{&fmt, 18}), AUDERR_INVALIDPARAM);

  // Level: the low 16 bits, handed to the output; Claim makes 0 full.
  DWORD level = 1;
  f.use(AD_DIRECTX);
  EXPECT_EQ(f.audio()->LevelSet(0x12345), S_OK);
  EXPECT_EQ(f.audio()->LevelGet(&level), S_OK);
  // 0x12345 loses its upper part and becomes 0x2345, which is the 9029 in the step list below.
  EXPECT_EQ(level, 0x2345u);
  f.audio()->LevelSet(0);
  f.audio()->Claim();
  f.audio()->LevelGet(&level);
  EXPECT_EQ(level, 65535u);
  // The output saw the level 0 as it was given. The change to full happens inside the object
  // during Claim and is not sent as another level step.
  EXPECT_EQ(f.outcome(S_OK), "ok 1 | level(9029) level(0) claim(0)");
}

TEST(AudioDxTrevane, PositionsTimesAndFreeSpace) {
  Fixture f;
  QWORD q = 1, t = 1;
  // Without a format there is no time.
  EXPECT_EQ(f.audio()->ToFileTime(&q, &t), S_OK);
  EXPECT_EQ(t, 0u);
  WAVEFORMATEX fmt = pcm_format(8000, 16, 1);
  f.audio()->WaveFormatSet(SDATA{&fmt, 18});
  f.use(AD_DIRECTX);
  f.a->FTotal = 50;
  EXPECT_EQ(f.audio()->PosnGet(&q), S_OK);
  EXPECT_EQ(q, 50u);  // unclaimed: FTotal

  DWORD room = 1;
  BOOL eof = TRUE;
  EXPECT_EQ(f.dest()->FreeSpace(&room, &eof), S_OK);
  // An unclaimed object answers with success but no room, so an engine that asks early is told to
  // wait. Both results are written, as their starting values of 1 and TRUE show.
  EXPECT_EQ(room, 0u);  // unclaimed
  EXPECT_FALSE(eof);

  f.audio()->Claim();
  // At 8000 Hz, 16 bits and one channel these 16000 bytes are one second of sound.
  uint8_t bytes[16000] = {};
  f.dest()->DataSet(bytes, sizeof bytes);
  EXPECT_EQ(f.audio()->PosnGet(&q), S_OK);
  EXPECT_EQ(q, 16000u);  // the clock's count
  f.out[AD_DIRECTX]->play_position = 1234;
  EXPECT_EQ(f.audio()->PosnGet(&q), S_OK);
  EXPECT_EQ(q, 1234u);  // the output's own position
  EXPECT_EQ(f.audio()->TotalGet(&q), S_OK);
  EXPECT_EQ(q, 777u);
  EXPECT_EQ(f.audio()->ToFileTime(&q, &t), S_OK);
  EXPECT_EQ(t, 10000000u);  // one second in 100 ns units
  EXPECT_EQ(f.dest()->FreeSpace(&room, &eof), S_OK);
  EXPECT_EQ(room, 5000u);

  // A clock that runs ahead of real time gives no room.
  f.a->FClock->Factor = 255;
  f.a->FClock->Reset();
  f.a->FClock->AddBytes(16000);
  EXPECT_EQ(f.dest()->FreeSpace(&room, &eof), S_OK);
  EXPECT_EQ(room, 0u);
  f.a->FClock->Factor = 0;

  // Destinations the object does not handle.
  f.a->FDestination = AD_AGENT;
  room = 1;
  EXPECT_EQ(f.dest()->FreeSpace(&room, &eof), AUDERR_INVALIDFLAG);
  EXPECT_EQ(room, 0u);
  EXPECT_EQ(f.audio()->TotalGet(&q), S_OK);
  EXPECT_EQ(q, 0u);
  EXPECT_EQ(f.dest()->BookMark(4), E_FAIL);
  f.a->FDestination = AD_DIRECTX;
  EXPECT_EQ(f.dest()->BookMark(4), S_OK);
  // The list has a single bookmark, so the failed one never reached an output. The state is 1 with
  // data pending, as the data came after the Claim and Start was never called.
  EXPECT_EQ(f.outcome(S_OK), "ok 1P | format(18) claim(0) data(16000) bookmark(4)");
}

TEST(AudioDxTrevane, ClockTickSendsFreeSpace) {
  Fixture f;
  // The tick travels as a window message, so nothing happens until the test takes it from the
  // queue and dispatches it.
  f.a->FClock->Kick();
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
  DispatchMessage(&msg);
  // The amount is the object's own figure for the unclaimed state, not the 5000 of the outputs.
  EXPECT_EQ(f.outcome(S_OK), "ok 0 FreeSpace 128000 |");
}

TEST(AudioDxTrevane, DestructionClosesTheWaveOutFirst) {
  // The list is declared before the object because the destructors of the outputs write to it.
  std::vector<std::string> steps;
  TAudioDxTrevane* a = TAudioDxTrevane::New();
  const char* names[kDestCount] = {"0", "1", "2", "3", "4", "5"};
  for (int d = 0; d < kDestCount; ++d)
    a->SetOutput(static_cast<uint8_t>(d), std::make_unique<RecordingOutput>(*a, &steps, names[d]));
  a->AddRef();
  EXPECT_EQ(a->Release(), 1u);
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(a->Release(), 0u);
  // The output at index 5 goes first and the others follow in rising order. Members of a plain
  // array would be destroyed as 5, 4, 3, 2, 1, 0, so this order has to be brought about by the
  // object.
  EXPECT_EQ(steps, (std::vector<std::string>{"~5", "~0", "~1", "~2", "~3", "~4"}));
}

TEST(AudioDxTrevane, ClassFactoryAndRegistration) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  void* p = nullptr;
  // Before the factory is registered the class is unknown, which shows that the two objects below
  // really come from that registration.
  EXPECT_EQ(CoCreateInstance(CLSID_AudioDxTrevane, nullptr, CLSCTX_ALL, IID_IAudioDxTrevane, &p),
            REGDB_E_CLASSNOTREG);
  // The cookie identifies the registration and is needed again to revoke it.
  DWORD cookie = 0;
  ASSERT_EQ(RegisterTrevaneFactory(&cookie), S_OK);
  IAudioDxTrevane* first = nullptr;
  IAudioDxTrevane* second = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_AudioDxTrevane, nullptr, CLSCTX_ALL, IID_IAudioDxTrevane,
                             reinterpret_cast<void**>(&first)),
            S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_AudioDxTrevane, nullptr, CLSCTX_ALL, IID_IAudioDxTrevane,
                             reinterpret_cast<void**>(&second)),
            S_OK);
  EXPECT_NE(first, second);  // a new object for every client
  DWORD version = 0;
  first->GetVersion(&version);
  EXPECT_EQ(version, kTrevaneVersion);
  // A count of 0 after one Release means that the client held the only reference: the factory
  // keeps none to the objects it makes.
  EXPECT_EQ(first->Release(), 0u);
  EXPECT_EQ(second->Release(), 0u);
  EXPECT_EQ(RevokeTrevaneFactory(cookie), S_OK);
  CoUninitialize();

  std::string dir = testsup::temp_dir() + "/registry";
  // The registry is pointed at a folder of the test before the first key is touched, so that
  // registering does not write into the user's own. The setting stays for the rest of the process.
  setenv("SORELDA_REGISTRY", dir.c_str(), 1);
  char key[96];
  ClassKeyPath(CLSID_AudioDxTrevane, key, sizeof key);
  ASSERT_EQ(RegisterTrevaneServer("/opt/bin/lectorin"), S_OK);
  HKEY h = 0;
  char text[64] = {};
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, (std::string(key) + "\\ProgID").c_str(), 0, KEY_READ, &h),
            ERROR_SUCCESS);
  EXPECT_EQ(RegGetString(h, "", text, sizeof text), ERROR_SUCCESS);
  RegCloseKey(h);
  EXPECT_STREQ(text, "Lectorin.TREVANEADO");
  ASSERT_EQ(UnregisterTrevaneServer(), S_OK);
  // The class key itself must be gone, not just the ProgID below it.
  EXPECT_NE(RegOpenKeyEx(HKEY_CURRENT_USER, key, 0, KEY_READ, &h), ERROR_SUCCESS);
}

}  // namespace
