// The speech layer over the engine server: an engine enumerator (the class
// CLSID_TTSEnumerator of the process's factory table) that lists the modes
// registered under HKEY_LOCAL_MACHINE SPEECH_MODES_KEY, and, for a selected
// mode, an engine (ITTSCentral and ITTSAttributes) that runs the mode's
// server through an EngineClient and writes the server's audio into the
// application's audio destination object as an engine does.
//
// A mode is the subkey "Mode<n>" (n = 1, 2, ... up to the first missing)
// with the values "ModeName", "MfgName", "ProductName", "Speaker", "Style",
// "Dialect" (text), "ModeID", "EngineID" (class id texts), "Language",
// "Gender", "Age", "Features", "Interfaces", "EngineFeatures" (numbers),
// "Server" (the server program) and "Voice" (the voice name given to its
// init; "default" takes the server's own settings).
//
// Everything runs on the thread that selected the mode; its waits pump
// that thread's queue. A text's notices (audio start and stop, bookmarks,
// its end) come from that queue after TextData has returned, even when the
// server sent its whole utterance before it answered the text's call.
#pragma once
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/speech.h"

constexpr char SPEECH_MODES_KEY[] = "SOFTWARE\\Sorelda\\Speech\\Modes";

struct SpeechMode {
  plat::TTSMODEINFOA info;
  std::string server;
  std::string voice;
};

// The registered modes in their order.
std::vector<SpeechMode> ReadSpeechModes();
// Writes mode under the subkey of the mode of the same name, or the first
// free one. ERROR_SUCCESS or the registry's error.
plat::LONG WriteSpeechMode(const SpeechMode& mode);

// Enters the enumerator's class factory (a new enumerator for every
// creation) in the process's factory table; *cookie names the entry.
plat::HRESULT RegisterSpeechEnumerator(plat::DWORD* cookie);
plat::HRESULT RevokeSpeechEnumerator(plat::DWORD cookie);

// The engine's speed unit: words per minute, the voice's normal rate being
// kNormalWordsPerMinute; the server takes percents.
constexpr int kNormalWordsPerMinute = 145;
// The server's speed (percent) for words per minute, and its gain
// (percent) for a volume 0..65535.
int SpeedPercent(plat::DWORD words_per_minute);
int GainPercent(plat::DWORD volume);
