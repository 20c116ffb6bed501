/*
 * Holds back words arriving one item at a time until the longest dictionary match can be decided,
 * then puts them as exceptions or plain words. Items enter through own, which hands words to
 * add_word and lets separators wait in the queue; match settles the head of the run, and flush_run
 * repeats it until the run is empty. Run text, word ends and queued counts in ExceptData describe
 * the same run and must change together. Dictionaries belong to except_mod: except_init finds the
 * files, and except_open loads what its voices need.
 */
#include "front/except_task.h"
#include <cstdlib>
#include <cstring>
#include "kernel/except_data.h"
#include "kernel/item_stream.h"
#include "kernel/put_helpers.h"
#include "kernel/standard.h"

ExceptModule except_mod;

namespace {
constexpr char kSource[] = "SYC_EXC";
constexpr char kName[] = "except";
constexpr int kKeepError = 0x790;
// Characters split off the end of a run as its punctuation.
constexpr char kPunctuation[] = "`,;:.!?\"()=|}{][?/><+";

ExceptData* data_of(SycTask* task) { return static_cast<ExceptData*>(SycPrivate(task)); }

// strchr also finds the string end of the list, so a null character has to be ruled out first.
bool punctuation(char c) { return c != '\0' && std::strchr(kPunctuation, c) != nullptr; }

void put_word(SycTask* task, const char* text, int n) {
  if (n > 0) put_item(SYC_PTM_WORD, reinterpret_cast<uintptr_t>(text), n, task);
}

void put_separator(SycTask* task) {
  static const char kBlank[] = " ";
  put_item(SYC_PTM_SEPR, reinterpret_cast<uintptr_t>(kBlank), 1, task);
}

// The ends are exclusive and one blank joins the words: in "New York" they are 3 and 8, so word 1
// starts at 3 + 1 = 4.
int word_start(const ExceptData* d, int i) { return i == 0 ? 0 : d->ends[i - 1] + 1; }

// Puts the items queued behind word i.
void put_queued(SycTask* task, ExceptData* d, int i) {
  // One queue serves the whole run, so words must be settled from the first on and each count must
  // equal the items really queued.
  for (int k = 0; k < d->queued[i]; ++k) queue_put_one(&d->queue, task);
}

// Removes the first n words of the run (their queued items are gone already).
void remove_words(ExceptData* d, int n) {
  // The cut takes the blank behind word n along, except when the whole run goes. Removing 1 word
  // from "in New York" (ends 2, 6, 11) cuts 3 bytes and leaves "New York" with ends 3 and 8.
  int cut = n < d->words ? d->ends[n - 1] + 1 : d->length;
  std::memmove(d->text, d->text + cut, d->length - cut);
  d->length -= cut;
  for (int i = n; i < d->words; ++i) {
    d->ends[i - n] = d->ends[i] - cut;
    d->queued[i - n] = d->queued[i];
  }
  d->words -= n;
  // wait_behind only increments these counts, so freed slots must be back at 0 before new words
  // take them.
  for (int i = d->words; i < USERDIC_MAX_WORDS; ++i) d->queued[i] = 0;
}

// Phonetic part of the first n bytes of the run: as it is, with its first
// character lowered after a full stop, then all lowered ("/i" entries only).
const char* look_up(const ExceptData* d, int n) {
  if (const char* p = userdic_find(&d->dic, d->text, n, false)) return p;
  char folded[EXCEPT_RUN];
  std::memcpy(folded, d->text, n);
  if (d->stop) {
    folded[0] = static_cast<char>(userdic_fold(d->language, static_cast<unsigned char>(folded[0])));
    if (const char* p = userdic_find(&d->dic, folded, n, false)) return p;
  }
  for (int i = 0; i < n; ++i)
    folded[i] = static_cast<char>(userdic_fold(d->language, static_cast<unsigned char>(d->text[i])));
  return userdic_find(&d->dic, folded, n, true);
}

// Piece i of a list separated by "##" in text[0, end), into out.
void piece(const char* text, const char* end, int i, char* out, int size) {
  // In "a##b##c", i = 1 gives "b", and an i beyond the last piece gives an empty string. A mark
  // found at or after end belongs to later text and does not count.
  const char* p = text;
  for (; i > 0 && p < end; --i) {
    const char* mark = std::strstr(p, "##");
    p = mark != nullptr && mark < end ? mark + 2 : end;
  }
  const char* mark = std::strstr(p, "##");
  const char* stop = mark != nullptr && mark < end ? mark : end;
  int n = static_cast<int>(stop - p);
  if (n > size - 1) n = size - 1;
  if (n < 0) n = 0;
  std::memcpy(out, p, n);
  out[n] = '\0';
}

// Grammatical mark of word i: its piece of the parenthesised text after the
// phonetics (languages 2 and 4).
void gram_of(int language, const char* after, int i, char* out, int size) {
  out[0] = '\0';
  if (language != LANG_GERMAN && language != LANG_ENGLISH) return;
  const char* open = std::strchr(after, '(');
  if (open == nullptr) return;
  const char* close = std::strchr(open, ')');
  const char* end = close != nullptr ? close : open + std::strlen(open);
  const char* p = open + 1;
  // Counts i down over the blank-separated words: with "(N V)" and i = 1 the first turn passes N
  // and the second takes V. Running out of words leaves out empty.
  for (;; --i) {
    while (p < end && *p == ' ') ++p;
    const char* start = p;
    while (p < end && *p != ' ') ++p;
    if (start == p) return;
    if (i > 0) continue;
    std::string word(start, p);
    std::string mark = word;
    // For German, a word holding + or $ is reduced to that sign, + winning over $; otherwise N
    // becomes %N. English keeps the word as written.
    if (language == LANG_GERMAN)
      mark = word.find('+') != std::string::npos ? "+" : word.find('$') != std::string::npos ? "$" : "%" + word;
    std::snprintf(out, size, "%s", mark.c_str());
    return;
  }
}

// Puts one SYC_EXCEPT item per word of the first n words, each followed by
// the items queued behind it.
void put_exceptions(SycTask* task, ExceptData* d, int n, const char* phonetic) {
  // A '[' anywhere makes the entry phonetic; only without one does '<' open a respelling. With
  // neither, body is empty and so are phone and reglo.
  const char* bracket = std::strchr(phonetic, '[');
  const bool respelling = bracket == nullptr;
  const char* open = respelling ? std::strchr(phonetic, '<') : bracket;
  const char* body = open != nullptr ? open + 1 : phonetic + std::strlen(phonetic);
  const char* close = std::strchr(body, respelling ? '>' : ']');
  const char* end = close != nullptr ? close : body + std::strlen(body);
  for (int i = 0; i < n; ++i) {
    char part[sizeof(SycExceptData::phone)];
    char phone[sizeof(SycExceptData::phone)] = "";
    char reglo[sizeof(SycExceptData::reglo)] = "";
    char gram[sizeof(SycExceptData::gram)];
    char ortho[EXCEPT_WORD];
    if (respelling) {
      piece(body, end, i, reglo, sizeof reglo);
    } else {
      piece(body, end, i, part, sizeof part);
      except_convert(d->language, part, phone, sizeof phone);
    }
    gram_of(d->language, end, i, gram, sizeof gram);
    const int start = word_start(d, i);
    const int length = d->ends[i] - start;
    std::memcpy(ortho, d->text + start, length);
    ortho[length] = '\0';
    SycItem item = except_make(task, gram, phone, reglo, ortho, "");
    if (item.type == SYC_EXCEPT) SycPut(task, &item);
    // Runs even when no exception item was put, so the queue and the counts stay in step for the
    // next word.
    put_queued(task, d, i);
  }
}

// The run is over: its punctuation is gone and tells how the next one starts.
void run_over(ExceptData* d) {
  d->stop = std::memchr(d->punct, '.', d->punct_length) != nullptr;
  d->punct_length = 0;
  d->blank = 0;
}

// Matches the longest run of leading words, or puts the first word as it is.
void match(SycTask* task, ExceptData* d) {
  // Longest first, so an entry for two words wins over one for the first word alone. Each call
  // removes at least one word, which is what ends the loop in flush_run.
  for (int n = d->words; n >= 1; --n) {
    const char* phonetic = look_up(d, d->ends[n - 1]);
    if (phonetic == nullptr) continue;
    const bool all = n == d->words;
    put_exceptions(task, d, n, phonetic);
    remove_words(d, n);
    if (all) {
      if (d->punct_length > 0) {
        // Punctuation that came as a word of its own has its separator queued already.
        if (!d->blank) put_separator(task);
        put_word(task, d->punct, d->punct_length);
      }
      run_over(d);
    } else {
      // Words remain, so the next match starts inside the sentence and its first character gets no
      // full-stop lowering.
      d->stop = 0;
    }
    return;
  }
  // No run starting at this word matched. If it is the last word, punctuation that was joined to
  // it returns: "end." was held as "end" and "." and goes out as one item again.
  const bool last = d->words == 1;
  char word[EXCEPT_WORD * 2];
  int n = d->ends[0];
  std::memcpy(word, d->text, n);
  if (last && !d->blank) {
    std::memcpy(word + n, d->punct, d->punct_length);
    n += d->punct_length;
  }
  put_word(task, word, n);
  put_queued(task, d, 0);
  // Punctuation that stood apart follows the queued items, which keeps the order of arrival: word,
  // separator, punctuation.
  if (last && d->blank) put_word(task, d->punct, d->punct_length);
  remove_words(d, 1);
  if (last) run_over(d);
  else d->stop = 0;
}

void flush_run(SycTask* task, ExceptData* d) {
  while (d->words > 0) match(task, d);
}

// Queues an item behind the run's last word (passed on when it cannot wait).
void wait_behind(SycTask* task, ExceptData* d, SycItem* item) {
  if (queue_in(&d->queue, task, item)) ++d->queued[d->words - 1];
  else SycPut(task, item);
}

// Splits a word item into core and closing punctuation and adds the core to the run. Between calls
// the run stays below max_words, because a full run is matched at once and loses at least one
// word.
void add_word(SycTask* task, ExceptData* d, SycItem* item) {
  const int n = item_bytes(*item);
  if (n == 0 || n > EXCEPT_WORD_MAX) {
    // No entry can match it: it goes on unchanged, after the run before it.
    flush_run(task, d);
    SycPut(task, item);
    return;
  }
  char word[EXCEPT_WORD];
  std::memcpy(word, item_ptr(*item), n);
  // Punctuation is cut from the end first, then blanks from both sides of the rest. For " Dr ." n
  // is 5, core 4, first 1 and last 3: the word is "Dr", and last < core marks the "." as standing
  // apart.
  int core = n;
  while (core > 0 && punctuation(word[core - 1])) --core;
  int first = 0;
  while (first < core && word[first] == ' ') ++first;
  int last = core;
  while (last > first && word[last - 1] == ' ') --last;
  if ((d->words == 0 && core == 0) || (d->words == 0 && last == first && core == n)) {
    SycPut(task, item);  // punctuation or blanks before any word: as it came
    return;
  }
  if (last == first && core == n) {
    wait_behind(task, d, item);  // blanks only: a separator, kept in its place
    return;
  }
  SycSkip(task, item);
  if (last < core || last == first) d->blank = 1;  // the punctuation stands apart
  if (last > first) {
    if (d->words > 0) d->text[d->length++] = ' ';
    std::memcpy(d->text + d->length, word + first, last - first);
    d->length += last - first;
    d->ends[d->words++] = d->length;
  }
  d->punct_length = n - core;
  std::memcpy(d->punct, word + core, d->punct_length);
  if (d->words == 0) {
    put_word(task, d->punct, d->punct_length);  // blanks and punctuation only
    run_over(d);
    return;
  }
  if (d->punct_length > 0) {
    match(task, d);
    flush_run(task, d);
  } else if (d->words >= d->max_words) {
    // One match only, as the words left over may still begin a longer entry. With max_words 3 and
    // no match starting at "a" in "a b c", "a" goes out and "b c" waits for the next word.
    match(task, d);
  }
}

void own(SycTask* task, SycItem* item) {
  ExceptData* d = data_of(task);
  // A length without data means the payload is still pending; it must be kept here because the
  // code below reads it or queues the item.
  if (item->length != 0 && item->data == 0 && SycKeep(task, item) < 0) {
    SycWhere(task, kSource, __LINE__);
    SycMessage(MSG_PERTE, "ERREUR SycKeep\n");
    SycFin(task, kKeepError);
    return;
  }
  if (item->type == SYC_PTM_WORD) {
    add_word(task, d, item);
    return;
  }
  if ((item->type == SYC_PTM_SEPR || item->type == SYC_NOTIF) && d->words > 0) {
    wait_behind(task, d, item);
    return;
  }
  // Any other item breaks the run, so the held words are settled ahead of it.
  flush_run(task, d);
  SycPut(task, item);
}

void end_pending(SycTask* task) { flush_run(task, data_of(task)); }

void free_heap() {
  for (char*& b : except_mod.block) {
    std::free(b);
    b = nullptr;
  }
}

const FrontHooks kHooks = {own, end_pending, except_reset, nullptr};

bool heap_option(int argc, const char* const* argv, bool* none) {
  bool heap = false;
  int index = 0;
  for (int c; (c = SycGetOpt(argc, argv, &index)) != 0;) {
    if (c == 'H') heap = true;
    if (c == 'h' && none != nullptr) *none = true;
  }
  return heap;
}
}  // namespace

