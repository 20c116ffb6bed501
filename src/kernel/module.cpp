/*
 * Builds master messages on the stack, fills them through one shared payload helper and passes
 * them synchronously to whichever hook is installed. It also manages the private block hung on a
 * task's context: SycOpen must run before SycPrivate can return a block, and SycClose ends its
 * life.
 */
#include "kernel/module.h"
#include <cstdlib>
#include <cstring>

void (*syc_command_hook)(SycTask* task, SycMasterMsg* msg) = nullptr;
void (*syc_ack_hook)(SycMasterMsg* msg) = nullptr;

void SycWhere(const SycTask* task, const char* file, int line) {
  if (task == nullptr) {
    SycWhereId(nullptr, 0, 0, 0, file, line);
    return;
  }
  SycWhereId(task->name, task->set, task->channel, task->index, file, line);
}

namespace {
// Copies a payload into a message: one above the largest payload is cut to
// its first 4 bytes. Returns the bytes copied.
int put_payload(SycMasterMsg* msg, int length, const void* payload) {
  if (length < 0 || payload == nullptr) length = 0;
  // The limit itself still passes: 272 bytes are copied whole, while 273 shrink to 4, giving a
  // message length of 44.
  if (length > SYC_MSG_PAYLOAD) length = 4;
  if (length > 0) memcpy(msg->payload, payload, length);
  msg->length = SYC_MSG_HEADER + length;
  return length;
}
}  // namespace

void SycCommand(SycTask* task, int value, int answer, int kind, int length, const void* payload) {
  // Zero-filled so that fields not set below, and payload bytes past the copied ones, reach the
  // hook as 0. The message dies on return, so a hook must copy what it keeps.
  SycMasterMsg msg{};
  put_payload(&msg, length, payload);
  msg.cls = SYC_CLASS_CMD;
  msg.kind = static_cast<int16_t>(kind);
  msg.value = static_cast<int16_t>(value);
  // Reduced to 0 or 1 before narrowing; a plain cast would turn 65536 into 0.
  msg.answer = static_cast<int16_t>(answer != 0);
  if (syc_command_hook != nullptr) syc_command_hook(task, &msg);
}

void SykAck(int source, int ident, int second, int value, int kind, int status, int length,
            const void* payload) {
  SycMasterMsg msg{};
  put_payload(&msg, length, payload);
  msg.stack = static_cast<int16_t>(source);
  msg.path = -2;  // the identifier gives the path
  msg.ident = static_cast<int16_t>(ident);
  msg.set = -1;
  msg.task = -1;
  msg.status = static_cast<int16_t>(status);
  msg.cls = SYC_CLASS_ACK;
  msg.kind = static_cast<int16_t>(kind);
  msg.value = static_cast<int16_t>(value);
  msg.sequence = static_cast<int16_t>(second);
  if (syc_ack_hook != nullptr) syc_ack_hook(&msg);
}

void* SycOpen(SycTask* task, int size, int roles) {
  task->roles = roles;
  // Asking for at least one byte means a null result can only be an allocation failure, even for
  // size 0.
  task->own = calloc(1, size > 0 ? static_cast<size_t>(size) : 1);
  if (task->own == nullptr) {
    SycWhere(task, "module.cpp", __LINE__);
    SycMessage(MSG_PERTE, "-> malloc() impossible pour les donnees propres dans SycOpen().\n");
  }
  return task->own;
}

void* SycPrivate(const SycTask* task) { return task->own; }

void SycClose(SycTask* task) {
  free(task->own);
  // Clearing the pointer makes a repeated close harmless, since free accepts null.
  task->own = nullptr;
}

int SycInitNone(const int32_t*, int, const char* const*) { return 1; }
void SycNothing() {}
