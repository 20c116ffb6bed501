// User exception dictionaries: the text file of a voice's own pronunciations
// (runs of one to five words, ':', phonetics in "[...]" or a respelling in
// "<...>"), its loaded form with a hash table of sorted chains, and the
// lookup of a key.
//
// Loaded form, one block of references (offsets from the block's base: the
// base of static data segment 0, or a heap block of its own):
//   header      {u32 reference of the maximum-words cell, u32 reference of the hash table}
//   max words   i32, the largest word count of a kept entry
//   entries     key, string end, phonetic part, string end, padding to 4,
//               u32 reference of the next entry of its chain (0 none)
//   hash table  u32 size N, then N chain heads (0 empty); chains ascend in byte order
#pragma once
#include <cstdint>
#include "kernel/static_data.h"

constexpr int USERDIC_LINE = 512;    // line buffer of the reader
constexpr int USERDIC_MAX_WORDS = 5; // words of an entry

struct UserDicHeader {
  uint32_t max_words;  // reference of the maximum-words cell
  uint32_t hash;       // reference of the hash table
};
static_assert(sizeof(UserDicHeader) == 8);

// A loaded dictionary: its block base and the reference of its header.
struct UserDic {
  const char* base;  // null: no dictionary
  int32_t header;
  int32_t size;      // bytes of the block from base, for the checks of a loaded base
};

// Case folding of a language: CP1251 for Russian (language 9), else the
// Windows Latin-1 one.
int userdic_fold(int language, int c);

// Hash table size for n entries: the smallest prime above n*10/8 and below
// (int)(1.5n), else (int)(1.5n); 0 for no entries.
uint32_t userdic_hash_size(uint32_t n);
// Chain of a key: 0 .. size-1 (size at least 1).
uint32_t userdic_hash(const char* key, uint32_t size);

// Parses the file at path into a new block: into static data segment 0
// (heap 0: *header receives the offset from the segment base) or into a
// malloc block (heap 1: *block receives it, *header the offset inside it).
// Language: the voice's, for the case fold of "/i" keys and the code-page
// warning. Returns 1 (with *header 0 for a file without entries), or 0.
int userdic_read(const char* path, int language, int heap, int32_t* header, char** block, int32_t* size);

// Reader of a user dictionary (SycStadReader) into segment 0; user is the
// voice's language code (intptr_t).
int userdic_read_stad(int segment, SycStad* stad, void* user);

// The dictionary from a block and its header, checked (every reference
// inside the block); an empty or unsound one gives no dictionary.
UserDic userdic_view(const char* base, int32_t size, int32_t header);

// Chains of the hash table (0 without a dictionary).
uint32_t userdic_chains(const UserDic* dic);
// Largest word count of an entry (1 without a dictionary).
int userdic_max_words(const UserDic* dic);
// Phonetic part of the entry whose key equals key[0, n), or null. With
// insensitive set, only entries marked "/i" are accepted.
const char* userdic_find(const UserDic* dic, const char* key, int n, bool insensitive);
// 1 when an entry's phonetic part marks it case-insensitive ("/i" or "/I").
int userdic_insensitive(const char* phonetic);
