/*
 * Moves master messages between the kernel, the tasks and the application, and prints them as
 * trace text. Requests from the master go into one of two halves in syk_link: the master writes
 * into the current one, SykSwapRequests exchanges them, and SykServeRequests then executes the
 * half just filled. The opposite direction is direct: the two hooks installed by SykLinkOpen pass
 * task commands and acknowledgements straight to SycMasterStep. Each swap empties the half it
 * makes current, so the serve has to run between two swaps or waiting requests are dropped.
 */
#include "kernel/master_link.h"
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include "kernel/client_commands.h"
#include "kernel/kernel_main.h"
#include "kernel/master.h"
#include "kernel/message.h"
#include "kernel/scheduler.h"

SykLinkState syk_link;

namespace {
void command_hook(SycTask* task, SycMasterMsg* msg) { SykCmdToMaster(task, msg); }
void ack_hook(SycMasterMsg* msg) { SykAckToMaster(msg); }
}  // namespace

// The flags are zeroed before SycMasterInit because that call sets the polling and active flags
// itself; clearing them afterwards would undo its choice. The hooks are installed before it too,
// so they are in place while the start path is created.
int SykLinkOpen() {
  syk_link.half[0].clear();
  syk_link.half[1].clear();
  syk_link.current = 0;
  syk_link.active = 0;
  syk_link.polls = 0;
  syk_link.warned = 0;
  syc_command_hook = command_hook;
  syc_ack_hook = ack_hook;
  return SycMasterInit();
}

void SykLinkClose() {
  // A given descriptor is closed (never the standard ones); a named file is
  // left alone: the kernel did not create it.
  for (SykSideLine* side : {&syc_kernel.side_a, &syc_kernel.side_u}) {
    // Descriptors 0 to 2 belong to the process and -1 means none, so the test skips both. Storing
    // -1 afterwards keeps a second call from closing a number the system may have given out again.
    if (side->fd > 2) close(side->fd);
    side->fd = -1;
  }
  syk_link.active = 0;
  syk_link.polls = 0;
  syc_command_hook = nullptr;
  syc_ack_hook = nullptr;
}

namespace {
// Takes the entry just queued: DBGIT and DEBUG run at once, the rest waits
// for the next service.
void SykRequest(SycMasterMsg* msg) {
  // Trace levels are staggered by direction: 7 shows requests to the kernel, 6 its
  // acknowledgements, and 1 is enough for notifications to the application.
  if (syc_msg.master_trace >= 7) {
    SycMessage(MSG_TRACE, "Mast>Syc");
    SykTrace(msg);
  }
  // These two only ever get an ACK mark on the caller's copy here; SycMasterRequest carries it
  // back into the queued entry. They also leave master_due alone, since nothing remains for the
  // service to do.
  if (msg->kind == SYC_CMD_DBGIT || msg->kind == SYC_CMD_DEBUG) {
    SykExecute(msg);
    msg->cls = SYC_CLASS_ACK;  // done: not executed again by the service
    return;
  }
  syc_kernel.master_due = 1;
}
}  // namespace

void SycMasterRequest(const SycMasterMsg* msg) {
  std::vector<SycMasterMsg>& half = syk_link.half[syk_link.current];
  // The size is tested before the entry is added, so the 26th request of a half gives the warning
  // and is still queued. The flag limits it to one warning until the next swap.
  if (static_cast<int>(half.size()) >= SYK_REQUEST_HALF && !syk_link.warned) {
    SycMessage(MSG_INTERVENTION,
               "Bourrage sur le tampon de reception des requetes (remplis par le Sycmaster())\n"
               "BLOCAGE DU CANAL TRES PROBABLE\n");
    syk_link.warned = 1;
  }
  // The half's number and the entry's position are kept instead of a pointer to the entry.
  // Executing a request at once can queue others, and a growing vector may move its elements,
  // which would leave such a pointer dangling.
  const int queue = syk_link.current;
  const size_t at = half.size();
  half.push_back(*msg);
  SycMasterMsg copy = half[at];
  SykRequest(&copy);
  // DBGIT and DEBUG already ran: their entry is marked done.
  syk_link.half[queue][at].cls = copy.cls;
}

// The poll comes before the exchange so that requests caused by the client command land in the
// half about to be served; after it they would wait one more service. The due flag is cleared
// first, which limits the poll to one until it is set again.
void SykSwapRequests() {
  if (syk_link.polls && syk_link.poll_due) {
    syk_link.poll_due = 0;
    SycMasterPoll();
  }
  syk_link.current = 1 - syk_link.current;
  syk_link.half[syk_link.current].clear();
  syk_link.warned = 0;
}

