// Modules, tasks and sets: the entry-point descriptor every module offers,
// the module table, the task context handed to every entry and stream
// operation, the per-set record, master roles, interrupt codes, the
// parameter block, and the two ways of speaking to the master.
#pragma once
#include <cstdint>
#include "kernel/item.h"
#include "kernel/master_msg.h"
#include "kernel/message.h"

struct SycTask;

constexpr int MAX_SYC_MODULE = 64;
constexpr int SYC_VOICE_FLAGS = 36;  // one flag per voice index

// Entry points of one module, in this order; any entry may be null. Entries
// OpenIn ... PutItem are the module's own external I/O ("plain" lines).
struct SycModule {
  // 1 ok, 0 failure (start-up aborts).
  int (*ModInit)(const int32_t* voice_flags, int argc, const char* const* argv);
  // 1 ok, 0 failure (start-up aborts).
  int (*TaskOpen)(SycTask* task, const int32_t* voice_flags, int argc, const char* const* argv);
  // The task's status word (0 when nothing happened).
  int (*TaskRun)(SycTask* task);
  void (*TaskClose)(SycTask* task);
  void (*ModTerm)();
  // Non-zero when the task accepted the interrupt, 0 otherwise.
  int (*TaskIntr)(SycTask* task, int code, void* data);
  // Banner: the module's name, then optionally a version and a free text;
  // the channel file loader replaces it by its first word.
  const char* Name;
  // Input handle or null.
  void* (*OpenIn)(SycTask* task, const char* name);
  void (*CloseIn)(SycTask* task, void* handle);
  // Next item; a payload item comes with a positive length and data 0.
  SycItem (*GetItem)(SycTask* task, void* handle);
  // Copies the next n payload bytes of the item last read; returns the count.
  int (*GetData)(SycTask* task, void* handle, int n, void* buffer);
  // Output handle or null.
  void* (*OpenOut)(SycTask* task, const char* name);
  void (*CloseOut)(SycTask* task, void* handle);
  // Bytes written or -1.
  int (*PutItem)(SycTask* task, void* handle, SycItem item);
};

// The module table is static data of the executable (the server, or a test
// with its own modules); it ends with the null module, whose I/O entries are
// the plain item reader and writer and which stands for no task at all.
extern SycModule* syc_module_table[];
extern int syc_module_count;
extern SycModule syc_null_module;

// Sets.
enum : int { SYC_SET_IN = 0, SYC_SET_SYN = 1, SYC_SET_OUT = 2, SYC_SET_COUNT = 3 };

// Master roles (bits of SycTask::roles).
enum : int { SYC_ROLE_SYNCHRO = 1, SYC_ROLE_MARK = 2, SYC_ROLE_MEMO = 4, SYC_ROLE_FOURTH = 8 };

// Task modes set by the master; also the answers of SykGo.
enum : int {
  SYC_MODE_STANDARD = 0, SYC_MODE_CONTINUE = 1, SYC_MODE_PASS = 2, SYC_MODE_PAUSE = 3,
  SYC_MODE_REPETITION = 4, SYC_MODE_SAUT = 5, SYC_MODE_RAPIDE_AV = 6, SYC_MODE_RAPIDE_AR = 7,
  SYC_MODE_EPELLATION = 8,
};

// Go states.
enum : int { SYC_GO_NORMAL = 0, SYC_GO_RESUMED = 1, SYC_GO_FULL = 2, SYC_GO_STOPPED = 3 };

// Interrupt codes passed to TaskIntr.
enum : int {
  SYC_INT_SYNCHRO = 0, SYC_INT_MARK = 1, SYC_INT_PAUSE = 2, SYC_INT_REPRISE = 3,
  SYC_INT_PARAM = 4, SYC_INT_MEMO = 5, SYC_INT_CLEAR = 6, SYC_INT_RESET = 7, SYC_INT_ACK = 8,
};

// Transfer methods of a line.
enum : int {
  SYC_ITF_SYC = 0,      // "syc": binary item file, blocking reads
  SYC_ITF_SYC1 = 1,     // binary item file, blocking reads
  SYC_ITF_NBLK = 2,     // "syc_nblk": binary item file, single reads
  SYC_ITF_STATE = 3,    // binary input state without an opened file
  SYC_ITF_PLAIN = 10,   // "plain": the module's own I/O entries
  SYC_ITF_BUFT = 50,    // ring buffer between two tasks
  SYC_ITF_NULL = 99,    // "null": reads give nothing, writes are dropped
};

