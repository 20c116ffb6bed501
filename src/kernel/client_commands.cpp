/*
 * Turns one-character client commands into master messages and hands them to the dispatcher.
 * SycMasterPoll takes a character and its value through PopCommand, adds the current time and time
 * zone, and calls SycMasterCommand. That looks the character up in kRows, fills the message
 * header, stamp and payload, and ends in SycMasterDispatch. PopCommand, NotifyApplication and
 * ScruteWindows reach the client through the hooks in syc_client and do nothing when the hook is
 * null.
 */
#include "kernel/client_commands.h"
#include <cstring>
#include <ctime>
#include "kernel/master.h"
#include "kernel/master_link.h"
#include "kernel/message.h"

SycClient syc_client;

// Without a hook the result is 0, the same as an empty ring, and *value is left as the caller set
// it.
int PopCommand(int32_t* value) {
  return syc_client.pop_command != nullptr ? syc_client.pop_command(value) : 0;
}

void NotifyApplication(const SycMasterMsg* msg, int length) {
  if (syc_client.notify != nullptr) syc_client.notify(msg, length);
}

void ScruteWindows(int flags) {
  if (syc_client.scrute != nullptr) syc_client.scrute(flags);
}

namespace {
// What a command character gives: the trace, the message kind (-1 none) and
// the payload: PARAM sub-code and value (value kFromCommand: the command's),
// or the 32-bit step of DEBUG and DBGIT.
constexpr int kNone = -1;
// Lies outside the 16-bit range of a PARAM value, so it cannot be mistaken for a fixed step such
// as -10.
constexpr int kFromCommand = 0x10000;
struct Row {
  int c;
  const char* trace;
  int kind;
  int sub;    // PARAM sub-code
  int value;  // PARAM value or DEBUG/DBGIT step
};
// The characters must stay distinct: the search runs to the end of the table, so of two equal ones
// the later row would win.
const Row kRows[] = {
    {27, "CMD\tfin generale\n", SYC_CMD_STOP, 0, 0},
    {31, "CMD\tSynchro\n", SYC_CMD_SYNCHRO, 0, 0},
    {'!', "CMD\tfin de client - ignoree\n", kNone, 0, 0},
    {'"', "CMD\tguide (non-facilite)\n", kNone, 0, 0},
    {'*', "CMD\tgain std - ignoree\n", kNone, 0, 0},
    {'/', "CMD\tpitch std\n", SYC_CMD_PARAM, 10, 0},
    {'5', "CMD\tvitesse std\n", SYC_CMD_PARAM, 11, 0},
    {'<', "CMD\tpurge\n", SYC_CMD_PURGE, 0, 0},
    {'=', "CMD\t-gain\n", SYC_CMD_PARAM, 12, -10},
    {'>', "CMD\tpause\n", SYC_CMD_PAUSE, 0, 0},
    {'?', "CMD\treprise\n", SYC_CMD_REPRISE, 0, 0},
    {'@', "CMD\tepellation\n", 22, 0, 0},
    {'A', "CMD\t+gain\n", SYC_CMD_PARAM, 12, kFromCommand},
    {'H', "CMD\t+pitch\n", SYC_CMD_PARAM, 10, kFromCommand},
    {'I', "CMD\t+vitesse\n", SYC_CMD_PARAM, 11, -10},
    {'K', "CMD\tretour\n", 18, 0, 0},
    {'M', "CMD\tavance - ignoree\n", kNone, 0, 0},
    {'P', "CMD\t-pitch\n", SYC_CMD_PARAM, 10, -10},
    {'Q', "CMD\t-vitesse\n", SYC_CMD_PARAM, 11, kFromCommand},
    {'p', "CMD\tabspitch\n", SYC_CMD_PARAM, 18, kFromCommand},
    {'s', "CMD\tretour  rapide - ignoree\n", kNone, 0, 0},
    {'t', "CMD\tavance rapide - ignoree\n", kNone, 0, 0},
    {'v', "CMD\tabsspeed\n", SYC_CMD_PARAM, 16, kFromCommand},
    {'w', "CMD\tabsspeed\n", SYC_CMD_PARAM, 17, kFromCommand},
    {'z', "CMD\t+debug\n", SYC_CMD_DEBUG, 0, 1},
    {'{', "CMD\t-debug\n", SYC_CMD_DEBUG, 0, -1},
    {'|', "CMD\t+debug interactif\n", SYC_CMD_DBGIT, 0, 1},
    {'}', "CMD\t-debug interactif\n", SYC_CMD_DBGIT, 0, -1},
};
}  // namespace

