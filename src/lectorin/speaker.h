// TSpeaker: the reader's voice component. It lists the installed speech
// modes (voices) in a drop-down list model, selects one by index, by name
// or by the user's language, loads it with the reader's audio destination
// object, speaks text through it or through an agent character, and turns
// the engine's notifications into its events. Every failure is reported
// through ReportError with a numbered text ("Error 1006 : ..."); nothing is
// thrown to the caller.
//
// The component belongs to the thread that made it (the GUI thread). The
// background enumeration thread reaches it only by messages sent to the
// component's hidden window, so they run when that thread pumps its
// platform queue (GetMessage or PeekMessage); the component's own waits
// pump through the host's hook (SetPumpHook), by default the platform queue.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "lectorin/agent_control.h"
#include "lectorin/audio_dx_trevane.h"
#include "platform/speech.h"
#include "platform/window.h"

namespace lectorin {

using plat::DWORD;
using plat::QWORD;
using plat::WORD;

// The model of a drop-down list control: its items, the selected item
// (-1 none), the shown text and whether it takes input. A view shows it
// and, when the user picks an item, sets ItemIndex and Text and calls
// Change; OnModelChanged tells the view that the component changed it.
class TComboBox {
 public:
  virtual ~TComboBox() = default;
  std::vector<std::string> Items;
  int ItemIndex = -1;
  std::string Text;
  bool Enabled = true;
  bool Visible = true;
  std::function<void(TComboBox* sender)> OnChange, OnClick, OnDblClick, OnDropDown;
  std::function<void()> OnModelChanged;

  // The user picked an item: OnChange (self).
  virtual void Change();
  // Sets ItemIndex (-1 when out of range) and the text of that item.
  void SetItemIndex(int index);

 protected:
  void Changed() {
    if (OnModelChanged) OnModelChanged();
  }
};

class TSpeaker;
class TEnumThread;
class SpeakerNotifySink;
class SpeakerBufNotifySink;

// The events, each with the component as sender.
using TStartTTsEnumProc = std::function<void(TSpeaker* sender)>;
using TLocutorFoundProc = std::function<void(TSpeaker* sender, const std::string& Name, int count)>;
using TEndTTsEnumProc = std::function<void(TSpeaker* sender, bool Enabled)>;
using TLocutorChangeProc = std::function<void(TSpeaker* sender, int OldLocutor, int NewLocutor)>;
using TErrorProc = std::function<void(TSpeaker* sender, const std::string& ErrorMsg)>;
using TLoadProc = std::function<void(TSpeaker* sender, bool LoadSuccess)>;
using TSpeakStartProc = std::function<void(TSpeaker* sender, int64_t QtimeStamp)>;
using TSpeakEndProc = std::function<void(TSpeaker* sender, int64_t QtimeStamp, DWORD DwFlags)>;
using TBookMarkProc = std::function<void(TSpeaker* sender, int64_t QTimeStamp, DWORD DwMarkNum)>;
using TWordPositionProc = std::function<void(TSpeaker* sender, int64_t QtimeStamp, DWORD DwByteOffset)>;
using TAudioNotifyProc = std::function<void(TSpeaker* sender, int64_t QTimeStamp)>;
using TBufferProc = std::function<void(TSpeaker* sender, const void* ptr, int DwSize, int DwInstance)>;
// The callback audio as 16-bit samples (bytes / 2 of them).
using TVariantbufferProc = std::function<void(TSpeaker* sender, std::span<const int16_t> V)>;
using TAxSpeakStartProc = std::function<void(TSpeaker* sender, int32_t dwTimeStampHi, DWORD dwtimeStampLo)>;
using TAxSpeakEndProc =
    std::function<void(TSpeaker* sender, int32_t dwTimeStampHi, DWORD dwtimeStampLo, DWORD DwFlags)>;
using TAxAudioNotifyProc = std::function<void(TSpeaker* sender, int32_t dwTimeStampHi, DWORD dwtimeStampLo)>;
using TAxWordPositionProc =
    std::function<void(TSpeaker* sender, int32_t dwTimeStampHi, DWORD dwtimeStampLo, DWORD DwByteOffset)>;
using TAxBookMarkProc =
    std::function<void(TSpeaker* sender, int32_t dwTimeStampHi, DWORD dwtimeStampLo, DWORD DwMarkNum)>;
// The audio's address (a pointer: addresses do not fit 32 bits here).
using TAxBufferProc = std::function<void(TSpeaker* sender, const void* Memory, DWORD DwSize, DWORD DwInstance)>;
using TVCLvisualProc = std::function<void(TSpeaker* sender, int64_t QTimeStamp, WORD cIPAPhoneme,
                                          WORD cEnginePhoneme, DWORD dwHints, const void* TTSMouth)>;
using TAxVisualProc = std::function<void(TSpeaker* sender, int32_t dwTimeStampHi, DWORD dwtimeStampLo,
                                         WORD cIPAPhoneme, WORD cEnginePhoneme, DWORD dwHints, const void* TTSMouth)>;

// The host's pump: handles pending events and waits at most max_ms for one.
using PumpHook = std::function<void(DWORD max_ms)>;

// The longest wait of Stop for the end of audio.
constexpr DWORD kStopWaitMs = 5000;
// The error of a read that the engine left unheard because its server ended
// (killed, crashed) while it spoke; the next read starts a new one.
constexpr char kEngineStopped[] = "Error 1025 : The engine has stopped. The next read restarts it.";

class TSpeaker : public TComboBox {
 public:
  TSpeaker();
  // Stops a running enumeration (pumping until its thread ends), unloads,
  // releases the enumerator.
  ~TSpeaker() override;
  TSpeaker(const TSpeaker&) = delete;
  TSpeaker& operator=(const TSpeaker&) = delete;

