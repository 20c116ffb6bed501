// TAudioDxTrevane: the reader's own audio destination object. An engine
// writes its audio into it through IAudioDest, IAudio and IAudioFile and
// hears back through the sinks it registers; IAudioDxTrevane carries the
// reader's own settings (destination, callback, pull-buffer size, converter
// target, pull-buffer reads, version).
//
// The object keeps one state machine for every destination; what an
// operation does with the audio is the step of the destination's output
// (DestOutput), one per TDest value, made by MakeDestOutput. The object and
// its outputs belong to the thread that made it; only the wave-out device's
// callback runs elsewhere and touches FTotal (atomic) and its own counters.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "lectorin/big_buffer.h"
#include "lectorin/book_fifo.h"
#include "lectorin/rtc.h"
#include "platform/speech.h"
#include "platform/wave_format.h"

namespace lectorin {

using plat::BOOL;
using plat::DWORD;
using plat::HRESULT;
using plat::QWORD;
using plat::WORD;

// Where the audio goes.
enum TDest : uint8_t {
  AD_WAVEFILE = 0,
  AD_DIRECTX = 1,
  AD_CALLBACK = 2,
  AD_FORMATED = 3,  // pull buffer
  AD_ACM = 4,       // converted into a WAV file
  AD_MCI = 5,       // wave-out device
  AD_AGENT = 6,
};
// The object handles destinations 0..kDestCount-1.
constexpr int kDestCount = 6;

// FState values.
enum : uint8_t {
  AS_UNCLAIMED = 0,
  AS_CLAIMED = 1,
  AS_STARTED = 2,
  AS_PLAYING = 3,
  AS_DRAINING = 4,
  AS_DRAIN_STOPPED = 5,
  AS_DRAIN_CLAIMED = 6,
};
constexpr int kStateCount = 7;

constexpr DWORD kTrevaneVersion = 0x02010000;
// The byte count of the FreeSpace notice of the clock's tick.
constexpr DWORD kTickFreeSpace = 128000;

// The callback output's procedure: buffer, byte count, user value.
using AudioCallbackProc = void (*)(void* buffer, DWORD bytes, DWORD user);

struct IAudioDxTrevane : plat::IUnknown {
  virtual HRESULT SetDestination(DWORD dest) = 0;                          // 3
  virtual HRESULT GetDestination(DWORD* dest) = 0;                         // 4
  virtual HRESULT SetCallback(AudioCallbackProc proc, DWORD user) = 0;     // 5
  virtual HRESULT SetBufferSize(DWORD count) = 0;                          // 6
  virtual HRESULT ReadFormatted(void* buffer, DWORD* bytes) = 0;           // 7
  virtual HRESULT ReadFormattedWait(void* buffer, DWORD* bytes) = 0;       // 8
  virtual HRESULT HasData() = 0;                                           // 9
  virtual HRESULT SetFormat(DWORD tag, DWORD rate, DWORD bits, DWORD channels,
                            DWORD avg_bytes) = 0;                          // 10
  virtual HRESULT GetVersion(DWORD* version) = 0;                          // 11
  virtual HRESULT Register(plat::IAudioFileNotifySink* sink) = 0;          // 12
  virtual HRESULT Set(const void* file_name, DWORD file_id) = 0;           // 13
  virtual HRESULT Add(const void* file_name, DWORD file_id) = 0;           // 14
  virtual HRESULT Flush() = 0;                                             // 15
  virtual HRESULT RealTimeSet(WORD value) = 0;                             // 16
  virtual HRESULT RealTimeGet(WORD* value) = 0;                            // 17
};

extern const plat::IID IID_IAudioDxTrevane;
extern const plat::CLSID CLSID_AudioDxTrevane;
// The class's programmatic name: "Lectorin.TREVANEADO".
extern const char* const kTrevaneProgId;

class TAudioDxTrevane;

// The steps of one destination. The object has passed its state rules and
// made its own changes (state, FDataPending, clock) before it calls a step;
// the output reaches the object's fields and notices through its owner.
class DestOutput {
 public:
  explicit DestOutput(TAudioDxTrevane& owner) : owner_(owner) {}
  // Frees what the output holds (called when the object is destroyed).
  virtual ~DestOutput() = default;
  DestOutput(const DestOutput&) = delete;
  DestOutput& operator=(const DestOutput&) = delete;