// Walks the half by index and works on a copy, so SykExecute may change its message without
// touching the queue. Entries of class ACK were already run when they were queued and are passed
// over.
int SykServeRequests() {
  const int other = 1 - syk_link.current;
  // Executing may queue new requests, always into the current half.
  for (size_t i = 0; i < syk_link.half[other].size(); ++i) {
    SycMasterMsg msg = syk_link.half[other][i];
    if (msg.cls == SYC_CLASS_ACK) continue;
    SykExecute(&msg);
  }
  syk_link.half[other].clear();
  return 0;
}

void SykToMaster(SycMasterMsg* msg) { SycMasterStep(msg); }

void SykAckToMaster(SycMasterMsg* msg) {
  // The class changes before the trace because SykTrace picks the acknowledgement layout by class.
  // RAK and NUL messages keep their class.
  if (msg->cls == SYC_CLASS_RQT || msg->cls == SYC_CLASS_CMD) msg->cls = SYC_CLASS_ACK;
  if (syc_msg.master_trace >= 6) {
    SycMessage(MSG_TRACE, "Syc>Mast");
    SykTrace(msg);
  }
  SykToMaster(msg);
}

// Without a task, both the set and the task index become -1. Route 1 is positive, so the answer
// goes back to the kernel, and the pending status stands until a handler settles it.
void SykCmdToMaster(SycTask* task, SycMasterMsg* msg) {
  msg->stack = 2;
  msg->route = 1;
  msg->path = 0;
  msg->ident = 0;
  msg->set = static_cast<int16_t>(task != nullptr ? task->set : -1);
  msg->task = static_cast<int16_t>(task != nullptr ? task->index : -1);
  msg->status = SYC_MSG_PENDING;
  msg->cls = SYC_CLASS_CMD;
  SykToMaster(msg);
}

void SycMasterNotify(SycMasterMsg* msg) {
  if (syc_msg.master_trace >= 1) {
    SycMessage(MSG_TRACE, "Mast>Apl");
    SykTrace(msg);
  }
  int length = msg->length;
  // A length outside 40 to 312 is replaced by 40, so the application gets the header alone; a
  // stated length of 400, for instance, would run past the record.
  if (length < SYC_MSG_HEADER || length > SYC_MSG_MAX) length = SYC_MSG_HEADER;
  NotifyApplication(msg, length);
}

// ---- Traces -----------------------------------------------------------------

namespace {
// Payload bytes present according to the length field, held within 0 to 272: a length of 56 gives
// 16, and one below 40 gives 0. The trace routines compare this with the end of a field before
// they read it.
int payload_size(const SycMasterMsg* m) {
  int n = m->length - SYC_MSG_HEADER;
  return n < 0 ? 0 : (n > SYC_MSG_PAYLOAD ? SYC_MSG_PAYLOAD : n);
}
// The time text of a 12-byte stamp.
const char* stamp_text(const uint8_t* stamp) {
  SycTime t{msg_word32(stamp), msg_word16(stamp + 4)};
  return SycTimeText(t);
}
// A payload text cut at its end or its zero.
void payload_text(const SycMasterMsg* m, char* out, int size) {
  int n = payload_size(m);
  if (n > size - 1) n = size - 1;
  int i = 0;
  for (; i < n && m->payload[i] != 0; ++i) out[i] = static_cast<char>(m->payload[i]);
  out[i] = '\0';
}
// Indexed by command kind, with null for numbers that have no name. It must keep SYC_CMD_LIMIT
// entries, because SykTraceKind checks the kind against that limit only.
const char* const kKinds[] = {
    " DBGIT  ", " DEBUG  ", " SYNCHRO", " MARK   ", " PAUSE  ", " REPRISE", " PARAM  ",
    " MEMO   ", " MODE   ", " SMOD   ", " PURGE  ", " CFLUX  ", " FLUXM  ", " FLUSW  ",
    nullptr,    " FIN    ", " STOP   ", " NOTIF  ", nullptr,    nullptr,    nullptr,
    nullptr,    nullptr,    nullptr,    " CINIT  ", nullptr,    nullptr,    " SWITCH1  ",
    " SWITCH2  ",
};
const char* const kRoles[] = {"synchro", "marque", "memo", "quatrieme"};
const char* const kSetNames[] = {" in", "syn", "out"};
}  // namespace

void SykTraceHeader(const SycMasterMsg* m) {
  SycMessage(MSG_TRACE, "( %d:%-2d)[ %d:%-2d]< %d:%-2d>\t", m->stack, m->ident, m->path,
             m->sequence, m->route, m->value);
}

