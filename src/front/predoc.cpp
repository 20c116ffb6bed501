// predoc's module and task entries, its item handler, resets, phonetic
// words and the pause phoneme.
#include "front/predoc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/except_data.h"
#include "kernel/item_stream.h"
#include "kernel/message.h"
#include "kernel/put_helpers.h"

// Runs the document pre-processor as a task: step reads one item, predoc_dispatch feeds SYC_TXT to
// the text reader piece by piece and gives other items to predoc_item, which also takes the items
// that embedded commands yield. predoc_init must run before predoc_open, because opening reads
// languages, code pages and the typographic switch from predoc_mod. Each task keeps its own state
// in Predoc, where the channel voice and the current voice are separate and voice items change
// only the current one.
PredocModuleState predoc_mod;

namespace {
constexpr char kSource[] = "SYC_PPD";

// Code page the conversion produces for a language.
int target_codepage(int language) { return language == LANG_RUSSIAN ? ALPHA_CP1251 : ALPHA_LATIN1; }

// The bound is one past the highest loaded voice; a gap below it still answers VOX_CP_NONE,
// because predoc_init stores that for absent voices.
int voice_codepage(int voice) {
  return voice >= 0 && voice < predoc_mod.voices ? predoc_mod.codepage[voice] : VOX_CP_NONE;
}

// The module switch and the task's switch run opposite ways: "/p" makes predoc_mod.typographic 0,
// which yields 0 here while predoc_open sets pd->typographic to 1.
int diacr_value() { return predoc_mod.typographic == 0 ? 0 : 1; }

// Passes an item on as it was read (pending payload bytes acquired first).
int pass_on(Predoc* pd, SycItem* item) {
  front_pass(pd->base.task, item);
  return 1;
}

// Releases a payload this task acquired (never the current input's bytes).
void release(Predoc* pd, SycItem* item) {
  // A negative length marks an acquired payload; copy what is needed before this call, as
  // payload_text does.
  if (item->length < 0) SycSkip(pd->base.task, item);
}

// The payload of an item as text: acquires pending bytes. False when there
// is none to be had.
bool payload_text(Predoc* pd, SycItem* item, std::string* text) {
  if (item->length != 0 && item->data == 0 && SycKeep(pd->base.task, item) < 0) return false;
  if (item->length == 0 || item->data == 0) {
    text->clear();
    return item->length == 0;
  }
  const char* p = static_cast<const char*>(item_ptr(*item));
  text->assign(p, item_bytes(*item));
  // Cuts the text at its first zero byte, so the searches done on it later meet no zeros.
  text->resize(strlen(text->c_str()));
  return true;
}

// Next number of a 16-bit mark counter (1..32767, never 0).
int16_t next_number(int16_t* counter) {
  *counter = *counter >= INT16_MAX || *counter < 0 ? 1 : static_cast<int16_t>(*counter + 1);
  return *counter;
}

void put_pause_phoneme(Predoc* pd, int ms) {
  SycPhoData pho{};
  pho.n = 1;
  memcpy(pho.phoneme, pd->pause_phone, 2);
  // The duration is narrowed to 8 bits, so ms must stay within 0..255; the one caller passes 50.
  pho.seg[0].dur = static_cast<uint8_t>(ms);
  put_item(SYC_PHO, reinterpret_cast<uintptr_t>(&pho), pho_length(1), pd->base.task);
}

bool lower(char c) { return c >= 'a' && c <= 'z'; }
bool upper(char c) { return c >= 'A' && c <= 'Z'; }

// The written form derived from a phonetic word, by language.
std::string derived_ortho(const std::string& word, int language) {
  std::string out;
  // Except for German, the last character of the phonetic word is left out before filtering:
  // English "kat" gives "ka".
  const size_t n = language == LANG_GERMAN || word.empty() ? word.size() : word.size() - 1;
  for (size_t i = 0; i < n; ++i) {
    char c = word[i];
    switch (language) {
      case LANG_FRENCH: case LANG_ENGLISH: case LANG_SPANISH: case LANG_POLISH:
        if (lower(c)) out += c;
        break;
      case LANG_ITALIAN:
        if (lower(c) || upper(c)) out += c;
        break;
      case LANG_GERMAN:
        if (c == '"') out += 'x';
        break;
      case LANG_BRAZILIAN: {
        // Capitals are folded and a tilde counts as n, then a letter equal to the one before is
        // dropped: "aAn~s" loses its final s and gives "an".
        char l = c == '~' ? 'n' : upper(c) ? static_cast<char>(c | 0x20) : c;
        if (!lower(l)) break;
        if (!out.empty() && out.back() == l) break;
        out += l;
        break;
      }
      default:
        return std::string();
    }
  }
  return out;
}

// The command "phone": one SYC_EXCEPT item per phonetic word of the text.
void phonetic_words(Predoc* pd, const std::string& arg) {
  // The argument holds phonetic words, then optionally a comma with a spelling, then optionally a
  // parenthesised list. The channel voice's language decides how they are read, even after a voice
  // change.
  const int language = predoc_language(pd->base.channel_voice);
  const size_t comma = arg.find(',');
  std::string given;
  if (comma != std::string::npos &&
      ((language >= 1 && language <= 5) || language == LANG_BRAZILIAN || language == LANG_POLISH)) {
    // Only a-z and blanks survive: ",Boat 2" gives "oat ". This one spelling serves every word of
    // the command.
    for (size_t i = comma + 1; i < arg.size() && arg[i] != '('; ++i)
      if (lower(arg[i]) || arg[i] == ' ') given += arg[i];
  }
  std::vector<std::string> grams;
  if (language == LANG_GERMAN || language == LANG_ENGLISH) {
    size_t open = arg.find('(');
    if (open != std::string::npos) {
      size_t close = arg.find(')', open);
      std::string inside = arg.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
      for (size_t i = 0; i < inside.size();) {
        while (i < inside.size() && inside[i] == ' ') ++i;
        size_t e = inside.find(' ', i);
        if (e == std::string::npos) e = inside.size();
        if (e > i) grams.push_back(inside.substr(i, e - i));
        i = e;
      }
    }
  }
  size_t i = 0;
  while (i < arg.size() && arg[i] == ' ') ++i;
  for (size_t k = 0;; ++k) {
    while (i < arg.size() && strchr(" \t\n#", arg[i]) != nullptr) ++i;
    if (i >= arg.size() || arg[i] == '(' || arg[i] == ',') break;
    // The character at i is neither a separator nor an end mark here, so e moves at least one step
    // and the loop cannot stall.
    size_t e = i;
    while (e < arg.size() && strchr(" \t\n#(,", arg[e]) == nullptr) ++e;
    const std::string word = arg.substr(i, e - i);
    i = e;
    char phone[sizeof(SycExceptData::phone)];
    except_convert(language, word.c_str(), phone, sizeof phone);
    // A comma is enough to switch derivation off: with nothing usable after it, or in a language
    // that reads no spelling, the word goes out with an empty one.
    std::string ortho = comma != std::string::npos ? given : derived_ortho(word, language);
    std::string gram;
    if (k < grams.size()) {
      gram = grams[k];
      if (language == LANG_GERMAN) {
        // For German a plus sign outranks a dollar sign, and either replaces the whole entry: "N+"
        // becomes "+", while "N" becomes "%N".
        if (gram.find('+') != std::string::npos) gram = "+";
        else if (gram.find('$') != std::string::npos) gram = "$";
        else gram = "%" + gram;
      }
    }
    SycItem item = except_make(pd->base.task, gram.c_str(), phone, "", ortho.c_str(), "");
    SycPut(pd->base.task, &item);
  }
}

// A known voice becomes current and goes on as SYC_VOX.
void set_voice(Predoc* pd, int voice) {
  // SYC_VOX goes first, so the next task sees the voice change before the two items that follow
  // it. The channel voice and pd->convert stay as they were.
  SycItem vox = item_inline(SYC_VOX, static_cast<uint32_t>(voice));
  SycPut(pd->base.task, &vox);
  pd->base.current_voice = voice;
  put_item(SYC_DIACR, diacr_value(), 0, pd->base.task);
  put_item(SYC_ALPHA, ALPHA_PCDOS, 0, pd->base.task);
}

Predoc* own(SycTask* task) { return static_cast<Predoc*>(SycPrivate(task)); }

void step(SycTask* task) {
  SycItem item = SycGet(task);
  predoc_dispatch(own(task), &item);
}

void end_pending(SycTask* task) { predoc_end_text(own(task)); }

// A null voice becomes -2, below the range in which predoc_reset changes the voice.
void reset(SycTask* task, const int32_t* voice) { predoc_reset(own(task), voice != nullptr ? *voice : -2); }

const FrontHooks kHooks = {nullptr, end_pending, reset, step};
}  // namespace

