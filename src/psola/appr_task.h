// The unit matcher task "appr": it reads the phonemes (SYC_PHO) and pauses
// of the linguistic task, cuts them into phrases, rewrites each phrase with
// the voice's rules, smooths its pitch at the joins, chooses the dictionary
// units that render it and puts it on again with one SYC_UAC_ID per unit,
// for the regulator. This file pair is the task shell: options, the voices'
// data, voice selection, interrupts and the run loop; the phrase buffer is
// appr_buffer, the pitch at joins appr_pitch.
#pragma once
#include <cstdint>
#include <string>
#include "kernel/module.h"
#include "kernel/voice_file.h"
#include "psola/appr_buffer.h"
#include "psola/appr_voice.h"
#include "psola/voice_select.h"

extern SycModule appr_module;

// How a voice's data is loaded. The on-demand flag is the voice's own (a
// descriptor may serve an on-demand and a loaded voice); `loaded` counts the
// loads of its access table and rules not yet released.
struct ApprVoiceLoad {
  int32_t on_demand;
  int32_t loaded;
};

// Module state, filled by appr_init.
struct ApprModuleState {
  std::string folder;               // "/S" or "/s": second folder of the descriptor search
  int32_t no_voice = 0;             // "/H": tasks open with no voice
  ApprVoiceEntry* voices = nullptr; // one per voice of the voice file
  ApprVoiceLoad* loads = nullptr;   // beside each voice: how its data is loaded
  int32_t voice_count = 0;
  ApprDescriptor* chain = nullptr;
};
extern ApprModuleState appr_mod;

// Task private data.
struct ApprTaskData {
  SycTask* task;
  int32_t standard;             // the channel's standard voice
  SycVoiceFlags flags;          // nonzero: the voice is handled here
  VoiceSelectState voice;       // current voice; enabled is the active flag
  ApprVoiceEntry* entry;        // of the current voice
  ApprDescriptor* descriptor;
  int32_t done;                 // 1: the buffer holds no unprocessed item
  int32_t pending;              // 1: `held` is handled again by the next step
  SycItem held;
  PhraseBuffer buffers[2];
  int32_t current;              // index of the current buffer
  uint8_t warned[8192];         // one bit per phoneme code warned as unknown
};

// Module entries.
int appr_init(const int32_t* voice_flags, int argc, const char* const* argv);
void appr_term();
int appr_open(SycTask* task, const int32_t* voice_flags, int argc, const char* const* argv);
void appr_close(SycTask* task);
int appr_run(SycTask* task);
int appr_interrupt(SycTask* task, int code, void* data);

// The descriptor record of a descriptor file (read, with its phone set,
// crypto list and access table found, when new), or null after messages.
ApprDescriptor* appr_find_descriptor(const char* name, const char* folder);
// The rule file found from the first folder, or null after the message.
SycStad* appr_find_rules(const char* name, const char* first);
// Loads what a voice needs (init: the phone set, and all of it for a voice
// loaded at start): 1 or 0.
int appr_load_voice(int voice, int init);
// Releases a voice's data: all when forced, else only an on-demand voice's.
int appr_unload_voice(int voice, int force);
// Voice change with fallbacks and the SYC_C_UAC that follows it: 1 or 0.
int appr_select_voice(ApprTaskData* d, int voice);
// Drops the phrase and the pending item.
void appr_clear(ApprTaskData* d);
// appr_clear, then the voice: 1 or 0.
int appr_reset(ApprTaskData* d, int voice);
// 1 when a SYC_LANG or SYC_C_PHO item agrees with the voice's rules.
int appr_check_code(const SycItem& item, int voice);
