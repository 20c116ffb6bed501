// The unit matcher's phrase buffer: the items of one phrase gathered in
// order, the steps that turn them into the output phrase (phoneme rules,
// pitch at joins, unit choice, unit rules) and its putting in batches of
// ten. A SYC_PHO slot carries the UnitNode of its phoneme, which the engines
// rewrite; the output holds the voice's phonemes and one SYC_UAC_ID after
// the first phoneme of each dictionary unit.
#pragma once
#include <cstdint>
#include "kernel/dicophone.h"
#include "kernel/item.h"
#include "psola/phrase.h"

struct ApprTaskData;

constexpr int APPR_ERROR = 1728;        // status of a failed phrase step
constexpr int APPR_SLOTS = 1500;        // slots of a new buffer
constexpr int APPR_MAX_PHONEMES = 247;  // a phrase is cut above this many phonemes
constexpr int APPR_PUT_BATCH = 10;      // items put per step

struct PhraseSlot {
  SycItem item;       // the buffer owns its data
  UnitNode* node;     // SYC_PHO only
};

struct PhraseBuffer {
  PhraseSlot* slots;
  int32_t capacity;
  int32_t phonemes;     // SYC_PHO slots
  int32_t first_unput;
  int32_t count;        // slots in use
  int32_t empty;        // 1 until an item is buffered
  uint32_t pause;       // duration of the pause phonemes closing the phrase, 0 none
};

// Both buffers of a task with cap slots, empty, the first current; 1 or 0.
int phrase_buffers_open(ApprTaskData* d, int cap);
// Releases both buffers (what they hold and their slots).
void phrase_buffers_close(ApprTaskData* d);
// The task's current buffer.
PhraseBuffer* phrase_current(ApprTaskData* d);

// Buffers one item of a phrase (its data acquired): 0, or APPR_ERROR. An
// item that ends the phrase before it is kept as the task's pending item.
int appr_buffer_item(ApprTaskData* d, SycItem* item);
// Buffers without growing: 0, 1 when full (item not taken), or APPR_ERROR.
int appr_append_item(ApprTaskData* d, SycItem* item);
// Appends the phrase's opening or closing pause phoneme: 0 or an error.
int appr_add_pause(ApprTaskData* d);
// Runs the phrase steps (for a voice the task handles) and marks the
// phrase done: 0 or APPR_ERROR.
int appr_process_phrase(ApprTaskData* d);
// Rules, pitch at joins and unit choice over the buffered phrase: 1 or 0.
int appr_prepare_phrase(ApprTaskData* d);
// Writes the output phrase into the other buffer, which becomes current,
// and settles its units by the unit rules: 1 or 0.
int appr_rebuild_phrase(ApprTaskData* d);
// Puts at most ten slots of the processed phrase: 1 when all are out (the
// buffer is then reset), else 0.
int appr_put_phrase(ApprTaskData* d);
// All counts 0, empty.
void phrase_reset(PhraseBuffer* b);
// Frees the nodes and payloads of the slots not yet put, then resets.
void phrase_release(ApprTaskData* d, PhraseBuffer* b);

// Phone index of the pause phoneme of a phone set: the first phone of
// manner 9, else 0.
int appr_pause_phone(const SycPhoneSet* set);