void SycMasterCommand(int c, int stack, int path, int32_t seconds, int millis, int zone,
                      int daylight, int32_t value) {
  const Row* row = nullptr;
  for (const Row& r : kRows) {
    if (r.c == c) row = &r;
  }
  if (row == nullptr) {
    SycMessage(MSG_ATTENTION, "Sycmaster: caractere de commande inconnu %c\n", c);
    return;
  }
  // Traced before the kNone test, so commands that send nothing still show up in the trace.
  if (syc_msg.master_trace >= 1) SycMessage(MSG_TRACE, "%s", row->trace);
  if (row->kind == kNone) return;

  SycMasterMsg msg{};
  // The length starts at the header alone and grows below by the bytes put into the payload.
  msg.length = SYC_MSG_HEADER;
  msg.stack = static_cast<int16_t>(stack);
  msg.path = static_cast<int16_t>(path);
  msg.route = 0;
  msg.ident = msg.set = msg.task = -1;
  msg.status = SYC_MSG_PENDING;
  msg.cls = SYC_CLASS_CMD;
  msg.answer = 1;
  msg.kind = static_cast<int16_t>(row->kind);
  int16_t ms = static_cast<int16_t>(millis), tz = static_cast<int16_t>(zone),
          dst = static_cast<int16_t>(daylight);
  // Stamp layout: seconds at byte 0, milliseconds at 4, zone at 6, daylight flag at 8.
  memcpy(msg.stamp, &seconds, 4);
  memcpy(msg.stamp + 4, &ms, 2);
  memcpy(msg.stamp + 6, &tz, 2);
  memcpy(msg.stamp + 8, &dst, 2);

  const int16_t command_value = static_cast<int16_t>(value);
  // Two 16-bit words: '=' stores 12 then -10, while 'A' stores 12 then the low 16 bits of the
  // command's own value.
  if (row->kind == SYC_CMD_PARAM) {
    int16_t sub = static_cast<int16_t>(row->sub);
    int16_t v = row->value == kFromCommand ? command_value : static_cast<int16_t>(row->value);
    memcpy(msg.payload, &sub, 2);
    memcpy(msg.payload + 2, &v, 2);
    msg.length += 4;
  } else if (row->kind == SYC_CMD_DEBUG || row->kind == SYC_CMD_DBGIT) {
    int32_t step = row->value;
    memcpy(msg.payload, &step, 4);
    msg.length += 4;
  } else if (row->kind == SYC_CMD_SYNCHRO) {
    // The fields written above fill 10 bytes; the last two copied here are still zero from the
    // initialisation of msg.
    memcpy(msg.payload, msg.stamp, 12);
    msg.length += 12;
  }
  SycMasterDispatch(&msg);
}

void SycMasterPoll() {
  int32_t value = 0;
  int c = PopCommand(&value);
  if (c == 0) return;
  SycTime now = SycClock();
  int zone = 0, daylight = 0;
  time_t t = now.seconds;
  struct tm local;
  if (localtime_r(&t, &local) != nullptr) {
    // tm_gmtoff counts seconds east of UTC and the message wants minutes west: 3600 gives -60. If
    // localtime_r fails, zone and daylight stay 0.
    zone = static_cast<int>(-local.tm_gmtoff / 60);
    daylight = local.tm_isdst > 0;
  }
  SycMasterCommand(c, syc_master.out.stack, syc_master.out.path, now.seconds, now.millis, zone,
                   daylight, value);
}
