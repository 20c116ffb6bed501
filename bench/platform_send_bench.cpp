// Round trips of sends between processes and threads, WM_COPYDATA
// throughput, and the lateness of a 30 ms timer.
// The program starts a copy of itself ("peer WINDOW") as the other process.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/objects.h"
#include "platform/window.h"

using namespace plat;

namespace {

// One window procedure serves the main thread, a second thread and a second process, and the
// benchmarks time SendMessage calls to the latter two. The peer announces its window by posting
// READY, answers ECHO and WM_COPYDATA from its message loop, and leaves on EXIT. Peer and thread
// are started on first use and kept for later runs, so their start-up stays out of the timed
// loops.
enum : UINT { READY = WM_APP + 1, ECHO = WM_APP + 2, EXIT = WM_APP + 3 };

// Set by READY; while it is zero, there is no peer to send to.
HWND peer_window = 0;
HWND own_window = 0;
PROCESS_INFORMATION peer_info{};

LRESULT proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case READY: peer_window = static_cast<HWND>(wp); return 0;
    // The sum shows that the receiver handled the message: 5 and 1 return 6.
    case ECHO: return static_cast<LRESULT>(wp) + lp;
    case WM_COPYDATA: return static_cast<LRESULT>(reinterpret_cast<const COPYDATASTRUCT*>(lp)->cbData);
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

HWND make_window() {
  // A static initializer runs once per process even when two threads arrive together, so the class
  // is registered a single time.
  static bool registered = [] {
    WNDCLASS wc{0, proc, "SoreldaBench"};
    return RegisterClass(&wc) != 0;
  }();
  return registered ? CreateWindowEx(0, "SoreldaBench", "bench", 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr) : 0;
}

// The window must exist before READY is posted, since the message carries its handle.
int run_peer(HWND parent) {
  HWND hwnd = make_window();
  if (!hwnd || !PostMessage(parent, READY, hwnd, 0)) return 1;
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0)) {
    if (msg.message == EXIT) break;
    DispatchMessage(&msg);
  }
  return 0;
}

bool start_peer() {
  if (peer_window) return true;
  own_window = make_window();
  std::string arg = std::to_string(own_window);
  const char* argv[] = {"platform_send_bench", "peer", arg.c_str(), nullptr};
  if (!CreateProcess("/proc/self/exe", argv, nullptr, &peer_info)) return false;
  // Bounds the wait: if READY has not come after ten seconds, WM_TIMER ends the loop below and the
  // function returns false.
  SetTimer(own_window, 1, 10000, nullptr);
  MSG msg;
  while (!peer_window && GetMessage(&msg, 0, 0, 0) && msg.message != WM_TIMER) DispatchMessage(&msg);
  KillTimer(own_window, 1);
  return peer_window != 0;
}

void BM_SendRoundTripBetweenProcesses(benchmark::State& state) {
  if (!start_peer()) {
    state.SkipWithError("peer did not start");
    return;
  }
  WPARAM i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(SendMessage(peer_window, ECHO, i++, 1));
}
BENCHMARK(BM_SendRoundTripBetweenProcesses);

void BM_CopyDataBetweenProcesses(benchmark::State& state) {
  if (!start_peer()) {
    state.SkipWithError("peer did not start");
    return;
  }
  std::vector<char> bytes(static_cast<size_t>(state.range(0)), 'x');
  COPYDATASTRUCT cds{1, static_cast<DWORD>(bytes.size()), bytes.data()};
  for (auto _ : state)
    benchmark::DoNotOptimize(SendMessage(peer_window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CopyDataBetweenProcesses)->Arg(4096)->Arg(1 << 20);

HWND thread_window = 0;
HANDLE thread_ready = 0;

DWORD thread_loop(void*) {
  // Created on this thread because a window's messages go to the thread that made it. The event is
  // set only afterwards, so the waiting thread reads a filled-in thread_window.
  thread_window = make_window();
  SetEvent(thread_ready);
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
  return 0;
}

void BM_SendRoundTripBetweenThreads(benchmark::State& state) {
  // The library may call this function several times; the event handle doubles as the mark that
  // the thread already runs.
  if (!thread_ready) {
    thread_ready = CreateEvent(TRUE, FALSE);
    CreateThread(thread_loop, nullptr, nullptr);
    WaitForSingleObject(thread_ready, INFINITE);
  }
  WPARAM i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(SendMessage(thread_window, ECHO, i++, 1));
}
BENCHMARK(BM_SendRoundTripBetweenThreads);

// How late a 30 ms timer fires, in microseconds past its period.
void BM_Timer30msLateness(benchmark::State& state) {
  double late_total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    uintptr_t id = SetTimer(0, 0, 30, nullptr);
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0) && msg.message != WM_TIMER) {
    }
    KillTimer(0, id);
    // An elapsed time of 30.25 ms adds 250 microseconds.
    late_total += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() - 30000;
  }
  state.counters["late_us"] = late_total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Timer30msLateness)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  // Checked before the benchmark library sees the arguments, so that the child process becomes a
  // peer and runs no benchmarks.
  if (argc == 3 && !std::strcmp(argv[1], "peer")) return run_peer(static_cast<HWND>(std::strtoul(argv[2], nullptr, 0)));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (peer_window) {
    PostMessage(peer_window, EXIT, 0, 0);
    // A peer that has not ended within five seconds of EXIT is killed.
    if (WaitForSingleObject(peer_info.hProcess, 5000) != WAIT_OBJECT_0) kill(peer_info.dwProcessId, SIGKILL);
  }
  return 0;
}
