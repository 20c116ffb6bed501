/*
 * Runs the dialogue between clients and the kernel as one state machine per path.
 * SycMasterDispatch finds the path a message addresses and picks a handler from tables indexed by
 * the message's kind and the path's state. A handler that needs several steps sends a request,
 * stores its sequence number in path->expected and moves the path to a waiting state; the
 * acknowledgement is dispatched later and the next handler carries on. Replay, spelling, flow
 * changes and the switch are built from such chains. Stacks, endpoints and the sequence counter
 * live in syc_master, so SycMasterInit has to run first, once the kernel's input and output sets
 * have their line names.
 */
#include "kernel/master.h"
#include <cstring>
#include "kernel/kernel_main.h"
#include "kernel/master_link.h"
#include "kernel/message.h"

// Each of the three stacks here holds a single path record by value, so pointers to a path stay
// valid while its contents are replaced.
SycMasterState syc_master;

namespace {
// Each row is the payload of a MODE request: 11 words of 4 bytes, hence the 44 in mode_request.
// Rows are indexed by path mode, so their order must follow the SYC_PMODE_ constants.
const int32_t kModeBlocks[SYC_PMODE_COUNT][11] = {
    {0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // FREE
    {0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // HOLD
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // STANDARD
    {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // PASS
    {0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // PAUSE
    {1, 2, 0, 4, 4, 0, 1, 0, 0, 0, 0},  // REPLAY
    {1, 0, 0, 4, 5, 0, 1, 0, 0, 0, 0},  // JUMP
    {1, 0, 0, 4, 6, 0, 1, 0, 0, 0, 0},  // RAPIDE_AV
    {1, 2, 0, 4, 7, 0, 1, 0, 0, 0, 0},  // RAPIDE_AR
    {2, 2, 0, 4, 4, 0, 1, 8, 8, 0, 1},  // EPELLATION
    {1, 2, 0, 4, 4, 0, 0, 0, 0, 0, 0},  // REPLAY_AFTER
};
// The mode that follows when a mode ends, read by Finmd. Spelling (9) gives 10, replay after
// spelling; 10 gives 2, standard; and 2 gives 1, hold, which Finmd treats as the end of the path.
const int kNextModes[SYC_PMODE_COUNT] = {0, 1, 1, 2, 2, 2, 2, 10, 10, 10, 2};

// Indexed by path->state, so the order must match the SYC_PATH_ constants. The leading space and
// trailing comma let SycMasterStateName print the mode straight after.
const char* const kStateNames[] = {" INIT,",    " BASE,",    " REPLAY,",   " SPELL,",
                                   " HOLD,",    " REPLAY_1,", " SPELL_1,", " REPLAY_2,",
                                   " SPELL_2,", " GUIDE,",   " NO_FACLT,", " FIN,"};
// Same order as the rows of kModeBlocks.
const char* const kPathModes[] = {"FREE",  "HOLD",   "STANDARD",  "PASS",      "PAUSE",     "REPLAY",
                                  "JUMP",  "RAPIDE_AV", "RAPIDE_AR", "EPELLATION", "REPLAY_AFTER"};

// Keeps the low 16 bits, in the machine's byte order; memcpy makes it work at any offset of a
// payload.
void put16(uint8_t* p, int v) {
  int16_t w = static_cast<int16_t>(v);
  memcpy(p, &w, 2);
}
void put32(uint8_t* p, int32_t v) { memcpy(p, &v, 4); }

// Finds the stack by address, so it must be given the record inside syc_master; a copy of a path
// matches nothing.
int stack_of(const SycPath* path) {
  for (int s = 0; s < 3; ++s) {
    if (&syc_master.stacks[s].path == path) return s;
  }
  // Stack 2 is the one SycMasterInit fills with the base path.
  return 2;
}

// One counter serves every path, so awaited_ok can recognise an acknowledgement by its number
// alone.
int16_t next_sequence() { return ++syc_master.sequence; }

// Milliseconds from stamp a to stamp b.
int64_t stamp_diff(const uint8_t* b, const uint8_t* a) {
  // A stamp holds whole seconds in bytes 0 to 3 and milliseconds in bytes 4 and 5. From 10 s 900
  // ms to 12 s 100 ms: 2 * 1000 + (100 - 900) = 1200. The result is negative when b is earlier
  // than a.
  int16_t bm, am;
  memcpy(&bm, b + 4, 2);
  memcpy(&am, a + 4, 2);
  return (static_cast<int64_t>(msg_word32(b)) - msg_word32(a)) * 1000 + (bm - am);
}

// A fresh request of the path: route 0, status -2, class RQT, the path's
// stack and path, the next sequence number; queued for the kernel.
int16_t request(SycPath* path, int kind, int answer, const void* payload, int length,
                int stack = -1) {
  // Returns the sequence number; a caller that wants to wait for the acknowledgement stores it in
  // path->expected. The length is not checked here, so it must fit the message's payload.
  SycMasterMsg m{};
  m.length = SYC_MSG_HEADER + length;
  m.stack = static_cast<int16_t>(stack >= 0 ? stack : stack_of(path));
  m.route = 0;
  m.path = 0;
  m.ident = 0;
  m.set = m.task = -1;
  m.status = SYC_MSG_NO_IRQ;
  m.cls = SYC_CLASS_RQT;
  m.answer = static_cast<int16_t>(answer);
  m.kind = static_cast<int16_t>(kind);
  m.sequence = next_sequence();
  if (length > 0) memcpy(m.payload, payload, length);
  SycMasterRequest(&m);
  return m.sequence;
}

// A MEMO request of three {i16, i16, i32} groups; the path waits for it.
void memo_request(SycPath* path, const int g[3][3]) {
  // Three groups of 8 bytes fill the 24 exactly. Storing the new number in path->expected drops
  // any earlier wait: a path waits for one acknowledgement at a time.
  uint8_t p[24];
  for (int i = 0; i < 3; ++i) {
    put16(p + 8 * i, g[i][0]);
    put16(p + 8 * i + 2, g[i][1]);
    put32(p + 8 * i + 4, g[i][2]);
  }
  // The answer flag is 1 because the next handler of the cycle runs only when this request is
  // acknowledged.
  path->expected = request(path, SYC_CMD_MEMO, 1, p, sizeof p);
}

// The mode indexes the table directly, so it must be a valid path mode; SycMasterModeBlock is the
// accessor that checks the range.
void mode_request(SycPath* path, int mode) {
  path->expected = request(path, SYC_CMD_MODE, 1, kModeBlocks[mode], 44);
}

// An answer to the sender of a replay or spelling command.
void answer_saved(SycPath* path, int kind) {
  // A saved value of 0 means that no sender is waiting. The saved fields are left as they are, so
  // a caller that must not answer twice clears them itself.
  if (path->saved_value == 0) return;
  SycMasterMsg a{};
  a.length = SYC_MSG_HEADER;
  a.stack = static_cast<int16_t>(stack_of(path));
  a.route = static_cast<int16_t>(path->saved_route);
  a.set = a.task = -1;
  a.cls = SYC_CLASS_ACK;
  a.answer = 1;
  a.value = static_cast<int16_t>(path->saved_value);
  a.kind = static_cast<int16_t>(kind);
  SycMasterAnswer(&a);
}

// Two traces of a handler: the detailed one from master level 3, the short
// one at level 2.
void say(const char* detail, const char* plain) {
  // From level 3 a null detail prints nothing at all: there is no fallback to the short text.
  if (syc_msg.master_trace >= 3) {
    if (detail != nullptr) SycMessage(MSG_TRACE, "%s", detail);
  } else if (syc_msg.master_trace >= 2) {
    if (plain != nullptr) SycMessage(MSG_TRACE, "%s", plain);
  }
}

// The REPRISE that closes a cycle: only when the cycle itself paused, so a
// client's pause is never lifted behind its back.
void cycle_reprise(SycPath* path) {
  // The flag is cleared first, so a second call in the same cycle sends nothing.
  if (!path->cycle_paused) return;
  path->cycle_paused = 0;
  SycMasterRepriseReq(nullptr, path);
}

// The PAUSE that opens a cycle.
void cycle_pause(SycPath* path) {
  // When the path is already paused, cycle_paused keeps its value: 1 if this cycle paused it
  // earlier, 0 if the pause came from elsewhere. That is what cycle_reprise relies on.
  if (path->paused) return;
  path->cycle_paused = 1;
  SycMasterPauseReq(nullptr, path);
}

// A cycle that fails: answer, back to the saved state, REPRISE.
void cycle_fail(SycPath* path, int kind, const char* detail, const char* plain, bool answer = true) {
  // The answer must go out before saved_route and saved_value are cleared, because answer_saved
  // reads both. Callers that have already answered pass false.
  if (answer) answer_saved(path, kind);
  path->mark = 0;
  path->saved_route = path->saved_value = 0;
  path->doubling = 0;
  path->expected = 0;
  // saved_state was recorded by mark_cycle before the cycle began, or by Rechm from user_value.
  path->state = path->saved_state;
  say(detail, plain);
  cycle_reprise(path);
}

// Resets fields only and sends nothing. The pause flags and switch_state are left to the caller;
// Purge clears switch_state and cycle_paused itself.
void back_to_base(SycPath* path) {
  path->state = SYC_PATH_BASE;
  path->mode = SYC_PMODE_STANDARD;
  path->saved_state = SYC_PATH_BASE;
  path->guide_state = SYC_PATH_BASE;
  path->mark = 0;
  path->saved_route = 0;
  path->doubling = 0;
  path->expected = 0;
}

// Turns the command into a MARK request of that kind at the command's time,
// awaited by the path in the given state.
void mark_request(SycMasterMsg* m, SycPath* path, int mark_kind, int state) {
  // Payload of 16 bytes: a 16-bit zero, the 16-bit mark kind, then the 12-byte stamp. The caller's
  // message is reused, so it keeps its stack, route and value, but its original payload and
  // sequence number are lost.
  uint8_t p[16];
  put16(p, 0);
  put16(p + 2, mark_kind);
  memcpy(p + 4, m->stamp, 12);
  m->status = SYC_MSG_NO_IRQ;
  m->answer = 1;
  m->kind = SYC_CMD_MARK;
  m->cls = SYC_CLASS_RQT;
  memcpy(m->payload, p, sizeof p);
  m->length = SYC_MSG_HEADER + sizeof p;
  m->sequence = next_sequence();
  path->expected = m->sequence;
  path->state = state;
  SycMasterRequest(m);
}

// Starts a replay or spelling: the command becomes a MARK request.
void mark_cycle(SycMasterMsg* m, SycPath* path, int mark_kind, int state) {
  // Rpdbl later measures the delay of a repeated command from this time.
  memcpy(path->time, m->stamp, 12);
  path->mark = 0;
  // Has to be taken before mark_request changes path->state, or cycle_fail would return to a
  // waiting state.
  path->saved_state = path->state;
  path->saved_route = m->route;
  path->saved_value = m->value;
  path->doubling = 0;
  mark_request(m, path, mark_kind, state);
}

// Goes one step further back from the current mark and uses up one pending doubling. With a count
// of 2, Rpmod calls this twice, the count going 2, 1, 0, and only then asks for the replay mode.
// 40 << 16 puts 40 in the high half of the group's 32-bit word.
void Rpmep(SycPath* path) {
  const int g[3][3] = {{100, 0, path->mark}, {100, 1, 40 << 16}, {0, 6, 0}};
  memo_request(path, g);
  path->doubling--;
  path->state = SYC_PATH_REPLAY_2;
}

// The sign of doubling chooses the step of the second group: -1 when positive, -4 otherwise. Each
// call moves the count one towards zero, so 2 becomes 1 and -1 becomes 0. Callers make sure it is
// not 0.
void Spmep(SycPath* path) {
  const int g[3][3] = {{100, 0, path->spell_mark}, {100, path->doubling > 0 ? -1 : -4, 24 << 16},
                       {100, -4, 25 << 16}};
  memo_request(path, g);
  if (path->doubling > 0)
    path->doubling--;
  else
    path->doubling++;
  path->state = SYC_PATH_SPELL_2;
}

// Both tests matter: an acknowledgement of an earlier request carries another number and is
// refused even when its status is good.
bool awaited_ok(const SycMasterMsg* a, const SycPath* path) {
  return a->sequence == path->expected && a->status == SYC_MSG_OK;
}

// Reads 4 bytes at offset at, or gives 0 when the message is too short to hold them: offset 12
// needs 16 bytes of payload. Callers testing for a mark therefore treat a short acknowledgement
// like one without a mark.
int32_t payload_word(const SycMasterMsg* m, int at) {
  return m->length >= SYC_MSG_HEADER + at + 4 ? msg_word32(m->payload + at) : 0;
}

// Pairs a handler's address with the text shown in traces.
struct Named {
  SycMasterHandler handler;
  const char* name;
};
// Serves the traces only. A handler missing from this list still runs normally and is shown as
// "?".
const Named kNames[] = {
    {SycMasterPass, "Pass"},   {SycMasterSend, "Send"},   {SycMasterToApl, "ToApl"},
    {SycMasterBadMsg, "BadMsg"}, {SycMasterNoAction, "NoAction"}, {SycMasterSetFlag, "SetFlag"},
    {SycNoUnload, "NoUnload"}, {SycMasterPauseReq, "PauseReq"}, {SycMasterRepriseReq, "RepriseReq"},
    {SycMasterParamReq, "ParamReq"}, {Rpmrk, "Rpmrk"}, {Rpmem, "Rpmem"}, {Rpmod, "Rpmod"},
    {Rpdbl, "Rpdbl"}, {Rpile, "Rpile"}, {Spmrk, "Spmrk"}, {Spmem, "Spmem"}, {Spmod, "Spmod"},
    {Spdbl, "Spdbl"}, {Spile, "Spile"}, {FinSp, "FinSp"}, {Finmd, "Finmd"}, {Finch, "Finch"},
    {Purge, "Purge"}, {Swsgn, "Swsgn"}, {Swrqt, "Swrqt"}, {Swack, "Swack"}, {Exchm, "Exchm"},
    {Rechm, "Rechm"}, {Crchm, "Crchm"}, {Gdmrk, "Gdmrk"}, {Ntfmk, "Ntfmk"}, {Gdchm, "Gdchm"},
};
const char* handler_name(SycMasterHandler h) {
  for (const Named& n : kNames) {
    if (n.handler == h) return n.name;
  }
  return "?";
}

// Every dispatched handler passes through here. The message header is traced before the call
// because handlers rewrite the message in place; afterwards only the path's state is shown.
void run(SycMasterHandler h, SycMasterMsg* m, SycPath* path) {
  // Read once, so that both halves of the trace are printed or neither is.
  const bool traced = syc_msg.master_trace >= 3;
  if (traced) {
    SycMessage(MSG_TRACE, "%-8s", handler_name(h));
    SykTraceHeader(m);
    SycMasterStateName(path);
    SycMessage(MSG_TRACE, "\n");
  }
  h(m, path);
  if (traced) {
    SycMessage(MSG_TRACE, ">>>%s", handler_name(h));
    SycMasterStateName(path);
    SycMessage(MSG_TRACE, "\n");
  }
}
}  // namespace

// This numbering is not that of the path modes: 0 is STANDARD here but FREE in kPathModes. It is
// meant for the mode of a task, as in SycMasterDump.
const char* SycModeName(int mode) {
  static const char* const kNamesOfModes[] = {"STANDARD",   "CONTINUE", "PASS",
                                              "PAUSE",      "REPETITION", "SAUT",
                                              "RAPIDE_AV",  "RAPIDE_AR", "EPELLATION"};
  return mode >= 0 && mode <= 8 ? kNamesOfModes[mode] : "MODE INCONNU";
}

// An out-of-range mode gets the row of FREE, so the result is never null.
const int32_t* SycMasterModeBlock(int mode) {
  return mode >= 0 && mode < SYC_PMODE_COUNT ? kModeBlocks[mode] : kModeBlocks[0];
}
// An out-of-range mode gives 0, the FREE mode.
int SycMasterNextMode(int mode) {
  return mode >= 0 && mode < SYC_PMODE_COUNT ? kNextModes[mode] : 0;
}

// ---- Paths ------------------------------------------------------------------

int SycMasterInit() {
  // Everything is reset first, so no path or endpoint of an earlier run survives; -1 then marks
  // endpoints without a path and stacks without a current one.
  syc_master = SycMasterState{};
  syc_master.in.path = syc_master.out.path = -1;
  for (SycPathStack& s : syc_master.stacks) {
    s.count = 0;
    s.current = -1;
    s.spare[0] = s.spare[1] = -1;
  }
  // A set without a line gives an empty name, which still matches itself in SycMasterNewPath.
  const char* in_name = syc_kernel.sets[SYC_SET_IN].line ? syc_kernel.sets[SYC_SET_IN].line : "";
  const char* out_name = syc_kernel.sets[SYC_SET_OUT].line ? syc_kernel.sets[SYC_SET_OUT].line : "";
  // Set before the call to SycMasterNewPath, which accepts an endpoint only if it is free (stack
  // 0) or already belongs to the stack asked for.
  syc_master.in.stack = 2;
  snprintf(syc_master.in.name, sizeof syc_master.in.name, "%s", in_name);
  syc_master.out.stack = 2;
  snprintf(syc_master.out.name, sizeof syc_master.out.name, "%s", out_name);
  int index = SycMasterNewPath(0, 2, syc_master.in.name, syc_master.out.name, 0, 0);
  if (index < 0) return 0;
  syk_link.polls = 1;
  syk_link.active = 1;
  // SycMasterNewPath leaves a path on hold with no flow. The base path is put straight into
  // service on flow 0, without the acknowledgement that Exchm handles for other paths.
  SycPath& p = syc_master.stacks[2].path;
  p.flow = 0;
  p.mode = SYC_PMODE_STANDARD;
  p.state = SYC_PATH_BASE;
  return 1;
}

// Creates the path of a stack and binds both endpoints to it. Returns its index, or -1 when the
// stack is out of range or occupied, or when an endpoint does not match.
int SycMasterNewPath(int user_value, int stack, const char* in_name, const char* out_name,
                     int route, int value) {
  // A stack has room for one path record, so a second path is refused until SycMasterPopPath frees
  // it.
  if (stack < 0 || stack > 2 || syc_master.stacks[stack].count > 0) return -1;
  SycPathStack& s = syc_master.stacks[stack];
  const SycPath* previous = s.current >= 0 ? &s.path : nullptr;
  // Gives endpoint index 0 on a match and -1 otherwise. A null name takes over the endpoint of the
  // path below and is refused when there is none.
  auto match = [&](const SycEndpoint& e, const char* name, int previous_endpoint) {
    if (name == nullptr) return previous != nullptr ? previous_endpoint : -1;
    if (strncmp(e.name, name, sizeof e.name) != 0) return -1;
    return e.stack == 0 || e.stack == stack ? 0 : -1;
  };
  int in = match(syc_master.in, in_name, previous ? previous->in_endpoint : -1);
  int out = match(syc_master.out, out_name, previous ? previous->out_endpoint : -1);
  if (in < 0 || out < 0) return -1;
  const int index = 0;
  // Shared state changes only from here on, after both endpoints were accepted, so a refused call
  // leaves everything as it was.
  syc_master.in.stack = syc_master.out.stack = stack;
  syc_master.in.path = syc_master.out.path = index;
  SycPath p{};
  p.flow = -1;
  p.in_endpoint = in;
  p.out_endpoint = out;
  // Must be read before s.current is replaced below; SycMasterPopPath returns to this index.
  p.previous = s.current;
  p.user_value = user_value;
  p.route = route;
  p.value = value;
  p.mode = SYC_PMODE_HOLD;
  p.state = SYC_PATH_INIT;
  s.path = p;
  s.count = 1;
  s.current = index;
  return index;
}

// Returns the index of the path below, or -1 when there is none or the stack is empty or out of
// range. The record's other fields stay in place, so Finch can still use its path pointer
// afterwards.
int SycMasterPopPath(int stack) {
  if (stack < 0 || stack > 2) return -1;
  SycPathStack& s = syc_master.stacks[stack];
  if (s.current < 0) return -1;
  s.path.mode = SYC_PMODE_FREE;
  const int previous = s.path.previous;
  if (s.path.mode == SYC_PMODE_FREE) s.count = 0;
  s.current = previous;
  // Without a path below, the endpoints are unbound: client commands then
  // take the no-path table.
  syc_master.in.path = syc_master.out.path = previous;
  return previous;
}

// Without an active path the result still tells two cases apart: 0 while the "/u" side line is
// open, -1 otherwise. Finch stops the kernel only on -1.
int SycMasterPathCount() {
  int n = 0;
  for (const SycPathStack& s : syc_master.stacks) {
    if (s.count > 0 && s.path.mode != SYC_PMODE_FREE) n++;
  }
  if (n > 0) return n;
  return syc_kernel.side_u.fd >= 0 ? 0 : -1;
}

// The sign carries the hold: 3 becomes -3 and the amount is kept. Sets that are already negative
// or 0 are skipped, so a repeated call does not release them.
void SycMasterHoldAll() {
  for (SycSet& set : syc_kernel.sets) {
    if (set.activity > 0) set.activity = -set.activity;
  }
}

// Maps a role bit to an index from 0 to 3. Bit 1 and any unknown value both give 0.
int SycMasterRoleIndex(int role_bit) {
  switch (role_bit) {
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return 0;
  }
}

// The activity printed on each line is that of the whole set; the other values belong to the task.
void SycMasterDump() {
  SycMessage(MSG_TRACE, "etat des taches:\n");
  for (int s = 0; s < SYC_SET_COUNT; ++s) {
    const SycSet& set = syc_kernel.sets[s];
    // A set may have no task array, so the pointer is tested before it is used.
    for (int i = 0; i < set.count && set.tasks != nullptr; ++i) {
      const SycTask* t = set.tasks[i];
      SycWhere(t, nullptr, 0);
      SycMessage(MSG_TRACE, "activite %d, mode %s, go %d, flux %d, status x%x\n", set.activity,
                 SycModeName(t->mode), t->go_state, t->flow_notice, t->status);
    }
  }
}

// Accepts a null path, since run also traces messages that have none. A standard path in its base
// state prints " BASE,STANDARD".
void SycMasterStateName(const SycPath* path) {
  if (path == nullptr) {
    SycMessage(MSG_TRACE, "?:?");
    return;
  }
  const char* state = path->state >= 0 && path->state < SYC_PATH_STATES ? kStateNames[path->state] : " ?";
  const char* mode = path->mode >= 0 && path->mode < SYC_PMODE_COUNT ? kPathModes[path->mode] : "?";
  SycMessage(MSG_TRACE, "%s%s", state, mode);
}

// ---- Dispatch ---------------------------------------------------------------

void SycMasterStep(SycMasterMsg* msg) { SycMasterDispatch(msg); }

// Runs exactly one handler for a message with a valid kind, and ignores the others. The handler
// may overwrite the message, so callers should not rely on its contents afterwards.
void SycMasterDispatch(SycMasterMsg* m) {
  // The kind is an index into the handler tables below, so this test must come first.
  if (m->kind < 0 || m->kind >= SYC_CMD_LIMIT) return;
  // A path of -2 means that the message is addressed by its flow, in ident; otherwise the path
  // number itself must not be negative.
  bool has = m->path == -2 ? m->ident >= 0 : m->path >= 0;
  SycPath* path = nullptr;
  if (has && m->stack >= 0 && m->stack <= 2 && syc_master.stacks[m->stack].count > 0) {
    // Any accepted number is brought to 0, because a stack holds only one path.
    m->path = 0;
    m->ident = 0;
    path = &syc_master.stacks[m->stack].path;
  } else {
    m->path = -1;
    m->ident = -1;
  }
  // Both classes are read before the handler runs, since handlers change m->cls. The local name
  // request hides the function of that name in this body.
  const bool answerish = m->cls == SYC_CLASS_RAK || m->cls == SYC_CLASS_ACK;
  const bool request = m->cls == SYC_CLASS_RQT || m->cls == SYC_CLASS_CMD;
  if (path == nullptr) {
    // An acknowledgement without a path is answered once, by NoAction.
    run(request ? syc_master_nopath[m->kind] : SycMasterNoAction, m, nullptr);
  } else if (answerish) {
    // path->state is used as an index without a range test, so handlers may only store valid
    // SYC_PATH_ values.
    run(syc_master_acks[m->kind][path->state], m, path);
  } else if (request) {
    run(syc_master_requests[m->kind][path->state], m, path);
  } else {
    run(SycMasterNoAction, m, path);
  }
  // Marks the message as consumed, whatever class the handler left in it.
  m->cls = SYC_CLASS_NUL;
}

// ---- Common handlers --------------------------------------------------------

void SycMasterPass(SycMasterMsg* m, SycPath*) {
  // Forwards the message under a new sequence number. path->expected is not set, so the path does
  // not wait for the outcome.
  m->cls = SYC_CLASS_RQT;
  m->sequence = next_sequence();
  SycMasterRequest(m);
}

// Sends the message to stack 1 whatever path it came from, with no acknowledgement asked for.
void SycMasterSend(SycMasterMsg* m, SycPath* path) {
  m->answer = 0;
  m->stack = 1;
  SycMasterPass(m, path);
}

// The answer flag is cleared because this message is itself the last word to the client.
void SycMasterToApl(SycMasterMsg* m, SycPath*) {
  m->cls = SYC_CLASS_RAK;
  m->answer = 0;
  SycMasterNotify(m);
}

// The trace comes before the status is overwritten, so it shows the message as received.
void SycMasterBadMsg(SycMasterMsg* m, SycPath*) {
  SycMessage(MSG_INTERVENTION, "SYCMASTER - requete/ack erronee :\n");
  SykTrace(m);
  m->status = SYC_MSG_NO_IRQ;
  SycMasterAnswer(m);
}

// An acknowledgement is passed on to its sender unchanged in status; a command is refused with
// SYC_MSG_PENDING. Other classes are dropped.
void SycMasterNoAction(SycMasterMsg* m, SycPath*) {
  if (m->cls == SYC_CLASS_RAK || m->cls == SYC_CLASS_ACK) {
    SycMasterAnswer(m);
  } else if (m->cls == SYC_CLASS_RQT || m->cls == SYC_CLASS_CMD) {
    m->status = SYC_MSG_PENDING;
    SycMasterAnswer(m);
  }
}

// Only a failure is reported to the operator; a good acknowledgement simply goes back to its
// sender.
void SycMasterParamAck(SycMasterMsg* m, SycPath* path) {
  if (m->status == SYC_MSG_OK)
    SycMasterNoAction(m, path);
  else
    SycMasterBadMsg(m, path);
}

// The sign of the route gives the direction: 5 goes out through SycMasterRequest, -5 through
// SycMasterNotify, and 0 goes nowhere. Nothing is sent either when the sender asked for no answer.
void SycMasterAnswer(SycMasterMsg* m) {
  if (!m->answer) return;
  m->cls = SYC_CLASS_RAK;
  if (m->route > 0) {
    SycMasterRequest(m);
  } else if (m->route < 0) {
    SycMasterNotify(m);
  }
}

// From then on Purge sends its own PAUSE and REPRISE around the purge.
void SycMasterSetFlag(SycMasterMsg*, SycPath*) { syc_master.purge_pause = 1; }
// Sends no answer, so the sender hears nothing.
void SycNoUnload(SycMasterMsg*, SycPath*) {}

// A path already paused gets no second PAUSE. The message is unused, which lets cycle_pause pass
// null.
void SycMasterPauseReq(SycMasterMsg*, SycPath* path) {
  if (path->paused) return;
  request(path, SYC_CMD_PAUSE, 0, nullptr, 0);
  path->paused = 1;
}

// Sends even when the path is not paused: Exchm and Finmd use it to set a flow going. It clears
// paused only; cycle_paused belongs to the cycle helpers.
void SycMasterRepriseReq(SycMasterMsg*, SycPath* path) {
  request(path, SYC_CMD_REPRISE, 0, nullptr, 0);
  path->paused = 0;
}

// The request is as long as the incoming payload, at least 4 bytes and at most SYC_MSG_PAYLOAD,
// but only the first 4 bytes are copied. A 12-byte payload goes out as those 4 bytes and 8 zeros.
void SycMasterParamReq(SycMasterMsg* m, SycPath* path) {
  int length = m->length - SYC_MSG_HEADER;
  if (length < 4) length = 4;
  if (length > SYC_MSG_PAYLOAD) length = SYC_MSG_PAYLOAD;
  uint8_t p[SYC_MSG_PAYLOAD] = {};
  memcpy(p, m->payload, 4);
  request(path, SYC_CMD_PARAM, 1, p, length);
}

// ---- Replay -----------------------------------------------------------------

void Rpmrk(SycMasterMsg* m, SycPath* path) {
  // State 2 means a switch was sent and its acknowledgement is awaited in path->expected; a new
  // cycle would overwrite that number, so the command is refused.
  if (path->switch_state == 2) {
    SycMasterNoAction(m, path);
    return;
  }
  // Order matters: the pause precedes the mark, and SycMasterParamReq must read the payload before
  // mark_cycle replaces it with the mark request.
  cycle_pause(path);
  if (m->kind == SYC_CMD_PARAM) SycMasterParamReq(m, path);
  path->memo_valid = 1;
  mark_cycle(m, path, 40, SYC_PATH_REPLAY_1);
}

// Second step of a replay: the acknowledged mark starts the memo request. A mark of 0 counts as a
// failure. Any doublings counted meanwhile are left for Rpmod.
void Rpmem(SycMasterMsg* a, SycPath* path) {
  const int32_t mark = payload_word(a, 0);
  if (awaited_ok(a, path) && mark != 0) {
    path->mark = mark;
    const int g[3][3] = {{100, 0, mark}, {0, 0, 0}, {0, 6, 0}};
    memo_request(path, g);
    path->state = SYC_PATH_REPLAY_2;
    return;
  }
  cycle_fail(path, 18, " - echec marquage, on revient a l'etat de base.\n",
             "Retour sans effet, marquage en echec.\n");
}

// Third step: repeats the memo request while doublings remain, then asks for the replay mode and
// resumes.
void Rpmod(SycMasterMsg* a, SycPath* path) {
  if (a->status != SYC_MSG_OK) {
    // Makes Rpdbl and Rpile ineffective until a new cycle sets the flag again.
    path->memo_valid = 0;
    cycle_fail(path, 18, " - echec memoriseur, on revient a l'etat de base.\n",
               "Retour sans effet, memoriseur en echec.\n");
    return;
  }
  // The new mark replaces the old one, so each doubled step starts from the position the last one
  // returned.
  path->mark = payload_word(a, 12);
  if (path->doubling > 0 && path->memo_valid) {
    say(" -> Rpmep (doublage)\n", nullptr);
    Rpmep(path);
    return;
  }
  // Must read path->mode before it is overwritten two lines down: FinSp leaves REPLAY_AFTER there
  // to select the other mode block.
  mode_request(path, path->mode == SYC_PMODE_REPLAY_AFTER ? SYC_PMODE_REPLAY_AFTER : SYC_PMODE_REPLAY);
  path->state = SYC_PATH_REPLAY;
  path->mode = SYC_PMODE_REPLAY;
  cycle_reprise(path);
}

// Handles a replay command that arrives while a replay is running: a late one starts a new cycle,
// an early one goes further back from the current mark.
void Rpdbl(SycMasterMsg* m, SycPath* path) {
  if (path->switch_state == 2) {
    SycMasterNoAction(m, path);
    return;
  }
  // A command 1200 ms after the last one starts afresh at its own time; one at 700 ms, or at
  // exactly 1000 ms, doubles the replay.
  if (stamp_diff(m->stamp, path->time) > 1000) {
    if (syc_msg.master_trace == 2) {
      SycMessage(MSG_TRACE, "Retour local: Replay en cours @ %s , ",
                 SycTimeText(SycTime{msg_word32(path->time), 0}));
      SycMessage(MSG_TRACE, "Commande @ %s .\n", SycTimeText(SycTime{msg_word32(m->stamp), 0}));
    }
    say(" -> Rpmrk (retour local)\n", nullptr);
    Rpmrk(m, path);
    return;
  }
  if (path->memo_valid) {
    if (syc_msg.master_trace == 2)
      SycMessage(MSG_TRACE, "Retour double: Replay en cours @ %s , ",
                 SycTimeText(SycTime{msg_word32(path->time), 0}));
    // Rpmep takes this count off again, so the net effect is one extra step. The saved route and
    // value now belong to the newest command, which gets the answer if the step fails.
    path->doubling++;
    path->saved_route = m->route;
    path->saved_value = m->value;
    memcpy(path->time, m->stamp, 12);
    cycle_pause(path);
    Rpmep(path);
    return;
  }
  if (syc_msg.master_trace == 2)
    SycMessage(MSG_TRACE, "\tReplay en cours @ %s , ",
               SycTimeText(SycTime{msg_word32(path->time), 0}));
  say(" -> sans effet, memoriseur deja en echec.\n", "Retour sans effet, memoriseur deja en echec.\n");
}

// Only counts the command and sends nothing; Rpmod uses the count when the pending memo request is
// acknowledged. The time is updated so that Rpdbl measures from the latest command.
void Rpile(SycMasterMsg* m, SycPath* path) {
  if (path->switch_state == 2) {
    SycMasterNoAction(m, path);
    return;
  }
  if (path->memo_valid) {
    if (syc_msg.master_trace == 2) {
      SycMessage(MSG_TRACE, "Retour double empile: Replay en manipulation @ %s , ",
                 SycTimeText(SycTime{msg_word32(path->time), 0}));
      SycMessage(MSG_TRACE, "Commande @ %s .\n", SycTimeText(SycTime{msg_word32(m->stamp), 0}));
    }
    memcpy(path->time, m->stamp, 12);
    path->doubling++;
  } else {
    say(nullptr, "Retour en Rpile sans effet, memoriseur deja en echec.\n");
  }
}

// ---- Spelling ---------------------------------------------------------------

void Spmrk(SycMasterMsg* m, SycPath* path) {
  if (path->switch_state == 2) {
    SycMasterNoAction(m, path);
    return;
  }
  cycle_pause(path);
  mark_cycle(m, path, 20, SYC_PATH_SPELL_1);
}

// Second step. mark and spell_mark start equal: mark stays as the place to return to, while
// spell_mark moves with the spelling.
void Spmem(SycMasterMsg* a, SycPath* path) {
  const int32_t mark = payload_word(a, 0);
  if (awaited_ok(a, path) && mark != 0) {
    path->mark = mark;
    path->spell_mark = mark;
    path->memo_valid = 1;
    const int g[3][3] = {{100, 0, mark}, {100, -2, 24 << 16}, {100, -4, 25 << 16}};
    memo_request(path, g);
    path->state = SYC_PATH_SPELL_2;
    return;
  }
  cycle_fail(path, 22, " - echec epellation, retour etat de base.\n",
             "Epellation sans effet, marquage en echec.\n");
}

// Third step, also reached after each doubled step. It repeats the memo request while the count is
// positive, then enters the spelling mode and resumes.
void Spmod(SycMasterMsg* a, SycPath* path) {
  if (a->status != SYC_MSG_OK) {
    answer_saved(path, 22);
    path->memo_valid = 0;
    // Different marks mean that the spelling had already moved, so a replay from the original mark
    // is tried. Equal marks leave nothing to return to, and the cycle fails without a second
    // answer, since answer_saved ran above.
    if (path->mark != path->spell_mark) {
      const int g[3][3] = {{100, 0, path->mark}, {100, 2, 40 << 16}, {0, 6, 0}};
      memo_request(path, g);
      path->state = SYC_PATH_REPLAY_2;
      path->mode = SYC_PMODE_REPLAY;
      say(" - echec memoriseur, on essaye un retour sur styd.\n",
          "Epellation sans effet (memoriseur en echec), tentative de retour.\n");
      return;
    }
    cycle_fail(path, 22, " - echec memoriseur, on revient a l'etat de base.\n",
               "Epellation sans effet (memoriseur en echec), ramene a la base.\n", false);
    return;
  }
  // Only the spelling position moves; path->mark must stay, because FinSp replays from it.
  path->spell_mark = payload_word(a, 12);
  if (path->doubling > 0 && path->memo_valid) {
    say(" -> Spmep (doublage)\n", nullptr);
    Spmep(path);
    return;
  }
  mode_request(path, SYC_PMODE_EPELLATION);
  path->state = SYC_PATH_SPELL;
  path->mode = SYC_PMODE_EPELLATION;
  cycle_reprise(path);
}

// Ends the spelling by replaying from the original mark. The REPLAY_AFTER mode set here is read by
// Rpmod when the memo request is acknowledged.
void FinSp(SycMasterMsg*, SycPath* path) {
  answer_saved(path, 22);
  const int g[3][3] = {{100, 0, path->mark}, {100, 2, 40 << 16}, {0, 6, 0}};
  memo_request(path, g);
  path->state = SYC_PATH_REPLAY_2;
  path->mode = SYC_PMODE_REPLAY_AFTER;
}

namespace {
// Kinds 22 and 18 add one, other kinds take one off, so opposite commands cancel out.
void spell_count(SycMasterMsg* m, SycPath* path) {
  path->doubling += m->kind == 22 || m->kind == 18 ? 1 : -1;
}
}  // namespace

void Spdbl(SycMasterMsg* m, SycPath* path) {
  if (!path->memo_valid) {
    say(nullptr, "Epellation redoublee sans effet, memoriseur deja en echec.\n");
    return;
  }
  spell_count(m, path);
  // A count of 0 means that this command cancelled a pending opposite one, for example -1 + 1.
  // Spmep must not run then, as it has no direction to follow.
  if (path->doubling != 0) {
    path->saved_route = m->route;
    path->saved_value = m->value;
    cycle_pause(path);
    say(nullptr, "Epellation redoublee.\n");
    Spmep(path);
  } else {
    say(nullptr, "Epellation redoublee ignoree (?).\n");
  }
}

// Like Rpile, only counts; Spmod acts on the count when the pending request is acknowledged.
void Spile(SycMasterMsg* m, SycPath* path) {
  if (!path->memo_valid) {
    say(nullptr, "Epellation a empiler sans effet, memoriseur deja en echec.\n");
    return;
  }
  spell_count(m, path);
  say(nullptr, "Epellation doublee empilee.\n");
}

// ---- Modes, paths, purge ----------------------------------------------------

void Finmd(SycMasterMsg* a, SycPath* path) {
  const int stack = stack_of(path);
  if (a->status == 1) {
    const int next = SycMasterNextMode(path->mode);
    if (next != SYC_PMODE_HOLD) {
      if (next == SYC_PMODE_STANDARD) {
        // Leaving for the standard mode ends the whole cycle: the route is restored and the sender
        // answered before the saved fields are cleared.
        path->route = path->saved_route;
        answer_saved(path, SYC_CMD_LIMIT);
        path->mark = 0;
        path->saved_route = path->saved_value = 0;
      } else {
        path->route = 0;
      }
      mode_request(path, next);
      path->state = SYC_PATH_BASE;
      path->mode = next;
      SycMasterRepriseReq(nullptr, path);
      return;
    }
    // The bottom path of a stack has nothing to fall back on, so it is kept and the end of mode
    // has no effect.
    if (path->previous < 0) {
      say(" - Pas de fin terminale sur une fin de mode!\n",
          "Fin de mode sans effet sur un chemin de fond de pile.\n");
      return;
    }
  }
  // Finch sends the same kind of request with 1 for the path below.
  int32_t zero = 0;
  path->expected = request(path, SYC_CMD_FLUXM, 1, &zero, 4, stack);
  path->state = SYC_PATH_FIN;
  path->mode = SYC_PMODE_HOLD;
}

// Closes a path: answers its creator, pops it, then reactivates the path below or, when nothing is
// left, asks the kernel to stop. A bad acknowledgement is reported but does not prevent the close.
void Finch(SycMasterMsg* a, SycPath* path) {
  const int stack = stack_of(path);
  if (!awaited_ok(a, path)) {
    SycMessage(MSG_INTERVENTION, "SYCMASTER - requete/ack erronee :\n");
    SykTrace(a);
  }
  // As in Exchm, a value of 0 means that nobody waits for this answer.
  if (path->value != 0) {
    SycMasterMsg r{};
    r.length = SYC_MSG_HEADER;
    r.stack = static_cast<int16_t>(stack);
    r.route = static_cast<int16_t>(path->route);
    r.set = r.task = -1;
    r.cls = SYC_CLASS_ACK;
    r.answer = 1;
    r.value = static_cast<int16_t>(path->value);
    r.kind = SYC_CMD_CFLUX;
    SycMasterAnswer(&r);
  }
  const int current = SycMasterPopPath(stack);
  if (current < 0) {
    if (SycMasterPathCount() >= 0) return;
    // The stack is given explicitly as 1, so the request does not go to the stack just popped.
    request(path, SYC_CMD_STOP, 0, nullptr, 0, 1);
    return;
  }
  SycPath* previous = &syc_master.stacks[stack].path;
  int32_t one = 1;
  SycMasterMsg r{};
  r.length = SYC_MSG_HEADER + 4;
  r.stack = static_cast<int16_t>(stack);
  // With -2 the path is addressed by its flow, in ident, as SycMasterDispatch also reads it.
  r.path = -2;
  r.ident = static_cast<int16_t>(previous->flow);
  r.set = r.task = -1;
  r.status = SYC_MSG_NO_IRQ;
  r.cls = SYC_CLASS_RQT;
  r.answer = 1;
  r.kind = SYC_CMD_FLUXM;
  r.sequence = next_sequence();
  memcpy(r.payload, &one, 4);
  previous->expected = r.sequence;
  SycMasterRequest(&r);
}

// Forwards the purge and abandons whatever cycle was under way. back_to_base sets expected to 0,
// so a later acknowledgement of an earlier request, with its nonzero number, fails awaited_ok.
void Purge(SycMasterMsg* m, SycPath* path) {
  if (syc_master.purge_pause) SycMasterPauseReq(m, path);
  m->cls = SYC_CLASS_RQT;
  m->sequence = next_sequence();
  SycMasterRequest(m);
  back_to_base(path);
  path->switch_state = 0;
  path->cycle_paused = 0;
  if (syc_master.purge_pause) SycMasterRepriseReq(m, path);
}

// ---- Switch -----------------------------------------------------------------

void Swsgn(SycMasterMsg* m, SycPath* path) {
  // switch_state is 0 without a switch, 1 once a block is stored here, and 2 after Swrqt has sent
  // it. A second block is refused while one is stored.
  if (path->switch_state == 1) {
    m->answer = 1;
    m->status = SYC_MSG_PENDING;
    SycMasterAnswer(m);
    return;
  }
  // The sender gets no answer yet; its address and sequence number are kept so that Swrqt can
  // answer later.
  auto& s = path->stored;
  s.route = m->route;
  s.ident = m->ident;
  s.set = m->set;
  s.task = m->task;
  s.value = m->value;
  s.sequence = m->sequence;
  int length = m->length - SYC_MSG_HEADER;
  if (length < 0) length = 0;
  if (length > SYC_SWITCH_MAX) length = SYC_SWITCH_MAX;  // no more than the path keeps
  s.length = length;
  memcpy(s.payload, m->payload, length);
  path->switch_state = 1;
}

void Swrqt(SycMasterMsg* m, SycPath* path) {
  // The request must carry the value given with the stored block; otherwise it is refused and the
  // block stays stored.
  if (path->switch_state != 1 || m->value != path->stored.value) {
    m->answer = 1;
    m->status = SYC_MSG_PENDING;
    SycMasterAnswer(m);
    return;
  }
  const int16_t sequence = request(path, SYC_CMD_FLUSW, 1, path->stored.payload, path->stored.length);
  m->status = SYC_MSG_OK;
  m->answer = 1;
  SycMasterAnswer(m);
  // Two senders are answered: the one of this request above, then the one of the stored block,
  // under its own sequence number.
  SycMasterMsg signal{};
  signal.length = SYC_MSG_HEADER;
  signal.stack = static_cast<int16_t>(stack_of(path));
  signal.route = path->stored.route;
  signal.ident = path->stored.ident;
  signal.set = path->stored.set;
  signal.task = path->stored.task;
  signal.value = path->stored.value;
  signal.sequence = path->stored.sequence;
  signal.kind = SYC_CMD_SWITCH1;
  signal.status = SYC_MSG_OK;
  signal.answer = 1;
  SycMasterAnswer(&signal);
  // Set last, with the number of the FLUSW request, which Swack compares.
  path->expected = sequence;
  path->switch_state = 2;
}

// Only the awaited acknowledgement ends the switch. Apart from that, a nonzero first word sends
// the path back to its base state and drops any cycle.
void Swack(SycMasterMsg* a, SycPath* path) {
  if (path->switch_state == 2 && a->sequence == path->expected) path->switch_state = 0;
  if (payload_word(a, 0) != 0) {
    if (syc_msg.master_trace >= 3) SycMessage(MSG_TRACE, ">> Swack   retour au mode de base\t\t\t");
    back_to_base(path);
  }
}

// ---- Flows and guide --------------------------------------------------------

void Exchm(SycMasterMsg* a, SycPath* path) {
  if (!awaited_ok(a, path)) {
    SycMessage(MSG_TRACE, "pas de flux Syc disponible pour le chemin\n");
    Finch(a, path);
    return;
  }
  path->flow = a->ident;
  path->state = SYC_PATH_BASE;
  path->mode = SYC_PMODE_STANDARD;
  if (path->value != 0) {
    SycMasterMsg r{};
    r.length = SYC_MSG_HEADER;
    r.stack = static_cast<int16_t>(stack_of(path));
    r.route = static_cast<int16_t>(path->route);
    r.set = r.task = -1;
    r.cls = SYC_CLASS_ACK;
    r.answer = 1;
    r.value = static_cast<int16_t>(path->value);
    r.kind = SYC_CMD_CFLUX;
    SycMasterAnswer(&r);
  }
  SycMasterRepriseReq(nullptr, path);
}

// Brings back a path that had been covered by another. user_value is used as the state to return
// to.
void Rechm(SycMasterMsg* a, SycPath* path) {
  if (!awaited_ok(a, path)) {
    SycMessage(MSG_TRACE, "flux Syc non reactive pour le chemin\n");
    Finch(a, path);
    return;
  }
  // A mark left on the path means a replay from there comes first; user_value is stored as
  // saved_state, where cycle_fail returns if it fails.
  if (path->mark != 0) {
    cycle_pause(path);
    const int g[3][3] = {{100, 0, path->mark}, {0, 0, 0}, {0, 6, 0}};
    memo_request(path, g);
    path->state = SYC_PATH_REPLAY_2;
    path->mode = SYC_PMODE_REPLAY;
    path->saved_state = path->user_value;
    return;
  }
  path->state = path->user_value;
  SycMasterRepriseReq(nullptr, path);
}

// Refuses to create a path: a message is written and the sender gets an answer with status
// SYC_MSG_NO_IRQ.
void Crchm(SycMasterMsg* m, SycPath* path) {
  SycMessage(MSG_TRACE, "Creation de chemin impossible\n");
  SycMasterBadMsg(m, path);
}

void Gdmrk(SycMasterMsg* m, SycPath* path) {
  if (path->switch_state == 2) {
    SycMasterNoAction(m, path);
    return;
  }
  // Time and state go to the guide's own fields, leaving those of a replay untouched. The path is
  // not paused.
  memcpy(path->guide_time, m->stamp, 12);
  path->guide_state = path->state;
  // doubling merely carries the command's first word here; Ntfmk copies it into the notification.
  path->doubling = payload_word(m, 0);
  mark_request(m, path, 40, SYC_PATH_NO_FACLT);
}

// Turns the mark's acknowledgement into a notification and restores the state saved by Gdmrk,
// whether or not the mark succeeded.
void Ntfmk(SycMasterMsg* a, SycPath* path) {
  const bool good = awaited_ok(a, path) && payload_word(a, 0) != 0;
  // Layout of the 36 bytes: a 16-bit zero, 2 bytes from the acknowledgement, the carried word at
  // 4, the 12-byte time at 8, and 16 bytes of mark data at 20, left zero on failure. It is built
  // apart because it reads the payload it then replaces.
  uint8_t p[36] = {};
  put16(p, 0);
  memcpy(p + 2, a->payload + 2, 2);
  put32(p + 4, path->doubling);
  memcpy(p + 8, path->guide_time, 12);
  if (good) memcpy(p + 20, a->payload, 16);
  a->cls = SYC_CLASS_RAK;
  a->answer = 0;
  a->kind = SYC_CMD_NOTIF;
  memcpy(a->payload, p, sizeof p);
  a->length = SYC_MSG_HEADER + sizeof p;
  path->state = path->guide_state;
  path->expected = 0;
  SycMasterNotify(a);
}

void Gdchm(SycMasterMsg* a, SycPath* path) {
  // The mark must be taken before the payload is overwritten below; without a good one the path
  // keeps its old mark.
  if (awaited_ok(a, path) && payload_word(a, 0) != 0) path->mark = payload_word(a, 0);
  uint8_t p[20] = {};
  memcpy(p, "Guide", 5);
  a->cls = SYC_CLASS_RQT;
  a->kind = SYC_CMD_CFLUX;
  memcpy(a->payload, p, sizeof p);
  a->length = SYC_MSG_HEADER + sizeof p;
  path->state = SYC_PATH_HOLD;
  Crchm(a, path);
}
