// An engine server for the speech layer's tests whose audio comes before its
// answers: it answers ATTACH, CLIENT and the calls as the server does, and
// sends a text's whole utterance (EARLY_AUDIO_BYTES of samples, then its
// end) to the client before it answers the text's CALL_SPEAK, with
// SMTO_NORMAL, so that it serves the client's calls meanwhile. A CALL_SPEAK
// that comes during an utterance is answered at once; its utterance follows
// the one under way. Each call's code is written as a line to calls.txt in
// the current folder (the server's data folder).
#include <cstdio>
#include <vector>

#include "platform/mapping.h"
#include "platform/window.h"
#include "server/engine_calls.h"
#include "server/engine_protocol.h"

using namespace plat;

namespace {

constexpr size_t EARLY_AUDIO_BYTES = 2560;

struct Server {
  HWND window = 0;
  HWND client = 0;
  DWORD client_thread = 0;
  uint8_t* view = nullptr;
  int utterances = 0;  // asked for and not yet sent
  bool sending = false;
} server;

void note(int code) {
  if (FILE* f = std::fopen("calls.txt", "a")) {
    std::fprintf(f, "%d\n", code);
    std::fclose(f);
  }
}

void send(UINT message, LPARAM l) {
  LRESULT r = 0;
  SendMessageTimeout(server.client, message, 0, l, SMTO_NORMAL, 5000, &r);
}

// Sends the utterances asked for, one after the other.
void speak() {
  server.sending = true;
  std::vector<uint8_t> samples(EARLY_AUDIO_BYTES, 1);
  while (server.utterances > 0) {
    --server.utterances;
    COPYDATASTRUCT cd{AUDIO_CD_SAMPLES, static_cast<DWORD>(samples.size()), samples.data()};
    send(WM_COPYDATA, reinterpret_cast<LPARAM>(&cd));
    send(WM_AUDIO_END, 0);
  }
  server.sending = false;
}

LRESULT proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_ENGINE_ATTACH:
      server.view = static_cast<uint8_t*>(MapViewOfFile(static_cast<HANDLE>(w), FILE_MAP_ALL_ACCESS, 0, 0));
      server.client_thread = static_cast<DWORD>(l);
      PostThreadMessage(server.client_thread, WM_ENGINE_REPLY, WM_ENGINE_ATTACH, server.view ? 1 : -1);
      return 0;
    case WM_ENGINE_CLIENT:
      PostThreadMessage(server.client_thread, WM_ENGINE_REPLY, WM_ENGINE_CLIENT, 1);
      return 0;
    case WM_ENGINE_CALL: {
      const int code = static_cast<int>(w & 0xFFFF);
      note(code);
      if (code == CALL_INIT && server.view != nullptr) {
        server.client = reinterpret_cast<zephalParam*>(server.view)->client_window;
        PostThreadMessage(server.client_thread, WM_ENGINE_REPLY, CALL_INIT, REPLY_READY);
      }
      if (code == CALL_SPEAK) {
        ++server.utterances;
        if (!server.sending) speak();
      }
      return code == CALL_STATUS ? int{ENGINE_IDLE} : int{ENGINE_OK};
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(hwnd, message, w, l);
  }
}

}  // namespace

int main() {
  WNDCLASS wc{0, proc, ENGINE_WINDOW_CLASS};
  if (!RegisterClass(&wc)) return 1;
  server.window = CreateWindowEx(0, ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE, 0, 0, 0, 1, 1, 0, nullptr, nullptr,
                                 nullptr);
  if (server.window == 0) return 1;
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0) > 0) DispatchMessage(&msg);
  if (server.view != nullptr) UnmapViewOfFile(server.view);
  return 0;
}