SycModule predoc_module = {
    predoc_init, predoc_open, predoc_run, predoc_close, nullptr, predoc_interrupt,
    "predoc", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

int predoc_language(int voice) {
  return voice >= 0 && voice < MAX_SYC_VOX ? predoc_mod.language[voice] : LANG_UNKNOWN;
}

int predoc_init(const int32_t*, int argc, const char* const* argv) {
  // An empty record matters on a repeated init, since the loop below only raises voices.
  predoc_mod = PredocModuleState{};
  predoc_mod.typographic = 1;
  int index = 0;
  for (int c; (c = SycGetOpt(argc, argv, &index)) != 0;)
    if (c == 'p') predoc_mod.typographic = 0;
  front_languages(predoc_mod.language);
  for (int i = 0; i < MAX_SYC_VOX; ++i) {
    const SycVoice* v = vox_voice(i);
    predoc_mod.codepage[i] = v != nullptr ? v->codepage : VOX_CP_NONE;
    // Ends as the highest index plus one, not as a count: voices at 0 and 3 give 4.
    if (v != nullptr) predoc_mod.voices = i + 1;
  }
  return 1;
}

int predoc_open(SycTask* task, const int32_t* voice_flags, int argc, const char* const* argv) {
  Predoc* pd = static_cast<Predoc*>(
      front_open(task, sizeof(Predoc), 16, &kHooks, voice_flags, predoc_mod.language, 0));
  if (pd == nullptr) return 0;
  const int language = predoc_language(pd->base.channel_voice);

  pd->declared = VOX_CP_NONE;
  int index = 0;
  for (int c; (c = SycGetOpt(argc, argv, &index)) != 0;) {
    if (c == 'r') pd->raw = 1;
    if (c != 'c' && c != 'C') continue;
    const char* word = index + 1 < argc ? argv[index + 1] : nullptr;
    if (word != nullptr) ++index;
    // Only the first letter is looked at, so "d", "dos" and "DOS" mean the same.
    if (word != nullptr && (word[0] == 'd' || word[0] == 'D')) {
      pd->declared = language == LANG_RUSSIAN ? ALPHA_CP866 : ALPHA_PCDOS;
    } else if (word != nullptr && (word[0] == 'i' || word[0] == 'I')) {
      pd->declared = language == LANG_RUSSIAN ? ALPHA_CP1251 : ALPHA_LATIN1;
    } else {
      SycWhere(task, kSource, __LINE__);
      SycMessage(MSG_INTERVENTION, "Erreur de parametre de codage pour %s ( -c { d[os] | i[so] } )\n",
                 "predoc");
      front_close(task);
      return 0;
    }
  }
  // The declared page wins over the voice's own; with neither, the target page is assumed and
  // convert becomes 0. A German voice opened with "-c dos" has ALPHA_PCDOS against ALPHA_LATIN1,
  // so convert is 1.
  int effective = pd->declared;
  if (effective == VOX_CP_NONE) effective = voice_codepage(pd->base.channel_voice);
  if (effective == VOX_CP_NONE) effective = target_codepage(language);
  pd->convert = effective != target_codepage(language);
  pd->typographic = predoc_mod.typographic == 0;
  syc_streams.text_judged = 1;  // the words of the run are those of the text lines put

  if (put_item(SYC_DIACR, diacr_value(), 0, task) < 0 ||
      put_item(SYC_ALPHA, ALPHA_LATIN1, 0, task) < 0) {
    fprintf(stderr, "%s, line %d:", kSource, __LINE__);
    fputs(" erreur d'ecriture d'item sur le stream de sortie a l'initialisation.\n", stderr);
    front_close(task);
    return 0;
  }

  if (language == LANG_GERMAN) {
    pd->word_limit = 256;
    pd->sentence_limit = 1024;
    memcpy(pd->pause_phone, ": ", 2);
  } else if (language == LANG_BRAZILIAN) {
    pd->word_limit = 256;
    pd->sentence_limit = 2000;
    memcpy(pd->pause_phone, "##", 2);
  } else {
    const bool wide = language == 1 || language == 3 || language == 4 || language == 5 ||
                      language == LANG_RUSSIAN || language == LANG_POLISH;
    pd->word_limit = wide ? 256 : 25;
    pd->sentence_limit = 1024;
    memcpy(pd->pause_phone, "# ", 2);
  }
  pd->empty_lines = 2;
  // Byte 1 is the marker until a parameter interrupt with sub 14 replaces it; predoc_scan compares
  // each character with it.
  pd->marker = 1;
  return 1;
}

int predoc_run(SycTask* task) { return front_run(task); }

void predoc_close(SycTask* task) {
  Predoc* pd = static_cast<Predoc*>(SycPrivate(task));
  // The held text must be freed first, because its pointer lives in the private data that
  // front_close gives up.
  if (pd != nullptr) pd_text_free(&pd->held);
  front_close(task);
}

void predoc_reset(Predoc* pd, int voice) {
  pd->paragraph = pd->chapter = pd->rspl = pd->emph = pd->repr = 0;
  pd->sentence_cut = 0;
  pd->prosodic = 0;
  pd_text_clear(&pd->held);
  if (voice < -1) return;
  if (voice < 0) voice = pd->base.channel_voice;
  pd->base.current_voice = voice;
  put_item(SYC_DIACR, diacr_value(), 0, pd->base.task);
  put_item(SYC_ALPHA, ALPHA_PCDOS, 0, pd->base.task);
  const int cp = voice_codepage(voice);
  // Recomputed only when a page was declared and the voice has one; otherwise a setting left by a
  // SYC_ALPHA item survives the reset.
  if (pd->declared != VOX_CP_NONE && cp != VOX_CP_NONE)
    pd->convert = !(cp == ALPHA_LATIN1 || cp == ALPHA_CP1251);
}

int predoc_interrupt(SycTask* task, int code, void* data) {
  if (code != SYC_INT_PARAM) return front_interrupt(task, code, data);
  Predoc* pd = static_cast<Predoc*>(SycPrivate(task));
  const SycIntParam* block = static_cast<const SycIntParam*>(data);
  if (pd != nullptr && block != nullptr && block->sub == 14)
    pd->marker = reinterpret_cast<const uint8_t*>(block)[2];
  return 0;
}

void predoc_dispatch(Predoc* pd, SycItem* item) {
  if (item->type != SYC_TXT) {
    predoc_item(pd, item);
    return;
  }
  if (item->length == 0) return;  // no text to read
  // The loop ends only because predoc_read_text lowers pd->remaining; each call has to take at
  // least one byte.
  pd->remaining = item_bytes(*item);
  while (pd->remaining > 0) predoc_read_text(pd);
}

void predoc_sniff(Predoc* pd, const char* bytes, int n) {
  if (pd->sniffed || (bytes == nullptr && pd->sniff.seen == 0)) return;
  if (bytes != nullptr) {
    utf8_sniff(&pd->sniff, bytes, n);
    // Waits for a full block unless an invalid sequence already settles the matter. A null bytes
    // pointer bypasses this test, so a short text is judged on what it has.
    if (pd->sniff.seen < UTF8_SNIFF_BLOCK && !pd->sniff.invalid) return;  // not judged yet
  }
  pd->sniffed = 1;
  if (utf8_sniff_cyrillic(&pd->sniff) && predoc_language(pd->base.current_voice) == LANG_RUSSIAN) {
    SycWhere(pd->base.task, kSource, __LINE__);
    SycMessage(MSG_ATTENTION, "PREDOC: text looks like UTF-8; Russian voices read CP1251 or CP866 "
                              "(convert it with iconv).\n");
  }
}

int predoc_item(Predoc* pd, SycItem* item) {
  SycTask* task = pd->base.task;
  switch (item->type) {
    case SYC_NULL:
      // Waiting suits an empty read from the input; predoc_scan therefore withholds commands that
      // turned into SYC_NULL, which would make the task wait in mid-text.
      SycWait(task);
      return 1;
    case SYC_DIACR:
      return 1;
    case SYC_ALPHA: {
      // The item is not passed on, it only switches conversion: the two target pages turn it off,
      // any other value turns it on.
      const uint32_t v = item_value(*item);
      pd->convert = !(v == ALPHA_LATIN1 || v == ALPHA_CP1251);
      return 1;
    }
    case SYC_VOX:
      set_voice(pd, static_cast<int>(item_value(*item)));
      return 1;
    case SYC_VOX_NAME: {
      std::string name;
      const bool ok = payload_text(pd, item, &name);
      release(pd, item);
      size_t b = name.find_first_not_of(" \t\n");
      // Reduces the name to its first word, at most 62 characters: " anna x" gives "anna".
      name = b == std::string::npos ? std::string() : name.substr(b);
      name = name.substr(0, name.find_first_of(" \t\n"));
      if (name.size() > 62) name.resize(62);
      const int voice = ok ? vox_index(name.c_str()) : -1;
      if (voice < 0) {
        SycWhere(task, kSource, __LINE__);
        SycMessage(MSG_ATTENTION, " erreur de voix sur SYC_VOX_NAME. item ignore.\n");
        return 0;
      }
      set_voice(pd, voice);
      return 1;
    }
    case SYC_PHO: {
      std::string text;
      const bool ok = payload_text(pd, item, &text);
      release(pd, item);
      // A syntax error in the entry does not change the answer; the item counts as consumed either
      // way.
      if (ok) predoc_prosodic_entry(pd, text.data(), static_cast<int>(text.size()));
      pd->prosodic = 0;
      return 1;
    }
    case SYC_SIG_FILE:
      put_pause_phoneme(pd, 50);
      put_item(SYC_SIL, 50, 0, task);
      return pass_on(pd, item);
    case SYC_EXCEPT: {
      std::string text;
      const bool ok = payload_text(pd, item, &text);
      release(pd, item);
      if (ok) phonetic_words(pd, text);
      return 1;
    }
    case SYC_SGM: {
      if (item->length != 0) return pass_on(pd, item);
      const uint32_t v = item_value(*item);
      const int kind = item_subcode(v);
      // A low half of 0 means no number was given. Opening marks take the next number and closing
      // marks repeat it, so the first "\rspl<{}" and the "\rspl>{}" after it both carry 1. An
      // explicit number leaves the counter alone.
      if ((v & 0xFFFF) == 0) {
        int number = 0;
        if (kind == SGM_SPD) number = next_number(&pd->rspl);
        else if (kind == SGM_SPF) number = pd->rspl;
        else if (kind == SGM_EMD) number = next_number(&pd->emph);
        else if (kind == SGM_EMF) number = pd->emph;
        else if (kind == 50) number = next_number(&pd->repr);
        item->data = item_subcode_value(kind, number);
      }
      SycPut(task, item);
      if (kind >= SGM_PRG) SycCommit(task);
      return 1;
    }
    case SYC_FLUSH:
    case SYC_NIP:
      // Held text came in before this item, so it must be put before it; the commit comes after
      // both.
      predoc_end_text(pd);
      pass_on(pd, item);
      SycCommit(task);
      return 1;
    case SYC_FIN:
      predoc_end_text(pd);
      SycFin(task, static_cast<int>(item_value(*item)));
      return 1;
    case F_SYC_C_DECODE_SPE:
      release(pd, item);
      SycWhere(task, kSource, __LINE__);
      SycMessage(MSG_INTERVENTION, "item F_SYC_C_DECODE_SPE ignore.\n");
      return 0;
    case F_SYC_C_NONACC:
      pd->typographic = item_value(*item) != 0;
      put_item(SYC_PROMPT, pd->typographic ? 0 : 1, 0, task);
      return 1;
    default:
      return pass_on(pd, item);
  }
}
