// speaker-say: loads a voice through TSpeaker with the reader's audio
// object, speaks one text, waits for its end and logs every event raised,
// one line each: the event's name and its values, and with --dest callback
// the audio bytes received so far.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/engine_client.h"
#include "client/speech_engine.h"
#include "lectorin/audio_dx_trevane.h"
#include "lectorin/speaker.h"
#include "lectorin/wave_file.h"

using namespace lectorin;

namespace {

const char kUsage[] =
    "usage: speaker-say [--voice NAME] [--dest wav|directx|callback] [--file F] [--speed N] [--log F] TEXT\n"
    "Speaks TEXT with the voice NAME (default: the first one listed) to a WAV file\n"
    "(--file, default the next free AUDST***.WAV), the sound device, or a callback\n"
    "whose audio goes to --file as a WAV; logs each event on standard output or\n"
    "into --log. An error prints its numbered text and ends with status 1.\n";

// How long the end of the text is waited for.
constexpr plat::DWORD kEndWaitMs = 60000;

FILE* log_out = stdout;
// Grows in OnBuffer and is printed by line(), so each logged event shows how much audio came
// before it.
uint64_t callback_bytes = 0;
bool callback_dest = false;

// Each line is flushed at once, so the log is complete up to the last event even if the process
// dies while speaking.
void line(const std::string& text) {
  std::string l = text;
  if (callback_dest) l += " bytes=" + std::to_string(callback_bytes);
  std::fprintf(log_out, "%s\n", l.c_str());
  std::fflush(log_out);
}

// Taking int64_t lets flags, signed numbers and DWORDs share one helper without losing their
// value; a bool prints as 0 or 1.
std::string n(int64_t v) { return std::to_string(v); }

// Has to run before Enumerate, or the enumeration events would go unlogged. The handlers capture
// nothing and write through line(), so they depend on log_out and callback_dest being set already.
void watch(TSpeaker& sp) {
  sp.OnStartTTsEnum = [](TSpeaker*) { line("OnStartTTsEnum"); };
  sp.OnLocutorFound = [](TSpeaker*, const std::string& name, int count) {
    line("OnLocutorFound Name=" + name + " count=" + n(count));
  };
  sp.OnEndTTsEnum = [](TSpeaker*, bool e) { line("OnEndTTsEnum Enabled=" + n(e)); };
  sp.OnLocutorChange = [](TSpeaker*, int o, int v) {
    line("OnLocutorChange OldLocutor=" + n(o) + " NewLocutor=" + n(v));
  };
  sp.OnError = [](TSpeaker*, const std::string& t) { line("OnError ErrorMsg=" + t); };
  sp.OnLoad = [](TSpeaker*, bool ok) { line("OnLoad LoadSuccess=" + n(ok)); };
  sp.OnVclSpeakStart = [](TSpeaker*, int64_t t) { line("OnVclSpeakStart QtimeStamp=" + n(t)); };
  sp.OnVCLSpeakEnd = [](TSpeaker*, int64_t t, plat::DWORD f) {
    line("OnVCLSpeakEnd QtimeStamp=" + n(t) + " DwFlags=" + n(f));
  };
  sp.OnVCLBookMark = [](TSpeaker*, int64_t t, plat::DWORD m) {
    line("OnVCLBookMark DwMarkNum=" + n(m) + " QTimeStamp=" + n(t));
  };
  sp.OnVCLWordPositionChange = [](TSpeaker*, int64_t t, plat::DWORD o) {
    line("OnVCLWordPositionChange DwByteOffset=" + n(o) + " QtimeStamp=" + n(t));
  };
  sp.OnVCLAudioStart = [](TSpeaker*, int64_t t) { line("OnVCLAudioStart QTimeStamp=" + n(t)); };
  sp.OnVCLAudioEnd = [](TSpeaker*, int64_t t) { line("OnVCLAudioEnd QTimeStamp=" + n(t)); };
  // From here on the time stamp comes as a signed high half and an unsigned low half, and the two
  // are logged separately instead of being joined.
  sp.OnSpeakStart = [](TSpeaker*, int32_t hi, plat::DWORD lo) {
    line("OnSpeakStart dwTimeStampHi=" + n(hi) + " dwtimeStampLo=" + n(lo));
  };
  sp.OnSpeakEnd = [](TSpeaker*, int32_t hi, plat::DWORD lo, plat::DWORD f) {
    line("OnSpeakEnd dwTimeStampHi=" + n(hi) + " dwtimeStampLo=" + n(lo) + " DwFlags=" + n(f));
  };
  sp.OnAudioStart = [](TSpeaker*, int32_t hi, plat::DWORD lo) {
    line("OnAudioStart dwTimeStampHi=" + n(hi) + " dwtimeStampLo=" + n(lo));
  };
  sp.OnAudioEnd = [](TSpeaker*, int32_t hi, plat::DWORD lo) {
    line("OnAudioEnd dwTimeStampHi=" + n(hi) + " dwtimeStampLo=" + n(lo));
  };
  sp.OnBookMark = [](TSpeaker*, int32_t hi, plat::DWORD lo, plat::DWORD m) {
    line("OnBookMark dwTimeStampHi=" + n(hi) + " dwtimeStampLo=" + n(lo) + " DwMarkNum=" + n(m));
  };
  sp.OnWordPositionChange = [](TSpeaker*, int32_t hi, plat::DWORD lo, plat::DWORD o) {
    line("OnWordPositionChange dwTimeStampHi=" + n(hi) + " dwtimeStampLo=" + n(lo) + " DwByteOffset=" + n(o));
  };
  sp.OnVCLVisual = [](TSpeaker*, int64_t t, plat::WORD ipa, plat::WORD engine, plat::DWORD hints, const void*) {
    line("OnVCLVisual QTimeStamp=" + n(t) + " cIPAPhoneme=" + n(ipa) + " cEnginePhoneme=" + n(engine) +
         " dwHints=" + n(hints));
  };
}

// Pumps the thread's queue until done() or ms have passed.
template <class Done>
void pump_until(Done done, plat::DWORD ms) {
  // GetMessage blocks while the queue is empty. The 20 ms timer keeps waking it, so done() and the
  // time limit are tested even when nothing else arrives.
  uintptr_t timer = plat::SetTimer(0, 0, 20, nullptr);
  plat::DWORD start = plat::GetTickCount();
  // The unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
  // gives 32 ms.
  while (!done() && plat::GetTickCount() - start < ms) {
    plat::MSG msg;
    // 0 means a quit message and a negative value an error; both end the wait early. As nothing is
    // returned, the caller has to test its condition again.
    if (plat::GetMessage(&msg, 0, 0, 0) <= 0) break;
    plat::TranslateMessage(&msg);
    plat::DispatchMessage(&msg);
  }
  plat::KillTimer(0, timer);
}

// Returns the exit status 1, so a caller can return it directly or store it and still go through
// the cleanup.
int fail(const std::string& why) {
  std::fprintf(stderr, "speaker-say: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string voice, dest = "wav", file, log_path, text;
  // -1 stands for no --speed option, which leaves 0 usable as a given value.
  long speed = -1;
  bool have_text = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // Moves i past the value it takes, so the loop does not see it again. The next argument is
    // taken as it is, even when it starts with two dashes.
    auto value = [&](std::string* to) {
      if (i + 1 >= argc) return false;
      *to = argv[++i];
      return true;
    };
    std::string v;
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--voice") {
      if (!value(&voice)) return fail("--voice needs a name");
    } else if (a == "--dest") {
      if (!value(&dest) || (dest != "wav" && dest != "directx" && dest != "callback"))
        return fail("--dest takes wav, directx or callback");
    } else if (a == "--file") {
      if (!value(&file)) return fail("--file needs a name");
    } else if (a == "--log") {
      if (!value(&log_path)) return fail("--log needs a name");
    } else if (a == "--speed") {
      char* end = nullptr;
      // The comma expression converts first and then tests: trailing characters as in "120x" and
      // negative numbers such as "-5" are refused.
      if (!value(&v) || (speed = std::strtol(v.c_str(), &end, 10), *end || speed < 0))
        return fail("--speed needs a number of words per minute");
    } else if (a.rfind("--", 0) == 0 || have_text) {
      // Reached by an unknown option and by a second text alike, so a text of several words must
      // be quoted. A text with a single leading dash is accepted.
      std::fputs(kUsage, stderr);
      return fail("unexpected argument " + a);
    } else {
      text = a;
      have_text = true;
    }
  }
  if (!have_text) {
    std::fputs(kUsage, stderr);
    return fail("no text given");
  }
  // Opened before the speaker exists, so that its first events already land in the file.
  if (!log_path.empty() && !(log_out = std::fopen(log_path.c_str(), "w"))) return fail("cannot write " + log_path);
  callback_dest = dest == "callback";

