// The channel definition file ("canaux.dsc"): for one process, the tasks of
// each set (IN, SYN, OUT) in data-flow order, each set's schedule, external
// line and voices, and the parameter string of its tasks; parsed into one
// SycCanaux record in static data segment 1. This build runs one channel per
// set: channel and connection lines are refused.
//
// The loader works on a per-run copy of the module table (canaux_modules):
// it names each module by the first word of its banner, clears the init and
// end entries of the modules no task line uses and lends the null module's
// I/O entries to the used ones. The program's own table is never changed, so
// several kernel runs in one process stay independent.
#pragma once
#include <cstddef>
#include <cstdint>
#include "kernel/module.h"
#include "kernel/static_data.h"
#include "kernel/voice_file.h"

constexpr int SYC_CANAUX_TASKS = 32;   // most tasks of a set
constexpr int SYC_CANAUX_LINE = 128;   // external line names this long are warned about
constexpr const char* SYC_CANAUX_DEFAULT_FILE = "canaux.dsc";

// Schedules of a set.
enum : int32_t { SYC_SCHED_STANDARD = -1, SYC_SCHED_PASSED = -2, SYC_SCHED_NONE = 0 };
// Voice flags of a set.
enum : int32_t { VOX_FLAG_OFF = 0, VOX_FLAG_FIRST = 1, VOX_FLAG_MORE = 2, VOX_FLAG_AFTER = 3 };

// One channel of a set (72 words).
struct SycChannel {
  int32_t count;                        // task count
  int32_t modules[SYC_CANAUX_TASKS];    // module row of each task
  int32_t line;                         // external line name: offset in segment 0, 0 none
  int32_t method;                       // SYC_ITF_SYC, _NBLK, _PLAIN, _NULL or _BUFT
  int32_t voice_flags[MAX_SYC_VOX];     // VOX_FLAG_* per voice
  int32_t params;                       // parameter string: offset in segment 1, 0 none
};
static_assert(sizeof(SycChannel) == 288);

// The parsed channel file (10,372 bytes, the layout of a saved base).
struct SycCanaux {
  int32_t module_flags[MAX_SYC_MODULE][MAX_SYC_VOX];  // merged voice flags per module row
  int32_t module_used[MAX_SYC_MODULE];                // 1 when a task line names the module
  int32_t set_defined[SYC_SET_COUNT];
  int32_t channels[SYC_SET_COUNT];                    // always 1
  int32_t schedule[SYC_SET_COUNT];                    // SYC_SCHED_* or 50..1000 ms
  SycChannel set[SYC_SET_COUNT];
};
static_assert(sizeof(SycCanaux) == 10372);
static_assert(offsetof(SycCanaux, module_used) == 9216 && offsetof(SycCanaux, set_defined) == 9472);
static_assert(offsetof(SycCanaux, channels) == 9484 && offsetof(SycCanaux, schedule) == 9496);
static_assert(offsetof(SycCanaux, set) == 9508);

// Version entry of one module: the heap copy of its banner (null when the
// banner is a single word), its version text and the rest of the banner.
struct SycModuleVersion {
  char* copy;
  const char* version;
  const char* rest;
};

// Process-wide state of the loader: one record, reset by canaux_reset.
struct SycCanauxState {
  SycModule modules[MAX_SYC_MODULE] = {};  // this run's copy of the module table
  int count = 0;                           // modules in the copy
  SycModuleVersion* versions = nullptr;    // one entry per module (heap)
  int32_t record = 0;                      // offset of the SycCanaux in segment 1
  int32_t stdname = 0;                     // offset of the standard line name in segment 0
};
extern SycCanauxState syc_canaux;

// Frees the version table and forgets the copy (the kernel's close calls it;
// the module names then are gone).
void canaux_reset();
// Copies the module table (at most MAX_SYC_MODULE rows, the null module last)
// into this run's copy. canaux_load does it with the program's table.
int canaux_use_modules(SycModule* const* table, int count);
// This run's module table (count rows), null before canaux_load.
SycModule* canaux_modules(int* count);

// Names every module of the copy by the first word of its banner and builds
// the version table. Returns 1, or 0 (level-5 message).
int module_versions();
// Loads the channel file for the process (null: the whole file) from name,
// else the resource "Syc.CanauxDsc", else "canaux.dsc", searched in the
// current folder and then "/usr/local/lib/synth", with the program's module
// table. Returns the record, or null after a level-5 message.
SycCanaux* canaux_load(const char* process, const char* name);
// The same with a module table of the caller's.
SycCanaux* canaux_load_with(SycModule* const* table, int count, const char* process,
                            const char* name);
// Static-data reader of the channel file (SycStadReader); user data: the
// process name or null. Reads against canaux_modules.
int canaux_read(int segment, SycStad* stad, void* user);
// Text of a schedule as the dump writes it ("standard syc scheduling" ...).
const char* canaux_schedule_text(int32_t schedule, char* buffer, size_t size);