  // FWaveFormat holds the first 18 bytes of `given` already. S_OK when the
  // output takes the format, else plat::AUDERR_INVALIDPARAM.
  virtual HRESULT WaveFormatSet(const plat::SDATA& given) = 0;
  // Prepares the output; `previous` is the state before this Claim. S_OK,
  // or E_FAIL after releasing what this preparation made.
  virtual HRESULT Claim(uint8_t previous) = 0;
  // The release step of UnClaim: S_OK or E_FAIL.
  virtual HRESULT UnClaim() = 0;
  virtual HRESULT DataSet(const void* data, DWORD bytes) = 0;
  // *eof is false on entry.
  virtual HRESULT FreeSpace(DWORD* bytes, BOOL* eof) = 0;
  virtual HRESULT BookMark(DWORD id) = 0;
  virtual void Start() {}
  // Only when Stop changed the state.
  virtual void Stop() {}
  // After FDataPending was cleared.
  virtual void Flush() {}
  virtual void LevelSet(uint16_t level) { (void)level; }
  // The output's own play position (true), or false to let the object answer.
  virtual bool PlayPosition(QWORD* position) {
    (void)position;
    return false;
  }
  // The TotalGet answer.
  virtual QWORD Total() = 0;
  // The pull-buffer reads; the object asks the AD_FORMATED output whatever
  // the destination. Others answer *bytes 0 and E_FAIL.
  virtual HRESULT ReadFormatted(void* buffer, DWORD* bytes, bool wait) {
    (void)buffer;
    (void)wait;
    *bytes = 0;
    return plat::E_FAIL;
  }

