// except: gathers runs of up to five consecutive word items, looks them up in
// the user exception dictionary of the voice and replaces every word of a
// matched run by a SYC_EXCEPT item carrying its phonetics (or its
// respelling); other words pass on as SYC_PTM_WORD items. Separators and
// notifications between the words of a run wait behind their word.
#pragma once
#include <cstdint>
#include <string>
#include "front/front_task.h"
#include "front/userdic.h"
#include "kernel/queue.h"

// Longest word that can match (a dictionary line holds at most 511 characters);
// longer words pass on unchanged.
constexpr int EXCEPT_WORD_MAX = USERDIC_LINE - 1;
constexpr int EXCEPT_WORD = EXCEPT_WORD_MAX + 1;
// Run text: the words joined by single blanks.
constexpr int EXCEPT_RUN = USERDIC_MAX_WORDS * EXCEPT_WORD;

// Module record: the voices' languages and dictionaries as module init found them.
struct ExceptModule {
  int32_t language[MAX_SYC_VOX] = {};
  int32_t stad[MAX_SYC_VOX] = {};   // descriptor (segment 0 offset), 0: none
  uint32_t generation = 0;          // of segment 0 when the descriptors were found
  int32_t heap = 0;                 // "/H": dictionaries in heap memory
  std::string path[MAX_SYC_VOX];    // found file of each voice ("/H")
  char* block[MAX_SYC_VOX] = {};    // heap dictionary of each voice ("/H")
  int32_t header[MAX_SYC_VOX] = {};
  int32_t size[MAX_SYC_VOX] = {};
};
extern ExceptModule except_mod;

// Private data of an except task.
struct ExceptData {
  FrontBase base;
  int32_t language;                    // of the channel voice
  UserDic dic;                         // the dictionary in use (base null: none)
  int32_t max_words;                   // of the dictionary, 1 without one
  int32_t words;                       // words in the run
  int32_t ends[USERDIC_MAX_WORDS];     // end of each word in the run text
  int32_t queued[USERDIC_MAX_WORDS];   // queued items behind each word
  int32_t length;                      // of the run text
  char text[EXCEPT_RUN];
  int32_t punct_length;                // punctuation split off the last word
  char punct[EXCEPT_WORD];
  int32_t blank;                       // the punctuation came as a word of its own
  int32_t stop;                        // the previous run's punctuation held a full stop
  SycQueue queue;
};

extern SycModule except_module;

// Module init (options /H heap memory, /h no dictionaries): finds the user
// dictionary of every flagged voice of a worked language; with /H, one
// already in heap memory is freed and its file found again (not found: level
// 3 in place of 2). Returns 1.
int except_init(const int32_t* voice_flags, int argc, const char* const* argv);
// Loads the dictionary found for a voice (once; later calls share it); the
// dictionary, or one with a null base when there is none.
UserDic except_load_userdic(int voice);
// Task open (option /H): private data, voice flags, the dictionary of the
// last voice of the set flagged 1 or 2; 1, or 0 without memory.
int except_open(SycTask* task, const int32_t* voice_flags, int argc, const char* const* argv);
int except_run(SycTask* task);
// Task close: drops the queue and frees the private data.
void except_close(SycTask* task);
// Module end: frees the heap dictionaries.
void except_end();
int except_interrupt(SycTask* task, int code, void* data);
// Clears the run and drops the queue; a voice index 0 or more makes its flag current.
void except_reset(SycTask* task, const int32_t* voice);