// Context of one task, zero-filled at creation. Stream handles are indices
// into the process-wide handle table (kernel/handles.h), 0 for none.
struct SycTask {
  void* own;                 // private data block (SycOpen)
  SycModule* module;
  const char* name;          // the module's name
  int32_t roles;             // SYC_ROLE_* bits, set by SycOpen
  int32_t set;               // SYC_SET_*
  int32_t channel;           // always 0
  int32_t index;             // position in its set, from 0
  const int32_t* pause;      // the kernel's pause flag; SykGo answers PAUSE while set
  int32_t idle;              // 1 when the last read found the input empty
  int32_t read_count;        // items read in the current activation
  int32_t put_count;         // items put since the last flush or commit reset
  int32_t go_calls;          // SykGo calls in the current activation
  int32_t flushes;           // flushes in the current activation
  int32_t go_limit;          // largest SykGo calls per activation, -1 none
  int32_t flush_limit;       // largest flushes per activation, -1 none
  int32_t commits;           // commit points in the current activation
  int32_t empty_reads;       // reads that found nothing, current activation
  int32_t fins;              // SYC_FIN items put in the current activation
  int32_t status;            // reason bits + 16 * error number
  int32_t go_flag;           // 1 while the task may read on freely
  int32_t mode;              // SYC_MODE_*
  int32_t go_state;          // SYC_GO_*
  int32_t flow_notice;       // 1: tell the master when the input runs low
  int32_t in_method;         // SYC_ITF_*
  int32_t in_handle;
  int32_t in_pending;        // payload bytes of the current item not consumed; -1 closed
  int32_t out_method;
  int32_t out_handle;
  int32_t out_state;         // -1 closed, 0 open
  int (*next_run)(SycTask*); // TaskRun of the downstream task, or null
  SycTask* next_task;        // the downstream task's context, or null
};

// One set (IN, SYN, OUT). The kernel keeps each set's schedule beside it.
struct SycSet {
  int32_t count;                           // tasks in the set
  int32_t activity;                        // 0 off, 1 active, 2 last active set, < 0 suspended
  SycTime deadline;                        // next periodic deadline
  SycTask** tasks;                         // the task contexts in set order
  const char* line;                        // external line name (IN and OUT sets)
  int32_t voice_flags[SYC_VOICE_FLAGS];
};

// The parameter block of a PARAM request; each task gets its own copy.
struct SycIntParam {
  int16_t sub;     // sub-code
  int16_t value;
  uint8_t rest[268];
};
static_assert(sizeof(SycIntParam) == SYC_MSG_PAYLOAD);

// Builds a command (class CMD) from the task: length 40 + payload length,
// kind, value and answer flag; a payload above 272 bytes is cut to 4. Hands
// it to syc_command_hook (the master link fills the routing part).
void SycCommand(SycTask* task, int value, int answer, int kind, int length, const void* payload);
// Builds an acknowledgement (class ACK, set and task -1) with the given source
// (stack), identifier, second value (sequence), value, kind, status and
// payload (cut as above) and hands it to syc_ack_hook.
void SykAck(int source, int ident, int second, int value, int kind, int status, int length,
            const void* payload);

// Receivers of the messages SycCommand and SykAck build; the master link sets
// them, tests record through them. Null: the message is dropped.
extern void (*syc_command_hook)(SycTask* task, SycMasterMsg* msg);
extern void (*syc_ack_hook)(SycMasterMsg* msg);

// Private data of a task: SycOpen allocates a zeroed block of size bytes and
// records the roles (even when memory is short: then null and a level-4
// message); SycPrivate returns it; SycClose frees it and clears the reference.
void* SycOpen(SycTask* task, int size, int roles);
void* SycPrivate(const SycTask* task);
void SycClose(SycTask* task);

// Module entries for modules with nothing to set up or tear down: the init
// answers 1, the end does nothing.
int SycInitNone(const int32_t* voice_flags, int argc, const char* const* argv);
void SycNothing();
