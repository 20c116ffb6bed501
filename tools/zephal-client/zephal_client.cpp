// zephal-client: starts (or attaches to) the engine server, drives it with
// the actions given in order and prints one line per answer; the server's
// notices go to a JSON-lines log.
#include <errno.h>
#include <iconv.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "client/engine_client.h"
#include "server/engine_protocol.h"

namespace {

const char kUsage[] =
    "usage: zephal-client [--server PROGRAM | --attach] [--voice NAME] [--log F.jsonl] ACTION...\n"
    "Actions, run in order:\n"
    "  init            attach, identify and initialise the engine\n"
    "  speak TEXT      speak UTF-8 text       speak-file F   speak a UTF-8 file\n"
    "  pause, resume, purge, status, wake\n"
    "  speed N, pitch N, gain N               set a value in percent\n"
    "  stop            stop the run and wait for its end\n"
    "  wait-end        wait for the run's end  wait-idle   wait until the engine is idle\n"
    "  sleep MS        pump the queue for MS milliseconds\n"
    "One line per answer is printed (\"attach 1\", \"reply 0 2\", \"status 2\").\n";

constexpr plat::DWORD kWaitMs = 10000;

// Logs the server's notices as JSON lines.
class Log : public EngineConsumer {
 public:
  FILE* file = nullptr;
  int ended = 0;  // (1, 1) seen
  void OnReply(int what, int64_t result) override {
    if (what >= static_cast<int>(WM_ENGINE_CALL)) return;  // ATTACH and CLIENT: printed by init
    std::printf("reply %d %lld\n", what, static_cast<long long>(result));
    std::fflush(stdout);
    if (what == 1 && result == REPLY_ENDED) ended = 1;
  }
  void OnWaiting() override { Write("waiting", 0); }
  void OnPurged() override { Write("purged", 1); }
  void OnParam(int which, int64_t v) override { Write(which == 1 ? "pitch" : "speed", v); }
  void OnNotif(int code, int64_t v) override { Write(("notif" + std::to_string(code)).c_str(), v); }
  void Write(const char* ev, int64_t value) {
    if (file == nullptr) return;
    std::fprintf(file, "{\"ev\":\"%s\",\"value\":%lld}\n", ev, static_cast<long long>(value));
    std::fflush(file);
  }
};

// UTF-8 to CP866; a character CP866 lacks becomes a blank (*missing counts them).
bool to_cp866(const std::string& in, std::string* out, int* missing) {
  iconv_t cd = iconv_open("CP866", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out->clear();
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  std::vector<char> buf(in.size() * 2 + 16);
  while (left > 0) {
    char* dst = buf.data();
    size_t room = buf.size();
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out->append(buf.data(), static_cast<size_t>(dst - buf.data()));
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // An unknown or broken sequence: one blank for it.
    size_t n = 1;
    while (n < left && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) ++n;
    src += n;
    left -= n;
    out->push_back(' ');
    ++*missing;
  }
  iconv_close(cd);
  return true;
}

int fail(const std::string& why) {
  std::fprintf(stderr, "zephal-client: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string server, voice = "default", log_path;
  bool attach = false;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--attach") {
      attach = true;
    } else if ((a == "--server" || a == "--voice" || a == "--log") && i + 1 < argc) {
      (a == "--server" ? server : a == "--voice" ? voice : log_path) = argv[++i];
    } else if (a.rfind("--", 0) == 0) {
      std::fputs(kUsage, stderr);
      return fail("unknown option " + a);
    } else {
      break;
    }
  }
  if (i >= argc) {
    std::fputs(kUsage, stderr);
    return fail("no action given");
  }
  if (server.empty() && !attach) server = "SORELDA_RUS";
  Log log;
  if (!log_path.empty() && (log.file = std::fopen(log_path.c_str(), "w")) == nullptr)
    return fail("cannot write " + log_path);
  EngineClient client(&log);
  bool connected = false;
  auto print = [](const char* what, long long v) {
    std::printf("%s %lld\n", what, v);
    std::fflush(stdout);
  };
  auto need = [&](int k) {
    if (i + k >= argc) {
      fail(std::string("action ") + argv[i] + " needs a value");
      return false;
    }
    return true;
  };
  int missing = 0;
  auto speak = [&](const std::string& utf8) {
    std::string bytes;
    if (!to_cp866(utf8, &bytes, &missing)) return fail("no UTF-8 to CP866 conversion (iconv)") == 0;
    if (missing > 0) log.Write("missing", missing);
    long long r = -5;
    for (int tries = 0; tries < 200 && r == ENGINE_ERR_TEXT_PENDING; ++tries) {
      r = client.Speak(bytes);
      if (r == ENGINE_ERR_TEXT_PENDING) client.Pump(50);
    }
    print("speak", r);
    return true;
  };
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a != "init" && a != "sleep" && !connected) return fail("action " + a + " before init");
    if (a == "init") {
      if (attach ? !client.Attach() : !client.Start(server.c_str())) return fail(client.error());
      int64_t at = -99, cl = -99, ready = -1;
      if (!client.Connect(&at, &cl)) return fail(client.error());
      print("attach", at);
      print("client", cl);
      if (at != 1 || cl != 1) return fail("the server refused this client");
      print("init", client.Init(voice.c_str()));
      ready = client.Pump(kWaitMs, CALL_INIT);
      if (ready != REPLY_READY) return fail("the engine did not start (see its error output)");
      connected = true;
    } else if (a == "speak") {
      if (!need(1) || !speak(argv[++i])) return 1;
    } else if (a == "speak-file") {
      if (!need(1)) return 1;
      std::ifstream in(argv[++i], std::ios::binary);
      if (!in) return fail(std::string("cannot read ") + argv[i]);
      std::stringstream s;
      s << in.rdbuf();
      if (!speak(s.str())) return 1;
    } else if (a == "pause" || a == "resume" || a == "purge" || a == "status" || a == "wake") {
      int code = a == "pause" ? CALL_PAUSE : a == "resume" ? CALL_RESUME : a == "purge" ? CALL_PURGE
                 : a == "status" ? CALL_STATUS : CALL_WAKE;
      print(a.c_str(), client.Call(code));
    } else if (a == "speed" || a == "pitch" || a == "gain") {
      if (!need(1)) return 1;
      int code = a == "speed" ? CALL_SET_SPEED : a == "pitch" ? CALL_SET_PITCH : CALL_SET_GAIN;
      print(a.c_str(), client.Call(code, std::atoi(argv[++i])));
    } else if (a == "stop" || a == "wait-end") {
      if (a == "stop" && client.Call(CALL_STOP) == -99) return fail("the server did not answer the stop");
      for (plat::DWORD t = 0; !log.ended && t < kWaitMs; t += 100) client.Pump(100);
      if (!log.ended) return fail("the run did not end with (1, 1)");
    } else if (a == "wait-idle") {
      bool idle = false;
      for (plat::DWORD t = 0; !idle && t < kWaitMs; t += 100) {
        idle = client.Call(CALL_STATUS) == ENGINE_IDLE;
        if (!idle) client.Pump(100);
      }
      if (!idle) return fail("the engine did not become idle");
    } else if (a == "sleep") {
      if (!need(1)) return 1;
      client.Pump(static_cast<plat::DWORD>(std::atoi(argv[++i])));
    } else {
      std::fputs(kUsage, stderr);
      return fail("unknown action " + a);
    }
  }
  client.Close();
  if (log.file != nullptr) std::fclose(log.file);
  return 0;
}
