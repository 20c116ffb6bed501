// The kernel's side of the master link: the double request buffer through
// which the master hands requests to the kernel, the hand-over of task
// commands and kernel acknowledgements to the master, the side lines "/a"
// and "/u", and the traces of master messages.
#pragma once
#include <vector>
#include "kernel/master_msg.h"
#include "kernel/module.h"

constexpr int SYK_REQUEST_HALF = 25;  // entries of a half before the overflow warning

// State of the link, reset by SykLinkOpen. A half grows past 25 entries (the
// overflow is only reported) so no request is ever lost.
struct SykLinkState {
  std::vector<SycMasterMsg> half[2];
  int current = 0;   // half the master writes into
  int active = 0;    // the link is open
  int polls = 0;     // client commands are polled at every service
  int warned = 0;    // the current half's overflow was reported
  int poll_due = 0;  // the service may still take a client command
};
extern SykLinkState syk_link;

// Empties both halves, then sets up the master (SycMasterInit). 1, or 0.
int SykLinkOpen();
// Closes a descriptor given by "/a" or "/u" (above 2); a named file is left as it is.
void SykLinkClose();
// Queues a request of the master (copied); DBGIT and DEBUG run at once.
void SycMasterRequest(const SycMasterMsg* msg);
// Polls one client command when polling (once per service), then makes the
// other half current and empties it.
void SykSwapRequests();
// Executes, in arrival order, every entry of the half that is not current
// whose class is not ACK. Returns 0.
int SykServeRequests();
// Hands a message to the master's dispatcher.
void SykToMaster(SycMasterMsg* msg);
// An acknowledgement of the kernel: RQT or CMD become ACK; traced; to the master.
void SykAckToMaster(SycMasterMsg* msg);
// A task's command: routing fields filled (stack 2, route 1, path 0,
// identifier 0, the task's place, status -3, class CMD); to the master.
void SykCmdToMaster(SycTask* task, SycMasterMsg* msg);
// Hands a message to the application (traced at master level 1).
void SycMasterNotify(SycMasterMsg* msg);

// Traces (level 1): header, class and kind, request payload, acknowledgement
// payload, the text of a mark value, and a whole message (header and kind,
// then the request or acknowledgement payload by class).
void SykTraceHeader(const SycMasterMsg* msg);
void SykTraceKind(const SycMasterMsg* msg);
void SykTraceMessage(const SycMasterMsg* msg);
void SykTraceAck(const SycMasterMsg* msg);
const char* SykTraceMark(int32_t mark);
void SykTrace(const SycMasterMsg* msg);
