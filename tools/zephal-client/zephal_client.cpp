// zephal-client: starts (or attaches to) the engine server, drives it with
// the actions given in order and prints one line per answer; the samples it
// receives go to a WAV file and to a player, the records and notices to a
// JSON-lines log.
#include <errno.h>
#include <iconv.h>
#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "client/engine_client.h"
#include "client/player.h"
#include "client_log.h"
#include "kernel/code_pages.h"
#include "server/engine_protocol.h"

namespace {

const char kUsage[] =
    "usage: zephal-client [--server PROGRAM | --attach] [--voice NAME] [--out F.wav] [--log F.jsonl]\n"
    "                     [--rate HZ] [--play SINK [--ring-ms MS] [--stats]] ACTION...\n"
    "  --out F.wav     write the samples received (16-bit mono; --rate HZ, else 16000\n"
    "                  when the server's DicoFreq is 16, 8000 otherwise)\n"
    "  --log F.jsonl   one JSON line per record and notice (\"ev\", \"value\", \"pos\", \"wav\")\n"
    "  --play SINK     play the samples: alsa[:DEVICE], null, file:PATH (as SORELDA_AUDIO)\n"
    "  --ring-ms MS    the player's ring (default 2000 ms; the server sends no more than it holds)\n"
    "  --stats         print \"underruns N\", \"first-audio-ms N\", \"lowest-fill-ms N\" and\n"
    "                  \"space-requests N\" (WM_AUDIO_SPACE answers) at the end\n"
    "Actions, run in order:\n"
    "  init            attach, identify and initialise the engine\n"
    "  speak TEXT      speak UTF-8 text       speak-file F   speak a UTF-8 file\n"
    "  pause, resume, purge, status, wake\n"
    "  speed N, pitch N, gain N               set a value in percent\n"
    "  stop            stop the run (what the engine holds is dropped) and wait for its end\n"
    "  wait-end        wait for the end of an utterance (one per wait-end; gives up after\n"
    "                  10 s without audio)\n"
    "  wait-idle       wait until the engine is idle\n"
    "  wait-ready      wait until the engine says it waits for text (one notice per\n"
    "                  wait-ready, also one that came earlier)\n"
    "  sleep MS        pump the queue for MS milliseconds (a server that ends is said at once)\n"
    "One line per answer is printed (\"attach 1\", \"reply 0 2\", \"status 2\").\n";

// Bounds the wait of init, stop and the wait actions, counted in 100 ms steps in the loops;
// wait-end starts it again whenever audio comes.
constexpr plat::DWORD kWaitMs = 10000;
// The server said a text with words made no audio: the program fails.
constexpr char kNoAudio[] = "no audio for a text with words";

// UTF-8 to CP866; a character CP866 lacks becomes a blank (*missing counts them).
bool to_cp866(const std::string& in, std::string* out, int* missing) {
  iconv_t cd = iconv_open("CP866", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out->clear();
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  // CP866 has one byte per character, so twice the input plus 16 bytes is ample; the loop is there
  // mainly for the sequences iconv stops at.
  std::vector<char> buf(in.size() * 2 + 16);
  while (left > 0) {
    char* dst = buf.data();
    size_t room = buf.size();
    size_t r = iconv(cd, &src, &left, &dst, &room);
    // What was converted before an error is kept: iconv moves src, left, dst and room forward even
    // when it fails.
    out->append(buf.data(), static_cast<size_t>(dst - buf.data()));
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // An unknown or broken sequence: one blank for it.
    size_t n = 1;
    while (n < left && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) ++n;
    // The lead byte and its continuation bytes (10xxxxxx) go together: the euro sign, E2 82 AC,
    // gives n = 3, one blank and one count.
    src += n;
    left -= n;
    out->push_back(' ');
    ++*missing;
  }
  iconv_close(cd);
  return true;
}

// The log, and a player when one plays: it answers the server's space and
// status requests and wakes the waiting worker once a quarter of its ring
// is free.
class PlayingLog : public ClientLog {
 public:
  // Opened only with --play; while it is closed the overrides below act as ClientLog does.
  Player player;
  uint32_t OnSpace() override { return player.open() ? player.Space() : ClientLog::OnSpace(); }
  uint32_t OnStatus() override { return player.open() ? player.Status() : ClientLog::OnStatus(); }
  void OnSamples(const uint8_t* bytes, size_t n, uint32_t pos) override {
    ClientLog::OnSamples(bytes, n, pos);
    // The value logged is the size of the whole record, not the number of bytes the player did not
    // take.
    if (player.open() && player.Write(bytes, n) < n) Write("overflow", static_cast<int64_t>(n), pos);
  }
  void OnEnd(uint32_t bytes) override {
    ClientLog::OnEnd(bytes);
    if (player.open()) player.End();
  }
  void OnPurged() override {
    ClientLog::OnPurged();
    if (player.open()) player.Purge();
  }
  bool OnWakeRoom() override {
    if (!player.open()) return ClientLog::OnWakeRoom();
    // Arms the wake instead of giving it now: it comes later through the set_on_wake function,
    // which main points at client.Wake.
    player.ArmWake();
    return false;
  }
};

// Returns 1 so that main can use the call as its exit status; a lambda that returns bool has to
// turn it into false.
int fail(const std::string& why) {
  std::fprintf(stderr, "zephal-client: %s\n", why.c_str());
  return 1;
}

}  // namespace

// Reads the options up to the first action, opens the log, the WAV and the player, then runs the
// actions in order. A failed action returns 1 at once, and the destructors then stop the player
// and drop the WAV. Only a run that reaches the end can keep it.
int main(int argc, char** argv) {
  std::string server, voice = "default", log_path, out_path, rate_text, play, ring_text;
  bool attach = false, stats = false;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--attach") {
      attach = true;
    } else if (a == "--stats") {
      stats = true;
    } else if ((a == "--server" || a == "--voice" || a == "--log" || a == "--out" || a == "--rate" ||
                a == "--play" || a == "--ring-ms") &&
               i + 1 < argc) {
      (a == "--server"  ? server
       : a == "--voice" ? voice
       : a == "--log"   ? log_path
       : a == "--out"   ? out_path
       : a == "--rate"  ? rate_text
       : a == "--play"  ? play
                        : ring_text) = argv[++i];
    } else if (a.rfind("--", 0) == 0) {
      std::fputs(kUsage, stderr);
      return fail("unknown option " + a);
    } else {
      // i stays at the first action, so an option placed after it is read as an action or as an
      // action's value.
      break;
    }
  }
  if (i >= argc) {
    std::fputs(kUsage, stderr);
    return fail("no action given");
  }
  if (server.empty() && !attach) server = "SORELDA_RUS";
  int rate = EngineOutputRate();
  if (!rate_text.empty()) {
    char* end = nullptr;
    long r = std::strtol(rate_text.c_str(), &end, 10);
    // The end pointer refuses trailing text such as 16k, and a plain word such as abc, for which
    // strtol gives 0.
    if (*end != '\0' || r < 1000 || r > 384000) return fail("--rate needs a rate in Hz from 1000 to 384000");
    rate = static_cast<int>(r);
  }
  int ring_ms = PLAYER_RING_MS;
  if (!ring_text.empty()) {
    char* end = nullptr;
    long r = std::strtol(ring_text.c_str(), &end, 10);
    if (*end != '\0' || r < 20 || r > 60000) return fail("--ring-ms needs 20 to 60000 ms");
    ring_ms = static_cast<int>(r);
  }
  if ((stats || !ring_text.empty()) && play.empty()) return fail("--ring-ms and --stats need --play");
  PlayingLog log;
  std::string error;
  // The log, the WAV and the player are opened before any server is started, so a bad path or sink
  // fails without one.
  if (!log_path.empty() && !log.OpenLog(log_path, &error)) return fail(error);
  if (!out_path.empty() && !log.OpenWav(out_path, rate, &error)) return fail(error);
  if (!play.empty() && !log.player.Open(play.c_str(), static_cast<uint32_t>(rate), ring_ms, &error))
    return fail(error);
  // client holds a pointer to log, so log is declared first and destroyed last, after stop_player
  // and client.
  EngineClient client(&log);
  log.player.set_on_wake([&client] { client.Wake(); });
  // The player's thread stops before the client it wakes goes.
  struct StopPlayer {
    Player& p;
    ~StopPlayer() { p.Close(); }
  } stop_player{log.player};
  bool connected = false;
  auto print = [](const char* what, long long v) {
    std::printf("%s %lld\n", what, v);
    std::fflush(stdout);
  };
  auto need = [&](int k) {
    // i stands on the action itself: with speak as the last argument, i + 1 equals argc and the
    // value is lacking.
    if (i + k >= argc) {
      fail(std::string("action ") + argv[i] + " needs a value");
      return false;
    }
    return true;
  };
  // Ends and ready notices are counted, not flagged, so early ones are not lost: after two texts
  // the first wait-end needs a count above 0, the second one above 1. empty_ends adds the ends of
  // empty texts, which are never sent to the server.
  int ends_waited = 0, waitings_waited = 0, empty_ends = 0;
  // A server that ended (killed, crashed) is said at once, not after a wait.
  auto server_ended = [&] {
    plat::DWORD code = 0;
    if (!client.ServerEnded(&code)) return false;
    fail("the server ended (exit code " + std::to_string(code) + ")");
    return true;
  };
  // Returns false only when the run must fail: no conversion, or a server that ended. Another code
  // with which Speak refuses the text is printed and the run goes on.
  auto speak = [&](const std::string& utf8) {
    std::string bytes;
    int missing = 0;  // of this text
    if (!to_cp866(utf8, &bytes, &missing)) return fail("no UTF-8 to CP866 conversion (iconv)") == 0;
    if (missing > 0) log.Write("missing", missing, client.utterance_position());
    if (bytes.empty()) {
      // An empty text is an utterance without audio: it ends at once.
      print("speak", ENGINE_OK);
      ++empty_ends;
      return true;
    }
    if (log.player.open()) log.player.Begin();
    // Has to start as ENGINE_ERR_TEXT_PENDING, or the loop would end before the first Speak. While
    // that code comes back it tries 200 times with a pump of 50 ms each, about 10 s, and then
    // prints the code.
    long long r = -5;
    for (int tries = 0; tries < 200 && r == ENGINE_ERR_TEXT_PENDING; ++tries) {
      r = client.Speak(bytes);
      if (r == ENGINE_ERR_TEXT_PENDING) client.Pump(50);
      if (r == ENGINE_ERR_TEXT_PENDING && server_ended()) return false;
    }
    print("speak", r);
    return true;
  };
  for (; i < argc; ++i) {
    std::string a = argv[i];
    // sleep needs no server, so it may come before init.
    if (a != "init" && a != "sleep" && !connected) return fail("action " + a + " before init");
    if (a == "init") {
      if (attach ? !client.Attach() : !client.Start(server.c_str())) return fail(client.error());
      int64_t at = -99, cl = -99, ready = -1;
      if (!client.Connect(&at, &cl)) return fail(client.error());
      print("attach", at);
      print("client", cl);
      if (at != 1 || cl != 1) return fail("the server refused this client");
      // The result of Init itself is only printed; what decides is the engine's reply to
      // CALL_INIT, awaited for up to kWaitMs.
      print("init", client.Init(voice.c_str()));
      ready = client.Pump(kWaitMs, CALL_INIT);
      if (ready != REPLY_READY) return fail("the engine did not start (see its error output)");
      connected = true;
    } else if (a == "speak") {
      if (!need(1) || !speak(argv[++i])) return 1;
    } else if (a == "speak-file") {
      if (!need(1)) return 1;
      struct stat st;
      // On Linux an ifstream can open a folder and fail only on reading, so a folder is caught
      // here with its own message.
      if (stat(argv[++i], &st) == 0 && S_ISDIR(st.st_mode))
        return fail(std::string("cannot read ") + argv[i] + ": it is a folder");
      std::ifstream in(argv[i], std::ios::binary);
      if (!in) return fail(std::string("cannot read ") + argv[i]);
      std::stringstream s;
      s << in.rdbuf();
      if (in.bad()) return fail(std::string("cannot read ") + argv[i]);
      // Without this check to_cp866 would turn each wrong sequence into a blank and speak the
      // rest. An empty file passes and becomes an utterance without audio.
      if (!utf8_valid(s.str().data(), s.str().size()))
        return fail(std::string(argv[i]) + " is not UTF-8 text (convert it first, e.g. iconv -f CP1251 -t UTF-8)");
      if (!speak(s.str())) return 1;
    } else if (a == "pause" || a == "resume" || a == "purge" || a == "status" || a == "wake") {
      int code = a == "pause" ? CALL_PAUSE : a == "resume" ? CALL_RESUME : a == "purge" ? CALL_PURGE
                 : a == "status" ? CALL_STATUS : CALL_WAKE;
      // A purge needs no step for the player here: OnPurged calls its Purge when the server's
      // notice comes.
      long long r = client.Call(code);
      // The player follows the engine: a refused call (command ring full) changes nothing.
      if (log.player.open() && r == ENGINE_OK && code == CALL_PAUSE) log.player.Pause();
      if (log.player.open() && r == ENGINE_OK && code == CALL_RESUME) log.player.Resume();
      print(a.c_str(), r);
    } else if (a == "speed" || a == "pitch" || a == "gain") {
      if (!need(1)) return 1;
      int code = a == "speed" ? CALL_SET_SPEED : a == "pitch" ? CALL_SET_PITCH : CALL_SET_GAIN;
      // atoi gives 0 for text that is not a number; the range is not checked here, and the result
      // of the call is printed.
      print(a.c_str(), client.Call(code, std::atoi(argv[++i])));
    } else if (a == "stop") {
      // -99 is the result of a call without an answer. After any other result the loop waits for
      // OnReply to set log.ended.
      if (client.Call(CALL_STOP) == -99) return fail("the server did not answer the stop");
      for (plat::DWORD t = 0; !log.ended && t < kWaitMs; t += 100) {
        client.Pump(100);
        // log.ended is looked at first, as a server that has exited after confirming the end is no
        // failure.
        if (!log.ended && server_ended()) return 1;
      }
      if (!log.ended) return fail("the run did not end with (1, 1)");
    } else if (a == "wait-end") {
      // Each wait-end takes one end of utterance, also one that came earlier.
      // The bound counts from the last audio that came: a long text plays
      // for as long as it lasts.
      uint32_t seen = client.utterance_position();
      auto ends = [&] { return log.ends + empty_ends; };
      for (plat::DWORD t = 0; ends() <= ends_waited && t < kWaitMs; t += 100) {
        client.Pump(100);
        if (ends() <= ends_waited && server_ended()) return 1;
        // The loop step adds 100 after this, so the next round starts at 100 of the 10000 ms.
        if (client.utterance_position() != seen) seen = client.utterance_position(), t = 0;
      }
      if (ends() <= ends_waited) return fail("no end of utterance came");
      ++ends_waited;
      if (log.no_audio > 0) return fail(kNoAudio);
    } else if (a == "wait-ready") {
      // The engine posts the notice before it waits for text: text spoken
      // after it never races the engine's first look at its input.
      for (plat::DWORD t = 0; log.waitings <= waitings_waited && t < kWaitMs; t += 100) {
        client.Pump(100);
        if (log.waitings <= waitings_waited && server_ended()) return 1;
      }
      if (log.waitings <= waitings_waited) return fail("the engine did not say it waits for text");
      ++waitings_waited;
    } else if (a == "wait-idle") {
      bool idle = false;
      for (plat::DWORD t = 0; !idle && t < kWaitMs; t += 100) {
        idle = client.Call(CALL_STATUS) == ENGINE_IDLE;
        if (!idle) client.Pump(100);
        if (!idle && server_ended()) return 1;
      }
      if (!idle) return fail("the engine did not become idle");
    } else if (a == "sleep") {
      if (!need(1)) return 1;
      // The server is watched meanwhile: one that ends is said at once.
      const plat::DWORD ms = static_cast<plat::DWORD>(std::atoi(argv[++i])), start = plat::GetTickCount();
      for (plat::DWORD spent = 0; spent < ms; spent = plat::GetTickCount() - start) {
        // Time is taken from the clock, not from the slices asked for; a sleep of 250 with full
        // pumps takes slices of 100, 100 and 50.
        client.Pump(ms - spent < 100 ? ms - spent : 100);
        if (server_ended()) return 1;
      }
    } else {
      std::fputs(kUsage, stderr);
      return fail("unknown action " + a);
    }
  }
  if (log.player.open()) {
    // What the ring and the device hold plays to its end.
    log.player.WaitEmpty(ring_ms + 1000);
    if (stats) {
      // Read after the wait and before player.Close, so the figures cover the playing out.
      PlayerStats st = log.player.stats();
      print("underruns", static_cast<long long>(st.underruns));
      print("first-audio-ms", st.first_audio_ms);
      print("lowest-fill-ms", st.lowest_fill_ms);
      print("space-requests", static_cast<long long>(st.space_requests));
    }
  }
  client.Close();
  log.player.Close();
  // client reports to log, so log is closed after it. This call can still set failed, which is why
  // failed is tested only afterwards.
  log.Close(log.no_audio == 0);  // a failed run keeps no WAV
  if (log.failed) return fail("cannot write " + out_path);
  if (log.no_audio > 0) return fail(kNoAudio);
  return 0;
}