void SykTraceKind(const SycMasterMsg* m) {
  static const char* const kClasses[] = {" NUL", " RAK", " ACK", " RQT", " CMD"};
  // Classes run from -2 to 2, so adding 2 gives the table index: NUL lands on 0 and CMD on 4.
  const char* cls = m->cls >= -2 && m->cls <= 2 ? kClasses[m->cls + 2] : " XXX";
  const char* kind = m->kind >= 0 && m->kind < SYC_CMD_LIMIT && kKinds[m->kind] != nullptr
                         ? kKinds[m->kind]
                         : " ?????  ";
  SycMessage(MSG_TRACE, "%s%s %2d ", cls, kind, m->status);
}

// The upper 16 bits hold the kind and the lower 16 the number: 0x00140005 gives kind 20 and number
// 5, shown as "MOT # 5". An unlisted kind such as 21 appears as "?21 # 5". The text is static and
// the next call overwrites it.
const char* SykTraceMark(int32_t mark) {
  static char text[64];
  const int kind = (mark >> 16) & 0xFFFF, number = mark & 0xFFFF;
  const char* name = nullptr;
  if (mark >= 0 && mark < 0x800000) {
    switch (kind) {
      case 0: name = " ? "; break;
      case 20: name = "MOT"; break;
      case 24: name = "SPD"; break;
      case 25: name = "SPF"; break;
      case 36: name = "MPR"; break;
      case 40: name = "GRS"; break;
      case 48: name = "PHR"; break;
      case 56: name = "PRG"; break;
      case 68: name = "CHP"; break;
      case 72: name = "TXT"; break;
      case 76: name = "ENO"; break;
      case 127: name = "LOG"; break;
      default: break;
    }
  }
  if (name != nullptr)
    snprintf(text, sizeof text, "%s # %d", name, number);
  else
    snprintf(text, sizeof text, "?%d # %d", kind, number);
  return text;
}

namespace {
// The payload starts with a 16-byte head: entry count, mode, reset flag and the role of the first
// entry. Each 16-byte entry then holds two modes, a reset flag and the role of the entry after it,
// which is why role is updated at the end of the loop.
void trace_mode_block(const SycMasterMsg* m) {
  if (payload_size(m) < 16) {
    SycMessage(MSG_TRACE, "\n");
    return;
  }
  const uint8_t* p = m->payload;
  int count = msg_word16(p);
  SycMessage(MSG_TRACE, "%s%s", SycModeName(msg_word32(p + 4)), msg_word16(p + 8) ? "(reset)" : "");
  int role = msg_word16(p + 12);
  // The stated count is not enough; the whole entry must also lie in the payload. With 44 bytes
  // and a count of 2, the first entry ends at 32 and is shown, while the second would end at 48
  // and stops the loop.
  for (int i = 0; i < count && 16 + 16 * (i + 1) <= payload_size(m); ++i) {
    const uint8_t* e = p + 16 + 16 * i;
    SycMessage(MSG_TRACE, " <%s> %s", kRoles[SycMasterRoleIndex(role)], SycModeName(msg_word32(e)));
    SycMessage(MSG_TRACE, " %s%s", SycModeName(msg_word32(e + 4)),
               msg_word16(e + 8) ? "(reset)" : "");
    role = msg_word16(e + 12);
  }
  SycMessage(MSG_TRACE, "\n");
}

void trace_notif(const SycMasterMsg* m) {
  const uint8_t* p = m->payload;
  const int n = payload_size(m);
  // The mark needs 8 bytes and the stamp behind it 20. A payload of 8 to 19 bytes therefore shows
  // its own mark with the stamp from the message header.
  const int32_t mark = n >= 8 ? msg_word32(p + 4) : 0;
  SycMessage(MSG_TRACE, "%s", SykTraceMark(mark));
  SycMessage(MSG_TRACE, " @ %s", n >= 20 ? stamp_text(p + 8) : stamp_text(m->stamp));
  SycMessage(MSG_TRACE, " <- \"%c\" @ %s\n", m->value > 32 && m->value < 127 ? m->value : ' ',
             stamp_text(m->stamp));
}
}  // namespace

