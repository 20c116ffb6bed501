/*
 * Implements an audio destination whose calls are ruled by one table-driven state machine and
 * whose audio work is done by the output object of the chosen destination. A state-changing call
 * looks up the cell for its operation and FState, answers an error or sets the new state, then
 * runs the output's step and sends a start or stop notice to the registered sinks. The usual path
 * is settings, Claim, Start, DataSet, UnClaim; pending audio then drains until the output calls
 * EndOfDrain. The state, format, level, clock and pending flag are shared by all outputs, and the
 * class factory at the end creates the object for COM clients.
 */
#include "lectorin/audio_dx_trevane.h"

#include <cstring>

namespace lectorin {

using namespace plat;

const IID IID_IAudioDxTrevane = {0x81467B05, 0xAE5C, 0x4484, {0xAC, 0xB4, 0xA4, 0xC1, 0x17, 0x72, 0x8A, 0x4F}};
const CLSID CLSID_AudioDxTrevane = {0x888EA432, 0x2693, 0x4DAB, {0x87, 0xED, 0x08, 0x3C, 0x99, 0xC3, 0xE7, 0x5B}};
const char* const kTrevaneProgId = "Lectorin.TREVANEADO";

namespace {

// The state machine. Each operation has one cell per state: the rule, the
// state it leads to with its notice, and for the two-way rules the other
// state and notice; an error cell answers its code and changes nothing.
enum class Rule : uint8_t {
  Same,              // no change, S_OK (the operation's steps still run)
  SameUnlessOwnData, // no change; S_OK at once unless HoldsOwnData
  Go,                // to `to`
  Err,               // answer `err`
  ClaimThenGo,       // Claim first (its failure is answered), then `to`
  IfWaveFile,        // `alt` for AD_WAVEFILE, else `to`
  IfPending,         // `alt` when FDataPending, else `to`
  IfOwnData,         // `alt` when HoldsOwnData, else `to`
};
enum class Notice : uint8_t { None, Start, Stop };

struct Cell {
  Rule rule;
  // Meaningful only for rules that lead somewhere. A `same` cell holds 0 here, which equals
  // AS_UNCLAIMED, so code must test the rule before it assigns this to FState.
  uint8_t to;
  Notice notice;
  uint8_t alt;
  Notice alt_notice;
  uint32_t err;
};

// The values index the rows of kTable, so the order must match it. OP_END_OF_DRAIN is not an
// interface call; outputs raise it through EndOfDrain.
enum Op { OP_CLAIM, OP_UNCLAIM, OP_START, OP_STOP, OP_FLUSH, OP_DATASET, OP_END_OF_DRAIN, OP_COUNT };

constexpr uint32_t kClaimed = 0x8004031D, kNotClaimed = 0x8004031E, kStarted = 0x80040320;
constexpr Cell same{Rule::Same, 0, Notice::None, 0, Notice::None, 0};
constexpr Cell go(uint8_t to, Notice n = Notice::None) { return {Rule::Go, to, n, 0, Notice::None, 0}; }
constexpr Cell err(uint32_t code) { return {Rule::Err, 0, Notice::None, 0, Notice::None, code}; }

// Columns follow the AS_ values 0 to 6. With pending audio, UnClaim in AS_PLAYING leads to
// AS_DRAINING without a notice, and the end of the drain then leads to AS_UNCLAIMED with Stop;
// without pending audio, UnClaim goes straight to AS_UNCLAIMED and sends Stop itself. The Claim,
// UnClaim and Start rows have no `same` cells, and their methods rely on that when they take `to`
// by default.
constexpr Cell kTable[OP_COUNT][kStateCount] = {
    // Claim
    {go(AS_CLAIMED), err(kClaimed), err(kClaimed), err(kClaimed), go(AS_PLAYING), go(AS_DRAIN_CLAIMED),
     err(kClaimed)},
    // UnClaim
    {err(kNotClaimed),
     {Rule::IfWaveFile, AS_UNCLAIMED, Notice::None, AS_DRAINING, Notice::None, 0},
     {Rule::IfPending, AS_UNCLAIMED, Notice::Stop, AS_DRAINING, Notice::None, 0},
     {Rule::IfPending, AS_UNCLAIMED, Notice::Stop, AS_DRAINING, Notice::None, 0},
     err(kNotClaimed), err(kNotClaimed), go(AS_DRAINING)},
    // Start
    {{Rule::ClaimThenGo, AS_STARTED, Notice::None, 0, Notice::None, 0},
     {Rule::IfOwnData, AS_STARTED, Notice::Start, AS_PLAYING, Notice::Start, 0},
     err(kStarted), err(kStarted), go(AS_PLAYING), err(kNotClaimed), go(AS_DRAINING, Notice::Start)},
    // Stop
    {same, same, go(AS_CLAIMED, Notice::Stop), go(AS_CLAIMED, Notice::Stop),
     go(AS_DRAIN_STOPPED, Notice::Stop), same, same},
    // Flush
    {same, {Rule::SameUnlessOwnData, 0, Notice::None, 0, Notice::None, 0}, same, same, go(AS_UNCLAIMED),
     go(AS_UNCLAIMED), go(AS_CLAIMED)},
    // DataSet
    {err(kNotClaimed), same, go(AS_PLAYING), same, err(kNotClaimed), err(kNotClaimed), same},
    // end of drain
    {same, same, same, same, go(AS_UNCLAIMED, Notice::Stop), same, same},
};

// Appends the UTF-8 form of a string-ended UTF-16 text.
void append_utf16(std::string& out, const uint8_t* p) {
  for (;; p += 2) {
    // Little-endian units are built from single bytes, so the text needs no 2-byte alignment.
    uint32_t c = p[0] | p[1] << 8;
    if (c == 0) return;
    // Reading the next unit is within bounds because a high surrogate is not the terminator; at
    // worst the terminator itself is read, which fails the range test. D83D DE00 gives 0x10000 +
    // 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
    if (c >= 0xD800 && c < 0xDC00) {
      uint32_t low = p[2] | p[3] << 8;
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        p += 2;
      } else {
        // An unpaired half becomes the replacement character. p is not moved past the next unit,
        // which is decoded by itself in the next round.
        c = 0xFFFD;
      }
    } else if (c >= 0xDC00 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two bytes carry 5 and 6 bits: 0xE9 becomes C3 A9.
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

}  // namespace

TAudioDxTrevane* TAudioDxTrevane::New() { return new TAudioDxTrevane; }

TAudioDxTrevane::TAudioDxTrevane() {
  // The clock exists before any output is made, so an output can reach it through its owner from
  // the start.
  FClock = std::make_unique<TRTC>(0, FRealTime);
  FClock->SetOnTick(ClockTick, this);
  for (int d = 0; d < kDestCount; ++d) outputs_[d] = MakeDestOutput(static_cast<uint8_t>(d), *this);
}

TAudioDxTrevane::~TAudioDxTrevane() {
  // The wave-out device closes first (its close may end a drain), then the
  // other outputs, the shared parts and the clock.
  outputs_[AD_MCI].reset();
  for (auto& output : outputs_) output.reset();
  FBookFifo.reset();
  FPullBuffer.reset();
  FClock.reset();
  // The sinks go last because closing an output can still end a drain, which sends the stop notice
  // through them.
  if (FDestSink) FDestSink->Release();
  if (FFileSink) FFileSink->Release();
}

void TAudioDxTrevane::ClockTick(void* user, TRTC*) {
  static_cast<TAudioDxTrevane*>(user)->NotifyFreeSpace(kTickFreeSpace);
}

HRESULT TAudioDxTrevane::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  // IUnknown is answered through the IAudioDest base each time. COM compares objects by that
  // pointer, and the other bases would give different addresses.
  if (iid == IID_IUnknown || iid == IID_IAudioDest)
    *out = static_cast<IAudioDest*>(this);
  else if (iid == IID_IAudio)
    *out = static_cast<IAudio*>(this);
  else if (iid == IID_IAudioFile)
    *out = static_cast<IAudioFile*>(this);
  else if (iid == IID_IAudioDxTrevane)
    *out = static_cast<IAudioDxTrevane*>(this);
  else
    *out = nullptr;
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG TAudioDxTrevane::AddRef() { return refs_.add(); }

ULONG TAudioDxTrevane::Release() {
  ULONG left = refs_.release();
  if (left == 0) delete this;
  return left;
}

// Null for 6 and above. SetDestination accepts such values, so the methods that use Current must
// handle null; Claim then fails with E_FAIL.
DestOutput* TAudioDxTrevane::Output(uint8_t dest) { return dest < kDestCount ? outputs_[dest].get() : nullptr; }

void TAudioDxTrevane::SetOutput(uint8_t dest, std::unique_ptr<DestOutput> output) {
  if (dest < kDestCount) outputs_[dest] = std::move(output);
}

DestOutput* TAudioDxTrevane::Current() { return Output(FDestination); }

// These three destinations count as holding audio whatever FDataPending says, which is why DataSet
// in AS_CLAIMED sets the flag only for the other three.
bool TAudioDxTrevane::HoldsOwnData() const {
  return FDataPending || FDestination == AD_WAVEFILE || FDestination == AD_CALLBACK || FDestination == AD_ACM;
}

// --- notices

void TAudioDxTrevane::StartNotice() {
  if (FDestSink) FDestSink->AudioStart();
  if (FFileSink) FFileSink->FileBegin(FFileId);
}

void TAudioDxTrevane::StopNotice() {
  if (FDestSink) FDestSink->AudioStop(IANSRSN_AUTOPAUSE);
  if (FFileSink) FFileSink->FileEnd(FFileId);
}

void TAudioDxTrevane::NotifyFreeSpace(DWORD bytes) {
  if (FDestSink) FDestSink->FreeSpace(bytes, FALSE);
}

void TAudioDxTrevane::NotifyBookMark(DWORD id) {
  if (FDestSink) FDestSink->BookMark(id, FALSE);
}

namespace {

void send(TAudioDxTrevane& a, Notice n) {
  if (n == Notice::Start) a.StartNotice();
  if (n == Notice::Stop) a.StopNotice();
}

}  // namespace

// --- the state machine

void TAudioDxTrevane::EndOfDrain() {
  // Cleared in every state, even where the state stays. An output that runs dry in AS_PLAYING thus
  // lets a later UnClaim finish at once instead of waiting for a drain.
  FDataPending = false;
  const Cell& c = kTable[OP_END_OF_DRAIN][FState];
  if (c.rule != Rule::Go) return;
  FState = c.to;
  send(*this, c.notice);
}

HRESULT TAudioDxTrevane::Claim() {
  // Kept for two uses: restoring the state on failure, and telling the output whether this claim
  // is fresh or comes while earlier audio is still draining.
  uint8_t previous = FState;
  const Cell& c = kTable[OP_CLAIM][previous];
  if (c.rule == Rule::Err) return hresult_of(c.err);
  FState = c.to;
  // Level 0 counts as not set and becomes full volume before the output is prepared.
  if (FLevel == 0) FLevel = 65535;
  FClock->Reset();
  DestOutput* out = Current();
  if (!out || FAILED(out->Claim(previous))) {
    // The output released what it made; the object stays as it was.
    FState = previous;
    return E_FAIL;
  }
  return S_OK;
}

HRESULT TAudioDxTrevane::UnClaim() {
  const Cell& c = kTable[OP_UNCLAIM][FState];
  // The notice is picked before the output's step, but sent after it.
  Notice notice = c.notice;
  switch (c.rule) {
    case Rule::Err:
      return hresult_of(c.err);
    case Rule::IfWaveFile:
      // A wave file that was claimed but not started also passes through AS_DRAINING, so its
      // output has to call EndOfDrain to reach AS_UNCLAIMED.
      FState = FDestination == AD_WAVEFILE ? c.alt : c.to;
      break;
    case Rule::IfPending:
      if (FDataPending) notice = c.alt_notice;
      FState = FDataPending ? c.alt : c.to;
      break;
    default:
      FState = c.to;
      break;
  }
  // FState is already new here, so an output that calls EndOfDrain from within this step finds
  // AS_DRAINING and completes the change.
  DestOutput* out = Current();
  HRESULT r = out ? out->UnClaim() : E_FAIL;
  send(*this, notice);
  return r;
}

HRESULT TAudioDxTrevane::Start() {
  const Cell& c = kTable[OP_START][FState];
  Notice notice = c.notice;
  switch (c.rule) {
    case Rule::Err:
      return hresult_of(c.err);
    case Rule::ClaimThenGo: {
      HRESULT r = Claim();
      if (FAILED(r)) return r;
      // c still refers to the AS_UNCLAIMED cell, although Claim has moved FState to AS_CLAIMED;
      // the result is AS_STARTED.
      FState = c.to;
      break;
    }
    case Rule::IfOwnData:
      // Audio delivered between Claim and Start leads directly to AS_PLAYING; otherwise AS_STARTED
      // waits for the first DataSet.
      if (HoldsOwnData()) notice = c.alt_notice;
      FState = HoldsOwnData() ? c.alt : c.to;
      break;
    default:
      FState = c.to;
      break;
  }
  if (DestOutput* out = Current()) out->Start();
  FClock->Reset();
  send(*this, notice);
  if (FDestSink) {
    DWORD bytes = 0;
    BOOL eof = FALSE;
    // The result can be ignored because both values start at zero: the sink gets a notice even if
    // no space is known, then with 0 bytes.
    FreeSpace(&bytes, &eof);
    NotifyFreeSpace(bytes);
  }
  return S_OK;
}

HRESULT TAudioDxTrevane::Stop() {
  const Cell& c = kTable[OP_STOP][FState];
  // Stopping when nothing runs succeeds without touching the output or FHasData.
  if (c.rule != Rule::Go) return S_OK;
  FState = c.to;
  if (DestOutput* out = Current()) out->Stop();
  FHasData = false;
  send(*this, c.notice);
  return S_OK;
}

HRESULT TAudioDxTrevane::AudioFlush() {
  const Cell& c = kTable[OP_FLUSH][FState];
  // Only AS_CLAIMED has this rule. The other cells without a change fall through, so the pending
  // flag is cleared and the output flushed there too.
  if (c.rule == Rule::SameUnlessOwnData && !HoldsOwnData()) return S_OK;
  if (c.rule == Rule::Go) FState = c.to;
  FDataPending = false;
  if (DestOutput* out = Current()) out->Flush();
  return S_OK;
}

HRESULT TAudioDxTrevane::DataSet(void* data, DWORD size) {
  uint8_t state = FState;
  const Cell& c = kTable[OP_DATASET][state];
  if (c.rule == Rule::Err) return hresult_of(c.err);
  // Audio may arrive before Start. Setting the flag here makes HoldsOwnData true, and Start then
  // chooses AS_PLAYING.
  if (state == AS_CLAIMED)
    FDataPending = FDestination == AD_DIRECTX || FDestination == AD_FORMATED || FDestination == AD_MCI;
  if (c.rule == Rule::Go) {
    // The first data after Start moves AS_STARTED to AS_PLAYING; later calls keep both the state
    // and the flag.
    FState = c.to;
    FDataPending = true;
  }
  FClock->AddBytes(size);
  DestOutput* out = Current();
  return out ? out->DataSet(data, size) : E_FAIL;
}

// --- IAudioDest

HRESULT TAudioDxTrevane::FreeSpace(DWORD* bytes, BOOL* eof) {
  if (!bytes || !eof) return E_INVALIDARG;
  *eof = FALSE;
  *bytes = 0;
  // Not an error: the caller sees S_OK with 0 bytes and no end of file, and may ask again later.
  if (FState == AS_UNCLAIMED || FClock->Busy()) return S_OK;
  DestOutput* out = Current();
  if (!out) return AUDERR_INVALIDFLAG;
  return out->FreeSpace(bytes, eof);
}

HRESULT TAudioDxTrevane::BookMark(DWORD mark) {
  DestOutput* out = Current();
  return out ? out->BookMark(mark) : E_FAIL;
}

// --- IAudio

HRESULT TAudioDxTrevane::LevelGet(DWORD* level) {
  if (!level) return E_INVALIDARG;
  *level = FLevel;
  return S_OK;
}

HRESULT TAudioDxTrevane::LevelSet(DWORD level) {
  // Only the low 16 bits are kept.
  FLevel = static_cast<uint16_t>(level);
  if (DestOutput* out = Current()) out->LevelSet(FLevel);
  return S_OK;
}

HRESULT TAudioDxTrevane::PassNotify(void* sink, IID iid) {
  if (!sink) return E_INVALIDARG;
  // The void pointer is cast without a query, so it must point to exactly this interface.
  if (iid != IID_IAudioDestNotifySink) return AUDERR_INVALIDNOTIFYSINK;
  auto* s = static_cast<IAudioDestNotifySink*>(sink);
  // The new reference is taken before the old one is dropped, so passing the current sink again
  // cannot destroy it.
  s->AddRef();
  if (FDestSink) FDestSink->Release();
  FDestSink = s;
  return S_OK;
}

HRESULT TAudioDxTrevane::PosnGet(QWORD* position) {
  if (!position) return E_INVALIDARG;
  DestOutput* out = Current();
  // Three sources in order: the stored total when unclaimed, the output's own play position, then
  // the bytes counted by the clock.
  if (FState == AS_UNCLAIMED)
    *position = FTotal;
  else if (!out || !out->PlayPosition(position))
    *position = FClock ? FClock->Count : FTotal.load();
  return S_OK;
}

HRESULT TAudioDxTrevane::TotalGet(QWORD* total) {
  if (!total) return E_INVALIDARG;
  DestOutput* out = Current();
  *total = out ? out->Total() : 0;
  return S_OK;
}

HRESULT TAudioDxTrevane::ToFileTime(QWORD* position, QWORD* time) {
  (void)position;  // the time is that of the bytes counted so far
  if (!time) return E_INVALIDARG;
  DWORD rate = FWaveFormat.nAvgBytesPerSec;
  *time = 0;
  // A rate of 0, as before any format is set, leaves the time at 0 and avoids a division by zero.
  // The result is in 100 ns units: 88200 bytes at 44100 bytes per second give 20000000, or 2
  // seconds. The product is 128 bits wide because 64 bits would overflow from about 1.8 million
  // million bytes.
  if (rate != 0 && FClock)
    *time = static_cast<QWORD>(static_cast<unsigned __int128>(FClock->Count) * 10000000u / rate);
  return S_OK;
}

HRESULT TAudioDxTrevane::WaveFormatGet(SDATA* format) {
  if (!format) return E_INVALIDARG;
  // The copy comes from the COM task allocator, so the caller owns it and frees it with
  // CoTaskMemFree.
  void* copy = CoTaskMemAlloc(sizeof FWaveFormat);
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, &FWaveFormat, sizeof FWaveFormat);
  format->pData = copy;
  format->dwSize = sizeof FWaveFormat;
  return S_OK;
}

HRESULT TAudioDxTrevane::WaveFormatSet(SDATA format) {
  // The size must match exactly; a format with extra bytes after the base structure is refused.
  if (format.dwSize != sizeof FWaveFormat || !format.pData) return E_INVALIDARG;
  std::memcpy(&FWaveFormat, format.pData, sizeof FWaveFormat);
  // The clock turns bytes into time by this rate, so it must follow each change of FWaveFormat.
  FClock->ByteRate = FWaveFormat.nAvgBytesPerSec;
  DestOutput* out = Current();
  return out ? out->WaveFormatSet(format) : AUDERR_INVALIDPARAM;
}

// --- IAudioFile

HRESULT TAudioDxTrevane::Register(IAudioFileNotifySink* sink) {
  // Null succeeds and keeps the present sink, so it does not unregister; PassNotify answers an
  // error instead.
  if (!sink) return S_OK;
  sink->AddRef();
  if (FFileSink) FFileSink->Release();
  FFileSink = sink;
  return S_OK;
}

HRESULT TAudioDxTrevane::Set(const void* file_name, DWORD file_id) {
  if (!file_name) return E_INVALIDARG;
  const auto* p = static_cast<const uint8_t*>(file_name);
  std::string name;
  // A first byte pair that reads as a one-character 8-bit text marks UTF-16.
  if (p[0] != 0 && p[1] == 0)
    append_utf16(name, p);
  else
    name = reinterpret_cast<const char*>(p);
  FFileName = std::move(name);
  FFileId = file_id;
  return S_OK;
}

HRESULT TAudioDxTrevane::Add(const void*, DWORD) { return E_NOTIMPL; }

HRESULT TAudioDxTrevane::FileFlush() { return S_OK; }

HRESULT TAudioDxTrevane::RealTimeSet(WORD value) {
  FRealTime = value;
  return S_OK;
}

HRESULT TAudioDxTrevane::RealTimeGet(WORD* value) {
  if (!value) return E_INVALIDARG;
  *value = FRealTime;
  return S_OK;
}

// --- IAudioDxTrevane

HRESULT TAudioDxTrevane::SetDestination(DWORD dest) {
  if (FState != AS_UNCLAIMED) return AUDERR_ALREADYCLAIMED;
  // A value beyond the 8-bit field stays one the object does not handle.
  FDestination = static_cast<uint8_t>(dest > 0xFF ? 0xFF : dest);
  return S_OK;
}

HRESULT TAudioDxTrevane::GetDestination(DWORD* dest) {
  if (!dest) return E_INVALIDARG;
  *dest = FDestination;
  return S_OK;
}

HRESULT TAudioDxTrevane::SetCallback(AudioCallbackProc proc, DWORD user) {
  if (FState != AS_UNCLAIMED) return AUDERR_ALREADYCLAIMED;
  FCallback = proc;
  FCallbackUser = user;
  return S_OK;
}

HRESULT TAudioDxTrevane::SetBufferSize(DWORD count) {
  // The limit keeps the product below within 32 bits: the largest count, 0x3FFFFFFF, gives
  // 0xFFFFFFFC bytes.
  if (FState != AS_UNCLAIMED || count > 0xFFFFFFFFu / 4) return E_INVALIDARG;
  FBufferSize = 4 * count;
  return S_OK;
}

HRESULT TAudioDxTrevane::ReadFormatted(void* buffer, DWORD* bytes) {
  if (!bytes) return E_INVALIDARG;
  return outputs_[AD_FORMATED] ? outputs_[AD_FORMATED]->ReadFormatted(buffer, bytes, false) : E_FAIL;
}

HRESULT TAudioDxTrevane::ReadFormattedWait(void* buffer, DWORD* bytes) {
  if (!bytes) return E_INVALIDARG;
  return outputs_[AD_FORMATED] ? outputs_[AD_FORMATED]->ReadFormatted(buffer, bytes, true) : E_FAIL;
}

// Both answers are success codes, so callers must compare the value: FAILED is false for 1 as well
// as 0.
HRESULT TAudioDxTrevane::HasData() { return FHasData ? 1 : 0; }

HRESULT TAudioDxTrevane::SetFormat(DWORD tag, DWORD rate, DWORD bits, DWORD channels, DWORD avg_bytes) {
  FAcmTarget = AcmTarget{tag, rate, bits, channels, avg_bytes};
  return S_OK;
}

HRESULT TAudioDxTrevane::GetVersion(DWORD* version) {
  if (!version) return E_INVALIDARG;
  *version = kTrevaneVersion;
  return S_OK;
}

// --- class factory and registration

namespace {

struct TrevaneFactory final : IClassFactory {
  RefCount refs;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = iid == IID_IUnknown || iid == IID_IClassFactory ? this : nullptr;
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return refs.add(); }
  ULONG Release() override {
    ULONG left = refs.release();
    if (left == 0) delete this;
    return left;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    TAudioDxTrevane* object = TAudioDxTrevane::New();
    HRESULT r = object->QueryInterface(iid, out);
    // Drops the reference New gave. After a successful query the count goes from 2 to 1 and the
    // caller owns the object; after a failed one it reaches 0 and the object is deleted.
    object->Release();
    return r;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

}  // namespace

HRESULT RegisterTrevaneFactory(DWORD* cookie) {
  auto* factory = new TrevaneFactory;
  HRESULT r = CoRegisterClassObject(CLSID_AudioDxTrevane, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                    cookie);
  factory->Release();  // the table holds its own reference
  return r;
}

HRESULT RevokeTrevaneFactory(DWORD cookie) { return CoRevokeClassObject(cookie); }

HRESULT RegisterTrevaneServer(const char* path) {
  return RegisterLocalServer(CLSID_AudioDxTrevane, kTrevaneProgId, "", path);
}

HRESULT UnregisterTrevaneServer() { return UnregisterLocalServer(CLSID_AudioDxTrevane); }

}  // namespace lectorin