 protected:
  TAudioDxTrevane& owner_;
};

// The output of destination `dest` (0..kDestCount-1) for owner.
std::unique_ptr<DestOutput> MakeDestOutput(uint8_t dest, TAudioDxTrevane& owner);

// The converter target set by SetFormat; 0 in a field means "any".
struct AcmTarget {
  DWORD tag, rate, bits, channels, avg_bytes;
};

namespace trevane_detail {
// IAudio.Flush drops queued output while IAudioFile.Flush does nothing:
// these bases give the two their own names (AudioFlush, FileFlush) behind
// their slots.
struct AudioSlots : plat::IAudio {
  HRESULT Flush() final { return AudioFlush(); }
  virtual HRESULT AudioFlush() = 0;
};
struct FileSlots : plat::IAudioFile {
  HRESULT Flush() final { return FileFlush(); }
  virtual HRESULT FileFlush() = 0;
};
struct TrevaneSlots : IAudioDxTrevane {
  HRESULT Flush() final { return FileFlush(); }
  virtual HRESULT FileFlush() = 0;
};
}  // namespace trevane_detail

// Interfaces in this order: IUnknown, IAudioDest, IAudio, IAudioFile,
// IAudioDxTrevane.
class TAudioDxTrevane final : public plat::IAudioDest,
                              public trevane_detail::AudioSlots,
                              public trevane_detail::FileSlots,
                              public trevane_detail::TrevaneSlots {
 public:
  // A new object holding one reference: state AS_UNCLAIMED, destination
  // AD_WAVEFILE, FTotal 0, all-zero format, a clock whose tick sends
  // FDestSink a FreeSpace notice of kTickFreeSpace bytes.
  static TAudioDxTrevane* New();

  HRESULT QueryInterface(plat::REFIID iid, void** out) override;
  plat::ULONG AddRef() override;
  plat::ULONG Release() override;

  // IAudioDest.
  HRESULT FreeSpace(DWORD* bytes, BOOL* eof) override;
  HRESULT DataSet(void* data, DWORD size) override;
  HRESULT BookMark(DWORD mark) override;

  // IAudio (its Flush is AudioFlush).
  HRESULT AudioFlush() override;
  HRESULT LevelGet(DWORD* level) override;
  HRESULT LevelSet(DWORD level) override;
  HRESULT PassNotify(void* sink, plat::IID iid) override;
  HRESULT PosnGet(QWORD* position) override;
  HRESULT Claim() override;
  HRESULT UnClaim() override;
  HRESULT Start() override;
  HRESULT Stop() override;
  HRESULT TotalGet(QWORD* total) override;
  HRESULT ToFileTime(QWORD* position, QWORD* time) override;
  HRESULT WaveFormatGet(plat::SDATA* format) override;
  HRESULT WaveFormatSet(plat::SDATA format) override;

  // IAudioFile, and slots 12-17 of IAudioDxTrevane (its Flush is FileFlush).
  HRESULT Register(plat::IAudioFileNotifySink* sink) override;
  HRESULT Set(const void* file_name, DWORD file_id) override;
  HRESULT Add(const void* file_name, DWORD file_id) override;
  HRESULT FileFlush() override;
  HRESULT RealTimeSet(WORD value) override;
  HRESULT RealTimeGet(WORD* value) override;

  // IAudioDxTrevane.
  HRESULT SetDestination(DWORD dest) override;
  HRESULT GetDestination(DWORD* dest) override;
  HRESULT SetCallback(AudioCallbackProc proc, DWORD user) override;
  HRESULT SetBufferSize(DWORD count) override;
  HRESULT ReadFormatted(void* buffer, DWORD* bytes) override;
  HRESULT ReadFormattedWait(void* buffer, DWORD* bytes) override;
  HRESULT HasData() override;
  HRESULT SetFormat(DWORD tag, DWORD rate, DWORD bits, DWORD channels, DWORD avg_bytes) override;
  HRESULT GetVersion(DWORD* version) override;

  // For the outputs.
  // FDataPending, or a destination that takes the audio at once
  // (AD_WAVEFILE, AD_CALLBACK, AD_ACM).
  bool HoldsOwnData() const;
  // The output has output everything: FDataPending cleared; AS_DRAINING
  // becomes AS_UNCLAIMED with the stop notice.
  void EndOfDrain();
  // AudioStart to FDestSink, then FileBegin (FFileId) to FFileSink.
  void StartNotice();
  // AudioStop (3) to FDestSink, then FileEnd (FFileId) to FFileSink.
  void StopNotice();
  // FreeSpace (bytes, false) and BookMark (id, false) to FDestSink.
  void NotifyFreeSpace(DWORD bytes);
  void NotifyBookMark(DWORD id);
  // The output of dest (0..kDestCount-1), and its replacement (tests
  // install recording outputs).
  DestOutput* Output(uint8_t dest);
  void SetOutput(uint8_t dest, std::unique_ptr<DestOutput> output);

  // The state every destination shares.
  uint8_t FState = AS_UNCLAIMED;
  uint8_t FDestination = AD_WAVEFILE;
  bool FDataPending = false;
  plat::IAudioDestNotifySink* FDestSink = nullptr;  // a reference is held
  plat::IAudioFileNotifySink* FFileSink = nullptr;  // a reference is held
  std::atomic<QWORD> FTotal{0};
  plat::WAVEFORMATEX FWaveFormat{};
  uint16_t FLevel = 0;
  uint16_t FRealTime = 0;
  std::string FFileName;  // UTF-8
  DWORD FFileId = 0;
  std::unique_ptr<TRTC> FClock;  // byte rate: FWaveFormat.nAvgBytesPerSec

  // Settings and parts shared by several outputs.
  AudioCallbackProc FCallback = nullptr;
  DWORD FCallbackUser = 0;
  DWORD FBufferSize = 0;  // pull-buffer bytes
  AcmTarget FAcmTarget{};
  bool FHasData = false;  // the pull buffer holds audio not yet read
  std::unique_ptr<TBigBuffer> FPullBuffer;
  std::unique_ptr<TBookFifo> FBookFifo;

 private:
  TAudioDxTrevane();
  ~TAudioDxTrevane();
  // The output of FDestination, null for a value the object does not handle.
  DestOutput* Current();
  static void ClockTick(void* user, TRTC* sender);

  plat::RefCount refs_;
  std::unique_ptr<DestOutput> outputs_[kDestCount];
};

// Enters the class factory of TAudioDxTrevane (a new object for every
// creation) in the process's factory table; *cookie names the entry.
HRESULT RegisterTrevaneFactory(DWORD* cookie);
HRESULT RevokeTrevaneFactory(DWORD cookie);
// Registers the class as a local server of the program at path (prog id
// kTrevaneProgId, empty description), and removes that registration.
HRESULT RegisterTrevaneServer(const char* path);
HRESULT UnregisterTrevaneServer();

}  // namespace lectorin
