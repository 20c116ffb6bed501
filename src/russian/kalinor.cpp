// The kalinor task shell: module init and term, task open and close, the run
// loop with its intake and sentence gatherer, the in-text tags and label
// presets, the kept-item queue and the interrupt.
#include "russian/kalinor.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kernel/item_stream.h"
#include "kernel/message.h"
#include "kernel/module.h"
#include "kernel/resource.h"
#include "kernel/task_loop.h"
#include "russian/kalinor_data.h"
#include "russian/kalinor_text.h"
#include "russian/rppr.h"

RusControl rus_control;
KalinorObserver kalinor_observer = nullptr;
void* kalinor_observer_user = nullptr;

namespace {

constexpr int kReadError = 2112;
const char kTooLong[] = "Error: Too long Sentence!\n %d words is maximum!\n";

// The 12 keys of a preset, in their order.
enum Key : int {
  K_PAUSE, K_PITCH, K_TIME, K_MUTE, K_PASS, K_BAND, K_LABEL_DEF, K_LABEL_USE, K_PLACE1, K_PLACE2,
  K_PLACE3, K_RGRUP,
};
const char* const kKeys[RUS_PRESET_KEYS] = {"Pause=", "Pitch=", "Time=", "KLMute=", "KLPass=", "Band=",
                                            "KLLabel=", "KLLabel:", "Place1=", "Place2=", "Place3=", "Rgrup="};
// The order in which the tag parser looks for the keys.
const Key kSearch[] = {K_LABEL_DEF, K_LABEL_USE, K_PAUSE, K_PITCH, K_TIME,  K_MUTE,
                       K_PASS,      K_BAND,      K_PLACE1, K_PLACE2, K_PLACE3, K_RGRUP};

struct RusPreset {
  char name[RUS_PRESET_NAME];   // empty: free
  double value[RUS_PRESET_KEYS];
  int32_t state[RUS_PRESET_KEYS];  // 0 not given, 1 restore, 2 set
};

// Module state beside the control values: the presets and whether the data
// were loaded.
struct KalinorModule {
  RusPreset* presets;   // RUS_PRESETS entries once the first is defined
  int loaded;
};
KalinorModule kmod;

RusCan* can_of(SycTask* t) { return static_cast<RusCan*>(SycPrivate(t)); }

// ---- control values --------------------------------------------------------

double clamp(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

void take_defaults() {
  RusControl& v = rus_control;
  if (v.pause_default == 0) v.pause_default = v.pause;
  if (v.pitch_default == 0) v.pitch_default = v.pitch;
  if (v.silence_default == 0) v.silence_default = v.silence;
  if (v.time_default == 0) v.time_default = v.time;
  if (v.band_default == 0) v.band_default = v.band;
  for (int i = 0; i < 3; i++)
    if (v.place_default[i] == 0) v.place_default[i] = v.place[i];
  if (v.rgrup_default == 0) v.rgrup_default = v.rgrup;
}

void restore(Key k) {
  RusControl& v = rus_control;
  switch (k) {
    case K_PAUSE: v.pause = v.pause_default; break;
    case K_PITCH: v.pitch = v.pitch_default; break;
    case K_TIME: v.time = v.time_default; break;
    case K_MUTE: v.silence = v.silence_default; break;
    case K_BAND: v.band = v.band_default; break;
    case K_PLACE1: case K_PLACE2: case K_PLACE3: v.place[k - K_PLACE1] = v.place_default[k - K_PLACE1]; break;
    case K_RGRUP: v.rgrup = v.rgrup_default; break;
    default: break;
  }
}

// Sets a value from a finite number, within its range; 0 restores the
// default where 0 has that meaning.
void set_value(Key k, double x) {
  RusControl& v = rus_control;
  bool zero_restores = k != K_BAND && k != K_PASS;
  if (x == 0 && zero_restores) {
    restore(k);
    return;
  }
  switch (k) {
    case K_PAUSE: v.pause = clamp(x, 0.1, 10); break;
    case K_PITCH: v.pitch = static_cast<int32_t>(clamp(std::trunc(x), 40, 500)); break;
    case K_TIME: v.time = static_cast<float>(clamp(x, 0.25, 4)); break;
    case K_MUTE: v.silence = clamp(x, 1, 10000); break;
    case K_PASS: v.pass = static_cast<int32_t>(clamp(std::trunc(x), 0, 1000)); break;
    case K_BAND: v.band = static_cast<float>(clamp(x, 0, 4)); break;
    case K_PLACE1: case K_PLACE2: case K_PLACE3:
      v.place[k - K_PLACE1] = static_cast<float>(clamp(x, 0.25, 4));
      break;
    case K_RGRUP: v.rgrup = static_cast<float>(clamp(x, 0.25, 4)); break;
    default: break;
  }
}

// Reads the value text [from, to): 1 a finite number in *x, 0 empty, -1 bad.
int parse_value(const char* from, const char* to, double* x) {
  while (from < to && *from == ' ') from++;
  while (to > from && to[-1] == ' ') to--;
  if (from == to) return 0;
  char buf[64];
  size_t n = static_cast<size_t>(to - from);
  if (n >= sizeof buf) return -1;
  memcpy(buf, from, n);
  buf[n] = '\0';
  char* end = nullptr;
  double d = strtod(buf, &end);
  if (end == buf || *end != '\0' || !std::isfinite(d)) return -1;
  *x = d;
  return 1;
}

// A tag with a value: applies it; a bad value is refused with a message.
void apply_value(Key k, const char* from, const char* to) {
  double x = 0;
  int got = parse_value(from, to, &x);
  if (got == 1) {
    set_value(k, x);
  } else if (got == 0 && (k == K_PAUSE || k == K_BAND)) {
    restore(k);
  } else {
    SycMessage(MSG_ATTENTION, "kalinor: value of %s refused: %.*s\n", kKeys[k], static_cast<int>(to - from), from);
  }
}

RusPreset* find_preset(const char* name, bool create) {
  if (kmod.presets == nullptr) {
    if (!create) return nullptr;
    kmod.presets = static_cast<RusPreset*>(calloc(RUS_PRESETS, sizeof(RusPreset)));
    if (kmod.presets == nullptr) return nullptr;
  }
  for (int i = 0; i < RUS_PRESETS; i++)
    if (strcmp(kmod.presets[i].name, name) == 0 && name[0] != '\0') return &kmod.presets[i];
  if (!create) return nullptr;
  for (int i = 0; i < RUS_PRESETS; i++) {
    if (kmod.presets[i].name[0] == '\0') {
      memset(&kmod.presets[i], 0, sizeof(RusPreset));
      snprintf(kmod.presets[i].name, RUS_PRESET_NAME, "%s", name);
      return &kmod.presets[i];
    }
  }
  return nullptr;
}

// The name of a label tag: up to the first blank, at most 31 characters.
void label_name(const char* from, const char* to, char* name) {
  size_t n = 0;
  while (from + n < to && from[n] != ' ' && n < RUS_PRESET_NAME - 1) n++;
  memcpy(name, from, n);
  name[n] = '\0';
}

// "{KLLabel=name key=value,key=value,...}": defines or updates the preset.
void define_preset(const char* from, const char* to) {
  char name[RUS_PRESET_NAME];
  label_name(from, to, name);
  if (name[0] == '\0') return;
  RusPreset* p = find_preset(name, true);
  if (p == nullptr) return;
  const char* items = static_cast<const char*>(memchr(from, ' ', static_cast<size_t>(to - from)));
  if (items == nullptr) return;
  for (const char* item = items + 1; item < to;) {
    const char* end = static_cast<const char*>(memchr(item, ',', static_cast<size_t>(to - item)));
    if (end == nullptr) end = to;
    while (item < end && *item == ' ') item++;
    for (int k = 0; k < RUS_PRESET_KEYS; k++) {
      size_t klen = strlen(kKeys[k]);
      if (static_cast<size_t>(end - item) < klen || strncmp(item, kKeys[k], klen) != 0) continue;
      double x = 0;
      int got = parse_value(item + klen, end, &x);
      if (got == 1) {
        p->value[k] = x;
        p->state[k] = 2;
      } else if (got == 0) {
        p->state[k] = 1;
      } else {
        SycMessage(MSG_ATTENTION, "kalinor: value of %s refused: %.*s\n", kKeys[k], static_cast<int>(end - item - klen),
                   item + klen);
      }
      break;
    }
    item = end + 1;
  }
}

// "{KLLabel:name}": applies the preset.
void apply_preset(const char* from, const char* to) {
  char name[RUS_PRESET_NAME];
  label_name(from, to, name);
  RusPreset* p = find_preset(name, false);
  if (p == nullptr) return;
  for (int k = 0; k < RUS_PRESET_KEYS; k++) {
    Key key = static_cast<Key>(k);
    if (key == K_LABEL_DEF || key == K_LABEL_USE) continue;
    if (p->state[k] == 2) set_value(key, p->value[k]);
    else if (p->state[k] == 1 && key != K_PASS) restore(key);
  }
}

}  // namespace

// Applies and removes the in-text tags of text (zero-terminated, changed in
// place): the known keys, then any other "{...}" with a message.
void kalinor_tags(char* text) {
  take_defaults();
  for (;;) {
    bool found = false;
    for (Key k : kSearch) {
      const char* key = kKeys[k];
      char* at = text;
      char* open = nullptr;
      while ((at = strchr(at, '{')) != nullptr) {
        if (strncmp(at + 1, key, strlen(key)) == 0) {
          open = at;
          break;
        }
        at++;
      }
      if (open == nullptr) continue;
      found = true;
      char* value = open + 1 + strlen(key);
      char* close = strchr(value, '}');
      if (close == nullptr) {  // no end: the piece is removed from the '{' on
        *open = '\0';
        break;
      }
      if (k == K_LABEL_DEF || k == K_LABEL_USE) {
        if (k == K_LABEL_DEF) define_preset(value, close);
        else apply_preset(value, close);
        text[0] = '\0';  // a label tag empties the whole piece
        return;
      }
      apply_value(k, value, close);
      memmove(open, close + 1, strlen(close + 1) + 1);
      break;
    }
    if (!found) break;
  }
  // Any other tag is removed whole, never spoken.
  for (char* open; (open = strchr(text, '{')) != nullptr;) {
    char* close = strchr(open, '}');
    if (close == nullptr) {
      SycMessage(MSG_ATTENTION, "kalinor: unknown tag removed: %s\n", open);
      *open = '\0';
      break;
    }
    SycMessage(MSG_ATTENTION, "kalinor: unknown tag removed: %.*s\n", static_cast<int>(close + 1 - open), open);
    memmove(open, close + 1, strlen(close + 1) + 1);
  }
}

float kalinor_param(int n) {
  switch (n) {
    case 7: return rus_control.place[0];
    case 12: return rus_control.place[1];
    case 17: return rus_control.place[2];
    case 22: return rus_control.rgrup;
    case 28: return rus_control.band;
    case 29: return rus_control.time;
    default: break;
  }
  if (n < 0 || n >= RUS_WORDSTR_VALUES || rus_data.wordstr == nullptr) return 0;
  return rus_data.wordstr->s[n];
}

// ---- module ------------------------------------------------------------------

int kalinor_start(const char* folder) {
  SycMessage(MSG_TRACE, "Module %s, Acces et chargements globaux :\n", "kalinor");
  int ok = kalinor_data_load(folder != nullptr ? folder : "");
  RusControl& v = rus_control;
  v = RusControl{};
  v.pause = 1.0;
  v.pitch = rus_data.values->base_pitch;
  if (rus_data.wordstr != nullptr) {
    const float* s = rus_data.wordstr->s;
    v.place[0] = s[7];
    v.place[1] = s[12];
    v.place[2] = s[17];
    v.rgrup = s[22];
    v.band = s[28];
    v.time = s[29];
  }
  kmod.loaded = ok;
  return ok;
}

int kalinor_init(const int32_t*, int, const char* const*) {
  const char* folder = rsrc_get(nullptr, "Syc", "Russkij", "DataDir", static_cast<const char*>(nullptr));
  return kalinor_start(folder);
}

void kalinor_term() {
  free(kmod.presets);
  kmod.presets = nullptr;
  kalinor_data_term();
  kmod.loaded = 0;
}

// The table every sentence needs that the data lack, or null.
const char* kalinor_missing_table() {
  const RusData& d = rus_data;
  struct {
    const void* table;
    const char* file;
  } tables[] = {
      {d.endings, "f1.dat"},       {d.ending_index, "f2.dat"}, {d.non_verb, "non_verb1.flx"},
      {d.non_verb_starts, "non_verb2.flx"}, {d.verb, "vverb1.flx"}, {d.verb_starts, "vverb2.flx"},
      {d.types, "types.sub"},      {d.allophones, "duration.par"}, {d.wordstr, "wordstr.par"},
      {d.units, "digit1.ini"},     {d.tens, "digit2.ini"},     {d.hundreds, "digit3.ini"},
      {d.rounds, "digit4.ini"},    {d.physical, "physical.int"}, {d.transfers1, "tr_file1.lst"},
      {d.transfers2, "tr_file2.lst"}, {d.dictionary, "d.dat"}, {d.keys, "d.ind"},
      {d.stressed, "s.dat"},
  };
  for (const auto& t : tables)
    if (t.table == nullptr) return t.file;
  return nullptr;
}

// ---- task --------------------------------------------------------------------

namespace {

void free_fields(RusCan* c) {
  kalinor_letters_free(c);
  for (char*& w : c->word) {
    free(w);
    w = nullptr;
  }
  for (int i = c->next_kept; c->kept_items != nullptr && i < c->kept_count; i++)
    if (c->kept_items[i].length < 0) SycSkip(c->task, &c->kept_items[i]);  // frees the acquired block
  free(c->kept_items);
  c->kept_items = nullptr;
}

}  // namespace

int kalinor_open(SycTask* task, const int32_t*, int, const char* const*) {
  if (const char* file = kalinor_missing_table()) {
    SycMessage(MSG_INTERVENTION, "kalinor: the data lack the table of \"%s\"; the task does not open.\n", file);
    return 0;
  }
  RusCan* c = static_cast<RusCan*>(SycOpen(task, sizeof(RusCan), 0));
  if (c == nullptr) return 0;
  c->task = task;
  c->kept_items = static_cast<SycItem*>(calloc(RUS_KEPT, sizeof(SycItem)));
  if (c->kept_items == nullptr) SycMessage(MSG_INTERVENTION, "Unsufficient Memory for RusCan->BufNonTextSycItem\n");
  for (int i = 1; i <= RUS_WORDS; i++) {
    c->word[i] = static_cast<char*>(calloc(1, RUS_WORD_SIZE));
    if (c->word[i] == nullptr) {
      SycMessage(MSG_ATTENTION, "Error: Memory Overfload [%s]\n", "wd");
      free_fields(c);
      SycClose(task);
      return 0;
    }
  }
  return 1;
}

void kalinor_close(SycTask* task) {
  if (RusCan* c = can_of(task)) free_fields(c);
  SycClose(task);
}

int kalinor_put(RusCan* c, SycItem* item) {
  // What a sentence cut short by a clear still gives is dropped.
  if (c->cleared) {
    SycSkip(c->task, item);
    return 0;
  }
  int result = SycPut(c->task, item);
  if (c->task->go_state == SYC_GO_FULL) SycFlush(c->task);
  return result;
}

void kalinor_flush_kept(int w, RusCan* c, int all) {
  if (c->kept_items == nullptr) return;
  int n;
  if (all) {
    n = c->kept_count - c->next_kept;
  } else {
    if (w < 0 || w > RUS_WORDS) return;
    n = c->words[w].kept;
    c->words[w].kept = 0;
    if (n > c->kept_count - c->next_kept) n = c->kept_count - c->next_kept;
  }
  for (int i = 0; i < n; i++) kalinor_put(c, &c->kept_items[c->next_kept++]);
  if (all || c->next_kept >= c->kept_count) c->kept_count = c->next_kept = 0;
}

int kalinor_interrupt(SycTask* task, int code, void*) {
  if (code != SYC_INT_CLEAR && code != SYC_INT_RESET) return 0;
  if (RusCan* c = can_of(task)) {
    kalinor_flush_kept(0, c, 1);
    for (RusWord& w : c->words) w.kept = 0;
    // The text taken in so far belongs to what is cleared: the intake, the
    // sentence being gathered and a text or end held back for later go, or
    // a purge would still speak them.
    c->intake[0] = '\0';
    c->intake_length = 0;
    c->hand_on = 0;
    c->intake_words = 0;
    c->text[0] = '\0';
    c->length = 0;
    c->too_long = 0;
    c->punct[0] = '\0';
    if (c->pending == 3 || c->pending == 4) SycSkip(task, &c->saved);
    c->pending = 0;
    c->saved = SycItem{};
    c->flush = SycItem{};
    // A clear served while this task puts a sentence (its puts run the
    // tasks after it) also ends that sentence and the text after it.
    c->cleared = 1;
  }
  return 1;
}

// ---- sentence gatherer -------------------------------------------------------

namespace {

bool is_end(char ch) { return ch == '!' || ch == '?' || ch == '.' || ch == ';'; }

// Whether the sentence text holds something to say (blanks and punctuation
// alone say nothing).
bool holds_text(const RusCan* c) {
  for (int i = 0; i < c->length; i++)
    if (rus_is_word_char(c->text[i]) || c->text[i] == '&') return true;
  return false;
}

// Ends the sentence: runs it, or drops it while the pass count lasts (its
// kept items still go out).
void end_sentence(RusCan* c) {
  c->text[c->length] = '\0';
  if (!holds_text(c)) {
  } else if (rus_control.pass > 0) {
    rus_control.pass--;
    c->length = 0;
    kalinor_flush_kept(0, c, 1);
  } else {
    kalinor_sentence(c);
  }
  c->length = 0;
  c->too_long = 0;
  c->text[0] = '\0';
}

// Ends the sentence where the task must cut it, at its best break (the last
// word only when last_whole); the text after the break begins the next
// sentence. Returns the words it holds.
int end_at_break(RusCan* c, bool last_whole) {
  c->text[c->length] = '\0';
  snprintf(c->punct, sizeof c->punct, ";");
  if (!holds_text(c) || rus_control.pass > 0) {  // dropped or nothing to say: as a sentence end
    end_sentence(c);
    return 0;
  }
  return kalinor_sentence_to_break(c, last_whole ? 1 : 0);
}

// Appends one character; a full sentence is ended first at its best break
// before the word the character goes on (a text of one word is cut there).
void append(RusCan* c, char ch) {
  if (c->length >= RUS_SENTENCE_SIZE - 1) {
    if (!c->too_long) SycMessage(MSG_ATTENTION, kTooLong, RUS_WORDS);
    const char last = c->text[c->length - 1];
    end_at_break(c, !(rus_is_word_char(ch) && (rus_is_word_char(last) || strchr("-&\x1F", last) != nullptr)));
    if (c->cleared) return;  // a clear served by the sentence's puts takes the rest too
    c->too_long = 1;         // one message for the whole over-long stretch
  }
  c->text[c->length++] = ch;
}

// One '&' right after the last word character of the sentence text.
void insert_kept_mark(RusCan* c) {
  if (c->length >= RUS_SENTENCE_SIZE - 1) {
    SycMessage(MSG_ATTENTION, kTooLong, RUS_WORDS);
    return;  // the item still goes out when the sentence ends
  }
  int at = c->length;
  while (at > 0 && !rus_is_word_char(c->text[at - 1])) at--;
  memmove(c->text + at + 1, c->text + at, static_cast<size_t>(c->length - at));
  c->text[at] = '&';
  c->length++;
}

}  // namespace

void kalinor_gather(RusCan* c, const char* piece, int kind) {
  const int control = kind == KALINOR_CONTROL;
  if (piece == nullptr) {
    if (c->length > 0) {
      snprintf(c->punct, sizeof c->punct, ".");
      end_sentence(c);
    }
    c->intake_words = 0;  // the next text counts its words from its start
    return;
  }
  char text[RUS_INTAKE_SIZE];
  snprintf(text, sizeof text, "%s", piece);
  if (control) kalinor_tags(text);
  rus_cut_line(text);
  size_t n = strlen(text);
  if (n > 2 && n < sizeof text - 1) {
    char last = text[n - 1];
    if (rus_is_word_char(last)) {
      text[n] = ' ';
      text[n + 1] = '\0';
    } else if (last == '-') {
      if (text[n - 2] == ' ') {
        text[n] = ' ';
        text[n + 1] = '\0';
      } else {
        text[n - 1] = '\x1F';
      }
    }
  }
  const bool kept = kind == KALINOR_KEPT;
  for (size_t i = 0; text[i] != '\0' && !c->cleared;) {
    if (is_end(text[i])) {
      size_t j = i, k = 0;
      while (text[j] != '\0' && strchr("!?.;-", text[j]) != nullptr) {
        if (k < sizeof c->punct - 1) c->punct[k++] = text[j];
        j++;
      }
      c->punct[k] = '\0';
      end_sentence(c);
      i = j;
      continue;
    }
    if (kept) insert_kept_mark(c);
    else append(c, text[i] == '&' ? ' ' : text[i]);  // '&' marks only kept items
    i++;
  }
}

namespace {

// Hands the intake on to the gatherer, unless it holds only blanks.
void hand_on(RusCan* c) {
  if (c->intake_length > 0 && strspn(c->intake, " \r\n\t") < static_cast<size_t>(c->intake_length))
    kalinor_gather(c, c->intake, KALINOR_INTAKE);
  c->intake[0] = '\0';
  c->intake_length = 0;
  c->hand_on = 0;
}

void add_to_intake(RusCan* c, const char* text) {
  size_t n = strlen(text);
  if (c->intake_length + n > RUS_INTAKE_LIMIT) hand_on(c);
  if (c->intake_length + n > RUS_INTAKE_LIMIT) n = RUS_INTAKE_LIMIT - c->intake_length;
  memcpy(c->intake + c->intake_length, text, n);
  c->intake_length += static_cast<int>(n);
  c->intake[c->intake_length] = '\0';
}

// Reads the current payload, at most max bytes (the rest is released); a read
// error ends the run and gives an empty text.
int read_payload(RusCan* c, SycItem* item, char* buf, int max) {
  int n = item_bytes(*item);
  if (n > max) n = max;
  int got = n > 0 ? SycRead(c->task, buf, n) : 0;
  if (got < 0) {
    SycMessage(MSG_PERTE, "ERREUR SycRead\n");
    SycFin(c->task, kReadError);
    got = 0;
  }
  buf[got] = '\0';
  SycSkip(c->task, item);
  return got;
}

// The text of one word item (made-up items have no payload to release).
void intake_item(RusCan* c, SycItem item, bool made_up) {
  char text[RUS_HLP_DATA_SIZE + 40] = "";
  if (item.type == SYC_PTM_SEPR) {
    snprintf(text, sizeof text, " ");
    if (!made_up) SycSkip(c->task, &item);
  } else if (item.type == SYC_PTM_WORD) {
    if (item_bytes(item) > RUS_WORD_CHARS)
      SycMessage(MSG_ATTENTION, "L'item lu dépasse la longueur maximale fixee pour un mot, i_item_data_len = %d\n",
                 item_bytes(item));
    // Plain words count like word tokens, so that a text without
    // punctuation is cut before the word table is full.
    if (read_payload(c, &item, text, RUS_WORD_CHARS) > 0) c->intake_words++;
  } else {  // SYC_RUS_HLP
    SycRusHlpData h{};
    char* raw = reinterpret_cast<char*>(&h);
    int got = read_payload(c, &item, raw, static_cast<int>(sizeof h) - 1);
    int area = got - 28;  // bytes of the string area read
    auto at = [&](int32_t pos) -> const char* {
      if (pos <= 0 || pos >= area) return nullptr;
      h.text[area] = '\0';
      return h.text + pos;
    };
    const char* word = at(h.word);
    const char* punct = at(h.punct);
    // A full stop that rppr found not to end a sentence (inside a token, after
    // an abbreviation) is read as a blank, so that the gatherer goes on.
    const char* eos = at(h.eos);
    if (word == nullptr && punct != nullptr && eos != nullptr && strcmp(eos, "no") == 0) punct = " ";
    auto cut = [&](const char* s) {
      size_t n = strlen(s);
      if (n > RUS_WORD_CHARS) {
        SycMessage(MSG_ATTENTION,
                   "L'item lu dépasse la longueur maximale fixee pour un mot, i_item_data_len = %d\n",
                   static_cast<int>(n));
        n = RUS_WORD_CHARS;
      }
      memcpy(text, s, n);
      text[n] = ' ';
      text[n + 1] = '\0';
      c->intake_words++;
    };
    if (word != nullptr && word[0] != '\0') cut(word);
    else if (punct != nullptr && strcmp(punct, " ") == 0) snprintf(text, sizeof text, " ");
    else if (punct != nullptr && punct[0] != '\0') cut(punct);
  }
  if (strchr(text, ',')) c->hand_on = 1;
  if (strpbrk(text, ".;!?")) {
    c->hand_on = 1;
    c->intake_words = 0;
  }
  if (c->intake_length + strlen(text) >= 155) c->hand_on = 1;
  add_to_intake(c, text);
  if (c->intake_words > RUS_INTAKE_WORDS) {  // the sentence is cut at its best break
    hand_on(c);
    c->intake_words = end_at_break(c, true);
  }
  if (c->hand_on && c->intake_length > 0) hand_on(c);
  c->hand_on = 0;
}

bool holds_words(const char* s, int n) {
  for (int i = 0; i < n; i++)
    if (rus_is_word_char(s[i])) return true;
  return false;
}

// A SYC_TXT: its whole text, in pieces of at most 255 bytes cut before a
// tag that would not end inside its piece.
void control_item(RusCan* c, SycItem* item) {
  int n = item_bytes(*item);
  char* all = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
  if (all == nullptr) {
    SycSkip(c->task, item);
    return;
  }
  int got = read_payload(c, item, all, n);
  all[got] = '\0';
  got = static_cast<int>(strlen(all));
  for (int at = 0; at < got;) {
    int len = got - at < RUS_INTAKE_SIZE - 1 ? got - at : RUS_INTAKE_SIZE - 1;
    if (at + len < got) {
      int open = -1;
      for (int i = 0; i < len; i++) {
        if (all[at + i] == '{') open = i;
        else if (all[at + i] == '}') open = -1;
      }
      if (open > 0) len = open;
    }
    char piece[RUS_INTAKE_SIZE];
    memcpy(piece, all + at, static_cast<size_t>(len));
    piece[len] = '\0';
    kalinor_gather(c, piece, KALINOR_CONTROL);
    at += len;
  }
  free(all);
}

// A non-text item: kept in its place after the last gathered word, or put on.
void other_item(RusCan* c, SycItem* item) {
  if (c->kept_items != nullptr) {
    hand_on(c);
    if (holds_words(c->text, c->length)) {
      if (item->length != 0 && SycKeep(c->task, item) < 0) return;
      if (c->kept_count >= RUS_KEPT) {  // full: the text so far becomes a sentence first
        kalinor_gather(c, nullptr, KALINOR_INTAKE);
        kalinor_put(c, item);
        return;
      }
      c->kept_items[c->kept_count++] = *item;
      kalinor_gather(c, "&", KALINOR_KEPT);
      return;
    }
  }
  if (item->length != 0) SycKeep(c->task, item);
  kalinor_put(c, item);
}

}  // namespace

// One item of the run loop.
void kalinor_item(RusCan* c, SycItem item, bool made_up) {
  SycTask* t = c->task;
  switch (item.type) {
    case SYC_NULL:
      SycWait(t);
      break;
    case SYC_TXT:
      if (c->intake_length > 0) {
        c->saved = item;
        c->pending = 3;
      } else {
        control_item(c, &item);
      }
      break;
    case SYC_RUS_HLP:
    case SYC_PTM_WORD:
    case SYC_PTM_SEPR:
      intake_item(c, item, made_up);
      break;
    case SYC_FLUSH:
    case SYC_NIP:
      if (c->intake_length > 0) {
        c->flush = item;  // goes out after the separator that hands the intake on
        c->pending = 1;
      } else {
        kalinor_gather(c, nullptr, KALINOR_INTAKE);
        kalinor_put(c, &item);
        SycCommit(t);
      }
      break;
    case SYC_FIN:
      hand_on(c);
      kalinor_gather(c, nullptr, KALINOR_INTAKE);
      SycFin(t, static_cast<int>(item_value(item)));
      break;
    default:
      other_item(c, &item);
      break;
  }
}

namespace {
// One standard-mode turn: a pending end of text first, else the next item.
void kalinor_turn(SycTask* t, void* data) {
  RusCan* c = static_cast<RusCan*>(data);
  if (c == nullptr) {
    SycFin(t, SYC_ERR_MEMORY);
  } else if (c->pending == 1 || c->pending == 3) {
    c->pending++;
    c->hand_on = 1;
    kalinor_item(c, SycItem{SYC_PTM_SEPR, 0, 0}, true);
  } else if (c->pending == 2) {
    c->pending = 0;
    kalinor_item(c, c->flush, true);
  } else if (c->pending == 4) {
    c->pending = 0;
    kalinor_item(c, c->saved, true);
  } else {
    c->cleared = 0;  // what is read now came after any clear
    kalinor_item(c, SycGet(t), false);
  }
}
}  // namespace

int kalinor_run(SycTask* t) { return SykTaskLoop(t, __FILE__, kalinor_turn, can_of(t)); }

SycModule kalinor_module = {
    kalinor_init, kalinor_open, kalinor_run, kalinor_close, kalinor_term, kalinor_interrupt,
    "kalinor 1.1.0  1er Mai 1996 ",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};