SycModule except_module = {
    except_init, except_open, except_run, except_close, except_end, except_interrupt,
    kName, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

int except_init(const int32_t* voice_flags, int argc, const char* const* argv) {
  bool none = false;
  const bool heap = heap_option(argc, argv, &none);
  // With /H, a voice whose dictionary is already in heap memory has it
  // unloaded and its file found again; failing that is the graver fault.
  bool reloaded[MAX_SYC_VOX] = {};
  // Must be noted before free_heap clears the pointers; the blocks in turn must be freed before
  // the record is reset, or their addresses would be lost.
  for (int i = 0; i < MAX_SYC_VOX; ++i) reloaded[i] = heap && except_mod.block[i] != nullptr;
  free_heap();
  except_mod = ExceptModule{};
  front_languages(except_mod.language);
  except_mod.heap = heap;
  except_mod.generation = SycStaticDataGeneration(SYC_DATA_EXEC);
  if (none) return 1;
  const char* folder = vox_folder();
  if (folder == nullptr) folder = SycStaticDataLoadedFolder();
  for (int i = 0; i < MAX_SYC_VOX && voice_flags != nullptr; ++i) {
    const SycVoice* voice = voice_flags[i] != 0 ? vox_voice(i) : nullptr;
    if (voice == nullptr || !front_worked_language(voice->language)) continue;
    SycMessage(MSG_TRACE, "Module %s, Acces a la voix #%d (%s):\n", kName, i + 1, vox_get(i));
    const char* name = voice->dictionary;
    if (name[0] == '\0' || std::strcmp(name, "-") == 0) continue;
    SycStad* stad = SycGetStad(SYC_DATA_EXEC, SYC_STAD_SEARCH, name, folder ? folder : "", "",
                               static_cast<const char*>(nullptr));
    if (stad == nullptr) {
      SycMessage(reloaded[i] ? MSG_INTERVENTION : MSG_ATTENTION,
                 "Module %s, loadfile : impossible de trouver l'userdic %s\n", kName, name);
      continue;
    }
    SycMessage(MSG_TRACE, "\tuserdic:\t\t%s\n", stad->path);
    // The offset is good only for the generation noted above, which except_load_userdic compares
    // before using it.
    except_mod.stad[i] = SycStaticDataOffset(SYC_DATA_EXEC, stad);
    except_mod.path[i] = stad->path;
  }
  return 1;
}

UserDic except_load_userdic(int voice) {
  const UserDic none{nullptr, 0, 0};
  if (voice < 0 || voice >= MAX_SYC_VOX || except_mod.stad[voice] == 0) return none;
  const int language = except_mod.language[voice];
  bool loaded = false;
  if (except_mod.heap) {
    if (except_mod.block[voice] == nullptr)
      loaded = userdic_read(except_mod.path[voice].c_str(), language, 1, &except_mod.header[voice],
                            &except_mod.block[voice], &except_mod.size[voice]) != 0;
    else
      loaded = true;
    if (loaded && except_mod.block[voice] != nullptr)
      return userdic_view(except_mod.block[voice], except_mod.size[voice], except_mod.header[voice]);
  } else if (except_mod.generation == SycStaticDataGeneration(SYC_DATA_EXEC)) {
    // Reached only when the generation still matches; otherwise loaded stays false and the warning
    // below is put.
    auto* stad = SycStaticDataRef<SycStad>(SYC_DATA_EXEC, except_mod.stad[voice]);
    loaded = SycLoadStad(userdic_read_stad, SYC_DATA_EXEC, stad,
                         reinterpret_cast<void*>(static_cast<intptr_t>(language))) != 0 &&
             stad->state == SYC_STAD_LOADED;
    if (loaded && stad->data != 0)
      return userdic_view(SycStaticDataBase(SYC_DATA_EXEC), SycStaticDataUsed(SYC_DATA_EXEC), stad->data);
  }
  if (!loaded)
    SycMessage(MSG_ATTENTION, "Module %s, Impossible de charger l'userdic %s pour la voix #%d (%s):\n", kName,
               except_mod.path[voice].c_str(), voice + 1, vox_get(voice));
  return none;
}

int except_open(SycTask* task, const int32_t* voice_flags, int argc, const char* const* argv) {
  // The option is module-wide: given at one task's open, it also holds for tasks opened later.
  if (heap_option(argc, argv, nullptr)) except_mod.heap = 1;
  ExceptData* d = static_cast<ExceptData*>(front_open(task, sizeof(ExceptData), 0, &kHooks, voice_flags,
                                                      except_mod.language, FRONT_FLAGS | FRONT_CHANNEL_WORKED));
  if (d == nullptr) return 0;
  queue_init(&d->queue);
  const int channel = d->base.channel_voice;
  d->language = channel >= 0 && channel < MAX_SYC_VOX ? except_mod.language[channel] : 0;
  for (int i = 0; i < MAX_SYC_VOX && voice_flags != nullptr; ++i) {
    if ((voice_flags[i] != VOX_FLAG_FIRST && voice_flags[i] != VOX_FLAG_MORE) ||
        !front_worked_language(except_mod.language[i]))
      continue;
    // Each flagged voice overwrites dic, so the last one decides, while case folding follows the
    // channel voice's language set above.
    d->dic = except_load_userdic(i);
  }
  d->max_words = userdic_max_words(&d->dic);
  return 1;
}

int except_run(SycTask* task) { return front_run(task); }

void except_close(SycTask* task) {
  // The queue lives in the private data, so it is dropped before front_close frees that data.
  if (ExceptData* d = data_of(task)) queue_drop(&d->queue, task);
  front_close(task);
}

void except_end() { free_heap(); }

int except_interrupt(SycTask* task, int code, void* data) { return front_interrupt(task, code, data); }

void except_reset(SycTask* task, const int32_t* voice) {
  ExceptData* d = data_of(task);
  if (d == nullptr) return;
  queue_drop(&d->queue, task);
  d->words = 0;
  d->length = 0;
  d->punct_length = 0;
  d->blank = 0;
  d->stop = 0;
  // The counts must fall to 0 with the queue, or put_queued would later ask for items that are
  // gone. The dictionary and language are kept.
  for (int32_t& q : d->queued) q = 0;
  front_reset_flag(&d->base, voice);
}