  // The component's name: the agent character's id.
  std::string Name = "Speaker1";
  // True while the host reads the component's settings (AutoLoad then
  // waits for Loaded).
  bool FormReading = false;

  // --- Enumeration and selection ---
  // Fills the mode list: at once, or in a background thread whose modes and
  // end reach the component as the GUI thread pumps. Nothing while Enumerating.
  void Enumerate(bool background = false);
  // Ends an enumeration: keeps an enumerator for loading, fills the items
  // (filtered when EnumFiltered), fires OnEndTTsEnum (self, modes found).
  void EndEnumerate();
  // Selects and loads the mode of that name (without case and surrounding
  // blanks): true when a mode is now loaded; 1006 when none has the name.
  bool SelectByName(const std::string& name);
  // Selects a mode of the user's language (UserDefaultLanguage), else the
  // last mode of the same primary language; 1027 when none.
  bool SelectByLocale();
  // szModeName of mode index; empty and 1007 out of range.
  std::string ModeNameAt(int index);
  // Every mode name in list order.
  std::vector<std::string> NameList() const;
  // Unloads, drops the kept enumerator and every mode; NoModes.
  void ClearModes();
  // LastError := text; into the error log when UseErrorLog; OnError.
  void ReportError(const std::string& text);
  // After the form was read: enumerates in the background when AutoLoad
  // and NoModes.
  void Loaded();
  // The user picked an item: SelectByName of Text when AutoLoad; OnChange.
  void Change() override;

  int EnumAllItemIndex() const { return mode_index_; }
  void SetEnumAllItemIndex(int v);
  bool AutoLoad() const { return auto_load_; }
  void SetAutoLoad(bool v);
  bool EnumFiltered() const { return enum_filtered_; }
  void SetEnumFiltered(bool v);
  const std::vector<std::string>& EnumRestrictList() const { return restrict_; }
  void SetEnumRestrictList(const std::vector<std::string>& v) { restrict_ = v; }
  const std::vector<std::string>& EnumExcludeList() const { return exclude_; }
  void SetEnumExcludeList(const std::vector<std::string>& v) { exclude_ = v; }
  const std::string& EnumeratorID() const { return enumerator_id_; }
  void SetEnumeratorID(const std::string& v) { enumerator_id_ = v; }
  bool UseErrorLog = false;
  const std::vector<std::string>& ErrorLog() const { return error_log_; }
  std::string PreferedMfg;
  bool FireVariant = false;
  const std::string& LastError() const { return last_error_; }
  bool NoModes() const { return no_modes_; }
  bool Enumerating() const { return enumerating_; }
  size_t ModeCount() const { return modes_.size(); }
  const plat::TTSMODEINFOA& ModeAt(size_t i) const { return *modes_[i]; }