// Prints the payload by kind. A case whose payload is too short for its fields breaks out of the
// switch and shares the generic ending with the kinds not listed: an empty line, or the first word
// in hexadecimal.
void SykTraceMessage(const SycMasterMsg* m) {
  const uint8_t* p = m->payload;
  const int n = payload_size(m);
  char text[SYC_MSG_PAYLOAD + 1];
  switch (m->kind) {
    case SYC_CMD_DBGIT:
    case SYC_CMD_DEBUG:
      if (n < 4) break;
      SycMessage(MSG_TRACE, "%d\n", msg_word32(p));
      return;
    case SYC_CMD_SYNCHRO:
      SycMessage(MSG_TRACE, "%s\n", stamp_text(n >= 12 ? p : m->stamp));
      return;
    case SYC_CMD_MARK:
      SycMessage(MSG_TRACE, "%s", SykTraceMark(n >= 4 ? msg_word32(p) : 0));
      SycMessage(MSG_TRACE, " @ %s\n", stamp_text(n >= 16 ? p + 4 : m->stamp));
      return;
    case SYC_CMD_PAUSE:
    case SYC_CMD_REPRISE:
    case SYC_CMD_PURGE:
    case SYC_CMD_FIN:
    case SYC_CMD_STOP:
    case SYC_CMD_SWITCH2:
      SycMessage(MSG_TRACE, "\n");
      return;
    case SYC_CMD_PARAM:
      if (n < 4) break;
      SycMessage(MSG_TRACE, "%d, %d\n", msg_word16(p), msg_word16(p + 2));
      return;
    case SYC_CMD_MODE:
      trace_mode_block(m);
      return;
    case SYC_CMD_SMOD: {
      if (n < 14) break;
      int set = msg_word16(p + 8);
      SycMessage(MSG_TRACE, "%s %s%s[%d][%d]%s\n", SycModeName(msg_word32(p)),
                 msg_word16(p + 4) ? "<-" : ".", set >= 0 && set <= 2 ? kSetNames[set] : "???",
                 msg_word16(p + 10), msg_word16(p + 12), msg_word16(p + 6) ? " ^" : "");
      return;
    }
    case SYC_CMD_CFLUX:
      SycMessage(MSG_TRACE, "creation\n");
      return;
    case SYC_CMD_FLUXM:
      SycMessage(MSG_TRACE, "%s\n", n >= 4 && msg_word32(p) != 0 ? "reactivation" : "liberation");
      return;
    case SYC_CMD_FLUSW:
    case SYC_CMD_SWITCH1:
      payload_text(m, text, sizeof text);
      SycMessage(MSG_TRACE, "%s\n", text);
      return;
    case SYC_CMD_NOTIF:
      trace_notif(m);
      return;
    default:
      break;
  }
  if (n == 0) {
    SycMessage(MSG_TRACE, "\n");
    return;
  }
  // The cast through uint32_t prevents sign extension where long has 64 bits: a word of -1 prints
  // as ffffffff, not as sixteen digits.
  SycMessage(MSG_TRACE, "... ->%lx\n",
             static_cast<unsigned long>(static_cast<uint32_t>(msg_word32(p))));
}

void SykTraceAck(const SycMasterMsg* m) {
  const uint8_t* p = m->payload;
  const int n = payload_size(m);
  const char* status = m->status == 0 ? "OK  " : m->status == -1 ? "ECHEC " : m->status == -2 ? "NO_IRQ" : "     ";
  SycMessage(MSG_TRACE, "-> %s", status);
  switch (m->kind) {
    case SYC_CMD_DBGIT:
      SycMessage(MSG_TRACE, "Niveau de debug interactif : %d\n", n >= 4 ? msg_word32(p) : 0);
      return;
    case SYC_CMD_DEBUG:
      SycMessage(MSG_TRACE, "Niveau de debug : %d\n", n >= 4 ? msg_word32(p) : 0);
      return;
    case SYC_CMD_SYNCHRO:
      SycMessage(MSG_TRACE, "Synchro: %s\n", stamp_text(n >= 12 ? p : m->stamp));
      return;
    case SYC_CMD_MARK:
      SycMessage(MSG_TRACE, "%s", SykTraceMark(n >= 4 ? msg_word32(p) : 0));
      SycMessage(MSG_TRACE, " @ %s\n", stamp_text(n >= 16 ? p + 4 : m->stamp));
      return;
    case SYC_CMD_PARAM:
      SycMessage(MSG_TRACE, "\n");
      return;
    case SYC_CMD_MODE:
      // For a mode change the status has two uses: -1 reports a refusal, and other values are
      // printed as the number the mode ended on.
      if (m->status == -1)
        SycMessage(MSG_TRACE, "Changement de mode impossible.\n");
      else
        SycMessage(MSG_TRACE, "Terminaison de mode sur %d\n", m->status);
      return;
    case SYC_CMD_SMOD:
      SycMessage(MSG_TRACE, "Changement de mode transitoire %s.\n", m->status != 0 ? "virtuel" : "effectif");
      return;
    case SYC_CMD_FLUSW:
      SycMessage(MSG_TRACE, "%s.\n",
                 n >= 4 && msg_word32(p) != 0 ? "memo en jeu" : "pas de memo en jeu");
      return;
    case SYC_CMD_NOTIF:
      trace_notif(m);
      return;
    default:
      SycMessage(MSG_TRACE, " ...\n");
      return;
  }
}

void SykTrace(const SycMasterMsg* m) {
  SykTraceHeader(m);
  SykTraceKind(m);
  if (m->cls == SYC_CLASS_ACK || m->cls == SYC_CLASS_RAK)
    SykTraceAck(m);
  else
    SykTraceMessage(m);
}
