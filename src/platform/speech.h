// The speech interfaces through which a text-to-speech engine and its
// client talk: the engine enumerator and its mode records, the engine's
// central and attribute interfaces with their notification sinks, and the
// audio destination interfaces an engine writes into with their sinks.
//
// IAudioDest, IAudio and IAudioFile keep the slot orders their callers
// expect, as do ITTSNotifySink and ITTSBufNotifySink; ITTSEnum, ITTSCentral
// and ITTSAttributes hold only the methods the reader calls. Interface ids
// are this program's own; the enumerator's class id is the standard one.
#pragma once
#include <cstdint>

#include "platform/com.h"

namespace plat {

using WORD = uint16_t;
using QWORD = uint64_t;
using LANGID = uint16_t;

// Speech-specific results of the audio objects.
constexpr HRESULT AUDERR_INVALIDPARAM = hresult_of(0x80040202u);  // wave format refused
constexpr HRESULT AUDERR_INVALIDFLAG = hresult_of(0x80040302u);   // FreeSpace on an output not handled
constexpr HRESULT AUDERR_INVALIDNOTIFYSINK = hresult_of(0x80040319u);
constexpr HRESULT AUDERR_ALREADYCLAIMED = hresult_of(0x8004031Du);
constexpr HRESULT AUDERR_NOTCLAIMED = hresult_of(0x8004031Eu);
constexpr HRESULT AUDERR_ALREADYSTARTED = hresult_of(0x80040320u);

// A block of memory handed across an interface (pointer and size).
struct SDATA {
  void* pData;
  DWORD dwSize;
};

// Reason of AudioStop sent when the output has played everything.
enum : WORD { IANSRSN_AUTOPAUSE = 3 };

// The 8-bit form of an engine mode's description: names of at most 262
// characters with their string end.
constexpr int TTSI_NAMELEN = 262;
constexpr int LANG_DIALECTLEN = 64;
struct LANGUAGEA {
  LANGID LanguageID;
  char szDialect[LANG_DIALECTLEN];
};
struct TTSMODEINFOA {
  GUID gEngineID;
  char szMfgName[TTSI_NAMELEN];
  char szProductName[TTSI_NAMELEN];
  GUID gModeID;
  char szModeName[TTSI_NAMELEN];
  LANGUAGEA language;
  char szSpeaker[TTSI_NAMELEN];
  char szStyle[TTSI_NAMELEN];
  WORD wGender;
  WORD wAge;
  DWORD dwFeatures;
  DWORD dwInterfaces;
  DWORD dwEngineFeatures;
};
using TTSMODEINFO = TTSMODEINFOA;
static_assert(sizeof(TTSMODEINFOA) == 1424, "mode records are 1424 bytes");

// TextData character set and flags.
enum : DWORD { CHARSET_TEXT = 0 };
enum : DWORD { TTSDATAFLAG_TAGGED = 1 };

struct IAudioDestNotifySink : IUnknown {
  virtual HRESULT AudioStop(WORD reason) = 0;
  virtual HRESULT AudioStart() = 0;
  virtual HRESULT FreeSpace(DWORD bytes, BOOL eof) = 0;
  virtual HRESULT BookMark(DWORD mark, BOOL flushed) = 0;
};

struct IAudioFileNotifySink : IUnknown {
  virtual HRESULT FileBegin(DWORD file_id) = 0;
  virtual HRESULT FileEnd(DWORD file_id) = 0;
};

struct IAudioDest : IUnknown {
  virtual HRESULT FreeSpace(DWORD* bytes, BOOL* eof) = 0;          // 3
  virtual HRESULT DataSet(void* data, DWORD size) = 0;             // 4
  virtual HRESULT BookMark(DWORD mark) = 0;                        // 5
};

struct IAudio : IUnknown {
  virtual HRESULT Flush() = 0;                                     // 3
  virtual HRESULT LevelGet(DWORD* level) = 0;                      // 4
  virtual HRESULT LevelSet(DWORD level) = 0;                       // 5
  virtual HRESULT PassNotify(void* sink, IID iid) = 0;             // 6
  virtual HRESULT PosnGet(QWORD* position) = 0;                    // 7
  virtual HRESULT Claim() = 0;                                     // 8
  virtual HRESULT UnClaim() = 0;                                   // 9
  virtual HRESULT Start() = 0;                                     // 10
  virtual HRESULT Stop() = 0;                                      // 11
  virtual HRESULT TotalGet(QWORD* total) = 0;                      // 12
  virtual HRESULT ToFileTime(QWORD* position, QWORD* time) = 0;    // 13
  virtual HRESULT WaveFormatGet(SDATA* format) = 0;                // 14
  virtual HRESULT WaveFormatSet(SDATA format) = 0;                 // 15
};

struct IAudioFile : IUnknown {
  virtual HRESULT Register(IAudioFileNotifySink* sink) = 0;        // 3
  virtual HRESULT Set(const void* file_name, DWORD file_id) = 0;   // 4
  virtual HRESULT Add(const void* file_name, DWORD file_id) = 0;   // 5
  virtual HRESULT Flush() = 0;                                     // 6
  virtual HRESULT RealTimeSet(WORD value) = 0;                     // 7
  virtual HRESULT RealTimeGet(WORD* value) = 0;                    // 8
};

struct ITTSNotifySink : IUnknown {
  virtual HRESULT AttribChanged(DWORD attribute) = 0;
  virtual HRESULT AudioStart(QWORD time) = 0;
  virtual HRESULT AudioStop(QWORD time) = 0;
  virtual HRESULT Visual(QWORD time, char ipa_phoneme, char engine_phoneme, DWORD hints,
                         const void* mouth) = 0;
};

// TextDataDone's flag for a text whose audio the destination refused
// (its device could not be opened): the text ended without sound.
constexpr DWORD TEXTDONE_AUDIO_FAILED = 0x1;

struct ITTSBufNotifySink : IUnknown {
  virtual HRESULT TextDataDone(QWORD time, DWORD flags) = 0;
  virtual HRESULT TextDataStarted(QWORD time) = 0;
  virtual HRESULT BookMark(QWORD time, DWORD mark) = 0;
  virtual HRESULT WordPosition(QWORD time, DWORD offset) = 0;
};

struct ITTSCentral : IUnknown {
  virtual HRESULT TextData(DWORD charset, DWORD flags, SDATA text, void* sink, IID sink_iid) = 0;
  virtual HRESULT AudioReset() = 0;
  virtual HRESULT Register(void* sink, IID sink_iid, DWORD* key) = 0;
  virtual HRESULT UnRegister(DWORD key) = 0;
};

struct ITTSAttributes : IUnknown {
  virtual HRESULT PitchGet(WORD* pitch) = 0;
  virtual HRESULT PitchSet(WORD pitch) = 0;
  virtual HRESULT RealTimeGet(DWORD* value) = 0;
  virtual HRESULT RealTimeSet(DWORD value) = 0;
  virtual HRESULT SpeedGet(DWORD* speed) = 0;
  virtual HRESULT SpeedSet(DWORD speed) = 0;
  virtual HRESULT VolumeGet(DWORD* volume) = 0;
  virtual HRESULT VolumeSet(DWORD volume) = 0;
};

struct ITTSEnum : IUnknown {
  // Up to count mode records into modes; *fetched gets how many (S_FALSE
  // when fewer than count were left).
  virtual HRESULT Next(ULONG count, TTSMODEINFOA* modes, ULONG* fetched) = 0;
  virtual HRESULT Reset() = 0;
  // Loads the mode with the audio destination; *central gets its engine.
  virtual HRESULT Select(GUID mode_id, ITTSCentral** central, IUnknown* audio) = 0;
};

extern const IID IID_IAudio;
extern const IID IID_IAudioDest;
extern const IID IID_IAudioFile;
extern const IID IID_IAudioDestNotifySink;
extern const IID IID_IAudioFileNotifySink;
extern const IID IID_ITTSEnum;
extern const IID IID_ITTSCentral;
extern const IID IID_ITTSAttributes;
extern const IID IID_ITTSNotifySink;
extern const IID IID_ITTSBufNotifySink;
// The engine enumerator class: {D67C0280-C743-11CD-80E5-00AA003E4B50}.
extern const CLSID CLSID_TTSEnumerator;

}  // namespace plat