  // Of the selected mode; empty or 0 when none is selected.
  std::string MfgName() const;
  std::string ProductName() const;
  std::string ModeName() const;
  std::string LanguageName() const;
  std::string Speaker() const;
  std::string VoiceStyle() const;
  DWORD LanguageID() const;
  DWORD Features() const;
  DWORD interfaces() const;
  DWORD EngineFeatures() const;
  WORD Gender() const;
  WORD Age() const;

  // --- Loading and speaking ---
  // Loads the selected mode with the audio object (Destination, FileName);
  // OnLoad (self, ModeLoaded) at the end, except while Speaking (1009).
  void Load();
  // Releases the engine, its sink and the audio object.
  void Unload();
  // Speaks text (UTF-8): true when the engine took it (false on the agent path).
  bool Speak(const std::string& text);
  // Resets the audio and waits, pumping, at most kStopWaitMs for its end;
  // Speaking is false afterwards.
  void Stop();
  bool ModeLoaded() const { return mode_loaded_; }
  bool Speaking() const { return speaking_; }

  // Attributes: cached; passed to the engine (off the agent path). A reader
  // takes the engine's value when it can be read.
  WORD Pitch();
  void SetPitch(WORD v);
  DWORD Speed();
  void SetSpeed(DWORD v);
  DWORD Volume();
  void SetVolume(DWORD v);
  DWORD Realtime();
  void SetRealtime(DWORD v);
  const std::string& FileName() const { return file_name_; }
  // A name without folder goes into the current folder, whose missing
  // folders are made; an empty name gives the next free "AUDST***.WAV".
  void SetFileName(const std::string& v);
  TDest Destination() const { return destination_; }
  void SetDestination(TDest v);
  // The procedure and user value given to the audio object for AD_CALLBACK
  // (by default the built-in buffer callback of this component).
  void SetCallbackProc(AudioCallbackProc proc, DWORD user);
  // The built-in buffer callback; user names the component (CallbackUser).
  static void BufferCallback(void* buffer, DWORD bytes, DWORD user);
  DWORD CallbackUser() const { return cookie_; }

  // --- Agent path ---
  const std::vector<std::string>& AgentList() const { return agent_list_; }
  // Lists the character files ("*.ACS", any case) of AgentFolder.
  void RefreshAgentList();
  int AgentIndex() const { return agent_index_; }
  void SetAgentIndex(int v);
  std::string Agent() const;
  void SetAgent(const std::string& v);
  bool AgentReady() const { return agent_ready_; }
  // The folder of the character files: "agents" in the installed data
  // folder (SORELDA_DATA, else the build's), unless set.
  std::string AgentFolder;
  // Makes the agent control when it is needed (default: the null control).
  std::function<std::unique_ptr<AgentControl>()> AgentFactory;
  // The pause between the steps of preparing a character.
  DWORD AgentPauseMs = 100;
  // Seeds the random pick of SetAgent.
  void SeedAgentPick(uint32_t seed) { rng_.seed(seed); }

  // The host's pump for the component's waits (null: the platform queue).
  void SetPumpHook(PumpHook hook) { pump_ = std::move(hook); }
  // The hidden window that takes the enumeration thread's calls.
  plat::HWND SyncWindow() const { return sync_window_; }

  // --- Events ---
  TStartTTsEnumProc OnStartTTsEnum;
  TLocutorFoundProc OnLocutorFound;
  TEndTTsEnumProc OnEndTTsEnum;
  TLocutorChangeProc OnLocutorChange;
  TErrorProc OnError;
  TLoadProc OnLoad;
  TSpeakStartProc OnVclSpeakStart;
  TSpeakEndProc OnVCLSpeakEnd;
  TBookMarkProc OnVCLBookMark;
  TWordPositionProc OnVCLWordPositionChange;
  TAudioNotifyProc OnVCLAudioStart, OnVCLAudioEnd;
  TBufferProc OnVCLBuffer;  // never raised
  TVariantbufferProc OnVarbuffer;
  TAxSpeakStartProc OnSpeakStart;
  TAxSpeakEndProc OnSpeakEnd;
  TAxAudioNotifyProc OnAudioStart, OnAudioEnd;
  TAxWordPositionProc OnWordPositionChange;
  TAxBookMarkProc OnBookMark;
  TAxBufferProc OnBuffer;
  TVCLvisualProc OnVCLVisual;
  TAxVisualProc OnVisual;  // never raised

