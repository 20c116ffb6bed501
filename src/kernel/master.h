// The master state machine: one path per stack, its state and task mode, and
// the handlers that turn client commands, task commands and the kernel's
// acknowledgements into requests to the kernel, answers and notifications.
#pragma once
#include <cstdint>
#include "kernel/master_msg.h"

// Path states.
enum : int {
  SYC_PATH_INIT = 0, SYC_PATH_BASE = 1, SYC_PATH_REPLAY = 2, SYC_PATH_SPELL = 3, SYC_PATH_HOLD = 4,
  SYC_PATH_REPLAY_1 = 5, SYC_PATH_SPELL_1 = 6, SYC_PATH_REPLAY_2 = 7, SYC_PATH_SPELL_2 = 8,
  SYC_PATH_GUIDE = 9, SYC_PATH_NO_FACLT = 10, SYC_PATH_FIN = 11, SYC_PATH_STATES = 12,
};
// Path modes.
enum : int {
  SYC_PMODE_FREE = 0, SYC_PMODE_HOLD = 1, SYC_PMODE_STANDARD = 2, SYC_PMODE_PASS = 3,
  SYC_PMODE_PAUSE = 4, SYC_PMODE_REPLAY = 5, SYC_PMODE_JUMP = 6, SYC_PMODE_RAPIDE_AV = 7,
  SYC_PMODE_RAPIDE_AR = 8, SYC_PMODE_EPELLATION = 9, SYC_PMODE_REPLAY_AFTER = 10,
  SYC_PMODE_COUNT = 11,
};

constexpr int SYC_SWITCH_MAX = 128;  // payload bytes a stored switch signal keeps

struct SycEndpoint {
  int32_t stack;  // 0 free
  int32_t path;   // -1 none
  char name[128];
};

struct SycPath {
  int32_t flow;
  int32_t in_endpoint, out_endpoint;
  int32_t previous;
  int32_t user_value;
  int32_t route, value;         // answer once the path is set up
  uint8_t time[12];             // time stamp of the command being served
  int32_t mark;
  int32_t saved_state;
  int32_t saved_route, saved_value;
  uint8_t guide_time[12];
  int32_t spell_mark;
  int32_t guide_state;
  int32_t doubling;
  int32_t memo_valid;
  int16_t expected;             // sequence number awaited
  int32_t state;
  int32_t mode;
  int32_t paused;
  int32_t cycle_paused;         // this replay, spelling or guide cycle sent the PAUSE
  int32_t switch_state;
  struct {
    int16_t route, ident, set, task, value, sequence;
    int32_t length;
    uint8_t payload[SYC_SWITCH_MAX];
  } stored;
};

struct SycPathStack {
  int32_t count;    // 0 or 1
  int32_t current;  // -1 none
  SycPath path;
  int32_t spare[2];
};

// Process-wide master state, reset by SycMasterInit.
struct SycMasterState {
  SycEndpoint in, out;
  SycPathStack stacks[3];
  int16_t sequence = 0;   // last request number
  int purge_pause = 1;
};
extern SycMasterState syc_master;

using SycMasterHandler = void (*)(SycMasterMsg* msg, SycPath* path);
// The three dispatch tables (master_tables.cpp): requests and commands without
// a path (by kind), with a path (by kind and state), acknowledgements and
// answers with a path.
extern const SycMasterHandler syc_master_nopath[SYC_CMD_LIMIT];
extern const SycMasterHandler syc_master_requests[SYC_CMD_LIMIT][SYC_PATH_STATES];
extern const SycMasterHandler syc_master_acks[SYC_CMD_LIMIT][SYC_PATH_STATES];

// Sets up endpoints and stacks and creates the start path (BASE, STANDARD,
// flow 0); sets the link's polling and active flags. 1, or 0.
int SycMasterInit();
void SycMasterStep(SycMasterMsg* msg);
// One step of the machine; afterwards the message's class is NUL.
void SycMasterDispatch(SycMasterMsg* msg);
// A new path on the stack, bound to the endpoints named (null: the previous
// path's); names compare as strings, "" included. The index or -1.
int SycMasterNewPath(int user_value, int stack, const char* in_name, const char* out_name,
                     int route, int value);
int SycMasterPopPath(int stack);
// Live paths; with none, 0 when "/u" gave a descriptor number, else -1.
int SycMasterPathCount();
void SycMasterHoldAll();
int SycMasterRoleIndex(int role_bit);
void SycMasterDump();
void SycMasterStateName(const SycPath* path);
const char* SycModeName(int mode);
// The 44-byte MODE block and the next mode of a path mode.
const int32_t* SycMasterModeBlock(int mode);
int SycMasterNextMode(int mode);

// Handlers named in the tables.
void SycMasterPass(SycMasterMsg*, SycPath*);
void SycMasterSend(SycMasterMsg*, SycPath*);
void SycMasterToApl(SycMasterMsg*, SycPath*);
void SycMasterBadMsg(SycMasterMsg*, SycPath*);
void SycMasterNoAction(SycMasterMsg*, SycPath*);
// A PARAM acknowledgement during a replay: a good one is answered as by
// SycMasterNoAction, a failed one reported as by SycMasterBadMsg.
void SycMasterParamAck(SycMasterMsg*, SycPath*);
void SycMasterSetFlag(SycMasterMsg*, SycPath*);
void SycNoUnload(SycMasterMsg*, SycPath*);
void SycMasterPauseReq(SycMasterMsg*, SycPath*);
void SycMasterRepriseReq(SycMasterMsg*, SycPath*);
void SycMasterParamReq(SycMasterMsg*, SycPath*);
void SycMasterAnswer(SycMasterMsg*);
void Rpmrk(SycMasterMsg*, SycPath*);
void Rpmem(SycMasterMsg*, SycPath*);
void Rpmod(SycMasterMsg*, SycPath*);
void Rpdbl(SycMasterMsg*, SycPath*);
void Rpile(SycMasterMsg*, SycPath*);
void Spmrk(SycMasterMsg*, SycPath*);
void Spmem(SycMasterMsg*, SycPath*);
void Spmod(SycMasterMsg*, SycPath*);
void Spdbl(SycMasterMsg*, SycPath*);
void Spile(SycMasterMsg*, SycPath*);
void FinSp(SycMasterMsg*, SycPath*);
void Finmd(SycMasterMsg*, SycPath*);
void Finch(SycMasterMsg*, SycPath*);
void Purge(SycMasterMsg*, SycPath*);
void Swsgn(SycMasterMsg*, SycPath*);
void Swrqt(SycMasterMsg*, SycPath*);
void Swack(SycMasterMsg*, SycPath*);
void Exchm(SycMasterMsg*, SycPath*);
void Rechm(SycMasterMsg*, SycPath*);
void Crchm(SycMasterMsg*, SycPath*);
void Gdmrk(SycMasterMsg*, SycPath*);
void Ntfmk(SycMasterMsg*, SycPath*);
void Gdchm(SycMasterMsg*, SycPath*);
