// Client command characters: the client's side of the command ring and of
// the notifications (provided by the server; tests fill it with a fake), the
// poll that takes one command per service, and the decoding of a character
// into a master command.
#pragma once
#include <cstdint>
#include "kernel/master_msg.h"

// The client interface. Null entries: no client (nothing polled, nothing
// notified, no audio moved).
struct SycClient {
  // Oldest command character, 0 when none; its value in *value.
  int (*pop_command)(int32_t* value) = nullptr;
  // A master message for the application (length bytes).
  void (*notify)(const SycMasterMsg* msg, int length) = nullptr;
  // Lets the server move queued audio (flags bit 0).
  void (*scrute)(int flags) = nullptr;
};
extern SycClient syc_client;

int PopCommand(int32_t* value);
void NotifyApplication(const SycMasterMsg* msg, int length);
void ScruteWindows(int flags);

// Takes one command from the ring and dispatches it.
void SycMasterPoll();
// Builds the client command message of the character and dispatches it,
// unless the character gives none.
void SycMasterCommand(int c, int stack, int path, int32_t seconds, int millis, int zone,
                      int daylight, int32_t value);