  // The engine's notifications (called by the sinks).
  void NotifyAudioStart(QWORD stamp);
  void NotifyAudioStop(QWORD stamp);
  plat::HRESULT NotifyVisual(QWORD stamp, char ipa, char engine, DWORD hints, const void* mouth);
  void NotifyTextDataStarted(QWORD stamp);
  void NotifyTextDataDone(QWORD stamp, DWORD flags);
  void NotifyBookMark(QWORD stamp, DWORD mark);
  void NotifyWordPosition(QWORD stamp, DWORD offset);

 private:
  friend class TEnumThread;
  class AgentSink;

  const plat::TTSMODEINFOA* Selected() const;
  plat::ITTSEnum* MakeEnumerator(plat::HRESULT* result);
  void FailEnumeration();
  void SetItems(const std::vector<std::string>& items);
  void ApplyFilter();
  bool DefaultFileName(std::string* name);
  void Pump(DWORD max_ms);
  // Runs call on the component's thread (a send to the hidden window).
  void Synchronize(const std::function<void()>& call);
  void ThreadEnded();
  static plat::LRESULT SyncProc(plat::HWND, plat::UINT, plat::WPARAM, plat::LPARAM);
  // Agent path.
  void PrepareCharacter();
  void ReleaseCharacter();
  void AgentRequestStart(int request);
  void AgentRequestComplete(int request);
  void AgentBookMark(int mark);

  // Enumeration and selection.
  std::vector<std::unique_ptr<plat::TTSMODEINFOA>> modes_;
  int mode_index_ = -1;
  bool no_modes_ = true;
  bool enumerating_ = false;
  plat::ITTSEnum* kept_enum_ = nullptr;
  bool auto_load_ = false;
  bool enum_filtered_ = false;
  std::vector<std::string> restrict_, exclude_, error_log_;
  std::string enumerator_id_;
  std::string last_error_;
  TEnumThread* thread_ = nullptr;
  bool destroying_ = false;
  plat::HWND sync_window_ = 0;
  // Loading and speaking.
  bool mode_loaded_ = false;
  bool mode_unloaded_ = true;
  bool speaking_ = false;
  bool engine_ended_ = false;  // the engine's server ended: the next Speak loads the mode again
  IAudioDxTrevane* audio_ = nullptr;
  plat::ITTSCentral* central_ = nullptr;
  plat::ITTSAttributes* attributes_ = nullptr;
  SpeakerNotifySink* notify_sink_ = nullptr;
  SpeakerBufNotifySink* buf_sink_ = nullptr;
  DWORD sink_key_ = 0;
  DWORD volume_ = 65535, realtime_ = 255, speed_ = 100;
  WORD pitch_ = 100;
  std::string file_name_;
  TDest destination_ = AD_WAVEFILE;
  AudioCallbackProc callback_ = nullptr;
  DWORD callback_user_ = 0;
  DWORD cookie_ = 0;  // names this component to BufferCallback
  DWORD buffer_size_ = 0;
  AcmTarget acm_target_{0, 0, 0, 0, 0};
  DWORD speak_start_tick_ = 0, speak_end_tick_ = 0;
  DWORD word_position_ = 0;
  PumpHook pump_;
  // Agent path.
  std::vector<std::string> agent_list_;
  int agent_index_ = -1;
  bool agent_ready_ = false;
  std::unique_ptr<AgentControl> agent_;
  std::unique_ptr<AgentSink> agent_sink_;
  int agent_request_ = 0;
  std::mt19937 rng_{std::random_device{}()};
};

}  // namespace lectorin
