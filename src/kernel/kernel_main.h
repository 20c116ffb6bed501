// The kernel's entry: options, start-up (configuration, static data, modules,
// sets and tasks, lines), the run and the close. All kernel state lives in
// one record that SykInit resets, so several runs in one process are
// independent.
#pragma once
#include <cstdint>
#include "kernel/message.h"
#include "kernel/module.h"

constexpr int SYK_TASK_ARGS = 16;  // most words of a task's argument vector

// Kernel options (SykOptions). Null: not given; "" for "/d" or "/s" without
// a file: the default base file.
struct SykOptionsRec {
  const char* program;   // "/P"
  const char* process;   // "/p"
  const char* resource;  // "/r"
  const char* channels;  // "/c"
  const char* voices;    // "/v"
  const char* load;      // "/d"
  const char* generate;  // "/s"
  int32_t numbers[2];    // segment sizes ("/s") or shared-memory identifiers ("/d shm")
  const char* input;     // "/i"
  const char* output;    // "/o"
  const char* errors;    // "/e"
  int banner;            // "/w"
};

// A side line of the master link ("/a", "/u"): a descriptor or a file name.
struct SykSideLine {
  int fd = -1;
  char name[260] = "";
};

// Hooks a host sets before a run; the defaults sleep for the wait and do
// nothing when idle.
struct SykHooks {
  void (*wait)(int ms) = nullptr;  // wait at most ms for the next tick or the hand-over event
  void (*idle)() = nullptr;        // called when nothing was ready
};
extern SykHooks syk_hooks;

struct SycKernelState {
  const char* program = "DIVI32";  // name used in messages
  char program_copy[260] = "";
  SykOptionsRec* options = nullptr;
  SykSideLine side_a, side_u;
  SycSet sets[SYC_SET_COUNT] = {};
  int32_t schedule[SYC_SET_COUNT] = {-1, -2, -2};
  int tick_period = 0;      // smallest period, ms (0: none)
  int periodic_sets = 0;
  int running = 0;          // the run lasts
  void* window = nullptr;   // client window given to SycMain
  int threaded = 0;
  int generating = 0;       // "/s": a base is being generated
  int modules_done = 0;     // modules whose ModInit succeeded (table prefix)
  int mod_argc = 0;
  const char* const* mod_argv = nullptr;
  int initialised = 0;      // SykInit succeeded, SykClose not yet run
  int lost = 0;             // a channel was lost, or no task could run (kept after the close)
  int bad_options = 0;      // SykInit failed on the kernel options themselves
  // Scheduler.
  int last_set = 0;
  int paused = 0;
  int16_t pause_number = 0;
  int run = 0;
  int active = 0;
  int master_due = 0;
  int periodic_due = 0;
  SycTime tick_mark{0, 0};
  int served = 0;
  const SycTask* last_traced = nullptr;
  int role_set[4] = {-1, -1, -1, -1};
  int role_index[4] = {-1, -1, -1, -1};
};
extern SycKernelState syc_kernel;

// Flags of SycMain.
enum : int { SYC_MAIN_INIT = 1, SYC_MAIN_RUN = 2, SYC_MAIN_CLOSE = 4 };

// Runs the steps the flags ask for, in order. 0, or 1 when initialisation failed.
int SycMain(int argc, const char* const* argv, void* window, int flags, int threaded);
// Fills the options from argv (from the second word to the end or "/m");
// side lines and trace levels go to the kernel state. 1, or 0 (message written).
int SykOptions(SykOptionsRec* options, int argc, const char* const* argv, int* mod_first);
// Cuts text in place into argv[1..] (at most 15 words, '#' starts a comment);
// *argc = 1 + words. 1 when a word was found, else 0.
int SykSplitParams(char* text, int* argc, char** argv);
void SykBanner();
int SykInit(int argc, const char* const* argv);
void SykRun();
void SykClose();
// Opens the external input (and, when not already open, the lines between
// sets and the external output), sets limits, pass links, roles and activity.
int SykOpenLines(const char* input, const char* output);
// Creates the sets and their tasks from the loaded channel record. 1, or 0.
int SykBuildSets();
// Opens the rings between sets and the external output: before the tasks open.
int SykOpenRings(const char* output);
// Frees the sets and tasks (closing every line still open).
void SykFreeSets();