  plat::CoInitialize(nullptr);
  plat::DWORD audio_cookie = 0, enum_cookie = 0;
  if (plat::FAILED(RegisterTrevaneFactory(&audio_cookie)) || plat::FAILED(RegisterSpeechEnumerator(&enum_cookie)))
    return fail("cannot enter the audio object or the enumerator");
  int status = 0;
  {
    // The inner block ends the speaker's life before the factories are revoked and COM is shut
    // down below.
    TSpeaker sp;
    std::string last_error;
    watch(sp);
    // Keeps the logging handler set by watch(), which the replacement calls first; each error thus
    // appears in the log, on standard error and in last_error.
    auto report = sp.OnError;
    sp.OnError = [&](TSpeaker* s, const std::string& t) {
      report(s, t);
      std::fprintf(stderr, "%s\n", t.c_str());
      last_error = t;
    };
    // The callback's audio, kept for the WAV.
    std::vector<uint8_t> audio;
    sp.OnBuffer = [&](TSpeaker*, const void* p, plat::DWORD bytes, plat::DWORD) {
      const auto* b = static_cast<const uint8_t*>(p);
      // The bytes are appended during the call, so nothing relies on the buffer staying valid
      // afterwards.
      audio.insert(audio.end(), b, b + bytes);
      callback_bytes += bytes;
    };
    sp.Enumerate();
    sp.SetDestination(dest == "wav" ? AD_WAVEFILE : dest == "directx" ? AD_DIRECTX : AD_CALLBACK);
    if (dest == "wav" && !file.empty()) sp.SetFileName(file);
    // Without a name the first listed voice is chosen, and ModeLoaded tells whether that worked;
    // SelectByName reports its own success. Both need the list made by Enumerate above.
    bool loaded = voice.empty() ? (sp.SetEnumAllItemIndex(0), sp.ModeLoaded()) : sp.SelectByName(voice);
    if (!loaded) {
      status = 1;
    } else {
      if (speed >= 0) sp.SetSpeed(static_cast<plat::DWORD>(speed));
      if (!sp.Speak(text)) {
        status = 1;
      } else {
        // Errors raised up to this point no longer count, since Speak has accepted the text. What
        // last_error holds after the wait was therefore raised while speaking.
        last_error.clear();
        pump_until([&] { return !sp.Speaking(); }, kEndWaitMs);
        // The wait can also end by timeout or a quit message, so Speaking() is asked once more.
        if (sp.Speaking()) status = fail("the text did not end in time");
        // An error while speaking (the device would not open) fails the run.
        if (!last_error.empty()) status = 1;
      }
    }
    sp.Unload();
    // In callback mode this tool writes the WAV itself, and only after a clean run. Without --file
    // the audio is counted in the log and then dropped.
    if (status == 0 && callback_dest && !file.empty()) {
      plat::WAVEFORMATEX f = plat::pcm_format(static_cast<uint32_t>(EngineOutputRate()), 16, 1);
      int fd = kNoFile;
      WavWriterState st;
      std::string name = file;
      // The chain stops at the first failure, so no data goes to a file that was not created. The
      // name is resolved in a copy, and the message shows it as the user gave it.
      if (!ResolveWaveFileName(&name) || !CreateWaveFile(name, &fd, &f, &st) ||
          !WriteWaveData(fd, audio.data(), audio.size()) || !CloseWaveFile(&fd, &st))
        status = fail("cannot write " + file);
    }
    // Adds a message only when no error event has already explained why loading failed.
    if (status != 0 && last_error.empty() && !loaded) status = fail("no voice loaded");
  }
  // Undone in the reverse order of registration.
  RevokeSpeechEnumerator(enum_cookie);
  RevokeTrevaneFactory(audio_cookie);
  plat::CoUninitialize();
  // Closed last, because the handlers write to it for as long as the speaker exists.
  if (log_out != stdout) std::fclose(log_out);
  return status;
}
