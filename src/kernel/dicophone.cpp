/*
 * Loads the files of a voice dictionary into blocks of a static data segment: the text descriptor,
 * the phone lines that follow it in the same file, and the binary .cry, .seg and .ana files. Each
 * reader reports through a SycStad: finish stores the block's offset or frees the block on
 * failure, and keep_stream stores a handle when the file is to be read later from disk. The first
 * line of a descriptor selects its layout, which decides the order of the remaining lines, so
 * read_descriptor and skip_to_phones must agree on that order. The functions at the end look up
 * phones and turn their class and manner words into the stored numbers.
 */
#include "kernel/dicophone.h"
#include <sys/stat.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "kernel/handles.h"
#include "kernel/message.h"
#include "kernel/standard.h"
#include "kernel/voice_file.h"

// Shared by the readers: keep_open decides whether seg_read and ana_read may leave a file open
// instead of loading it.
SycDicoState syc_dico;

void dico_reset() { syc_dico = SycDicoState{}; }

namespace {

// Logical lines of a descriptor.
struct Lines {
  FILE* f;
  const char* path;
  char buf[DICO_LINE];
  // The result points into buf and is overwritten by the next call, so a line needed later must be
  // copied first (see Kept).
  const char* next() { return fgetuns(buf, sizeof buf, f); }
};

// Case counts, which is why the word lists below hold both an upper-case and a lower-case form.
bool same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
bool begins(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}
bool any_of(const char* text, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (same(text, w)) return true;
  return false;
}

// Decimal value at the head of a line, 0 when there is none (clamped to int).
int32_t number(const char* text) {
  // Text after the digits is ignored: "16000 Hz" gives 16000. A line without a number gives 0, so
  // the range checks of the callers must catch it where 0 is not allowed.
  long v = std::strtol(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

void copy_name(char* field, const char* text) {
  // Longer names are cut without a message. The field must be DICO_NAME bytes, because strncpy
  // fills the rest with zeros.
  std::strncpy(field, text, DICO_NAME - 1);
  field[DICO_NAME - 1] = '\0';
}

int layout_of(const char* line) {
  // The whole line must match. Anything else counts as the old layout, whose first line is already
  // the language, so a misspelt version line is then judged as a language name.
  if (same(line, "version Avril 92")) return DICO_AVRIL_92;
  if (same(line, "version Septembre 92")) return DICO_SEPTEMBRE_92;
  if (same(line, "version Mars 93")) return DICO_MARS_93;
  if (same(line, "version Octobre 94")) return DICO_OCTOBRE_94;
  return DICO_OLD;
}

bool language_known(int code, bool old) {
  switch (code) {
    case 1: case 2: case 3: case 4: case 5: case 8: return true;
    // These three languages are accepted only in the versioned layouts.
    case 9: case 10: case 11: return !old;
    default: return false;
  }
}

int sex_of(const char* t) {
  // Gives 1 for a male voice, 0 for a female one and -1 for an unknown word. "masc" and "fem"
  // match as prefixes, so "feminin" passes, while "homme" must be the whole line.
  if (any_of(t, {"homme", "HOMME"}) || begins(t, "masc") || begins(t, "MASC")) return 1;
  if (begins(t, "fem") || begins(t, "FEM")) return 0;
  return -1;
}

int unit_kind_of(const char* t, bool old) {
  if (any_of(t, {"DIPHONE", "diphone"})) return DICO_DIPHONE;
  if (any_of(t, {"TRIPHONE", "triphone"})) return DICO_TRIPHONE;
  if (any_of(t, {"CRYPTO", "crypto"})) return DICO_CRYPTO;
  // Polyphone units are unknown to the old layout, where the word is refused.
  if (!old && any_of(t, {"POLYPHONE", "polyphone"})) return DICO_POLYPHONE;
  return -1;
}

int compression_of(const char* t) {
  if (any_of(t, {"NON_COMPRESSE", "non_compresse", "NON COMPRESSE", "non compresse"})) return 0;
  if (any_of(t, {"COMPRESSE", "compresse"})) return 1;
  return -1;
}

// Sets the coding and its sample size; false for an unknown word.
bool coding_of(const char* t, bool old, SycDicophone* d) {
  if (any_of(t, {"NON_CODE", "non_code", "LINEAIRE", "lineaire"})) {
    d->coding = DICO_LINEAR, d->bytes_per_sample = 2, d->bits_per_sample = 16;
  } else if (any_of(t, {"CODE_LOIA", "code_loia", "LOI A", "loi A"})) {
    d->coding = DICO_ALAW, d->bytes_per_sample = 1, d->bits_per_sample = 8;
  } else if (any_of(t, {"CODE_LOIMU", "code_loimu", "LOI MU", "loi mu"})) {
    d->coding = DICO_MULAW, d->bytes_per_sample = 1, d->bits_per_sample = 8;
  } else if (any_of(t, {"CODE_MP", "code_mp"})) {
    // No sample size is set here: both size fields keep the zeros of the freshly allocated record,
    // and the channel count below becomes 0 too.
    d->coding = DICO_CODE_MP;
  } else if (!old && any_of(t, {"CODE_TRAME", "code_trame", "TRAME", "trame"})) {
    d->coding = DICO_FRAME, d->bytes_per_sample = 2, d->bits_per_sample = 16;
  } else {
    // Leaves the record untouched, since the shared fields are set only after a word has matched.
    return false;
  }
  d->channels = d->coding == DICO_CODE_MP ? 0 : 1;
  d->format_one = 1;
  return true;
}

bool byte_order_ok(const char* t) {
  // Only the little-endian words pass, in line with the fixed byte_order of 1 that read_descriptor
  // stores.
  return any_of(t, {"INTEL", "intel", "PETIT BOUT", "petit bout"});
}

// Text of a line kept for a later message.
struct Kept {
  // Needed because Lines::next reuses one buffer, while some messages are written after further
  // lines have been read.
  char text[DICO_LINE];
  void set(const char* t) {
    std::strncpy(text, t, sizeof text - 1);
    text[sizeof text - 1] = '\0';
  }
};

// Reads the lines of the descriptor after its first one. Returns false after
// writing the message of the first fault.
bool read_descriptor(Lines& in, SycDicophone* d, int layout, const char* first) {
  const char* path = in.path;
  const bool old = layout == DICO_OLD;
  const char* line = first;
  // Returns false so that NEXT can write the message and leave read_descriptor in one statement.
  auto incomplete = [&] {
    SycMessage(MSG_ATTENTION, "The dictionary descriptor  %s is incomplete\n", path);
    return false;
  };
// The return leaves the enclosing function, so this belongs in the body of read_descriptor; inside
// one of the lambdas it would end only the lambda.
#define NEXT() \
  if (!(line = in.next())) return incomplete()

  // Language (the old layout's first line), sex.
  if (!old) NEXT();
  int lang = vox_language(line);
  if (!language_known(lang, old)) {
    SycMessage(MSG_ATTENTION,
               old ? "dictionary descriptor  %s , unknown language : %s\n"
                   : " dictionary descriptor  %s ,unknown language: %s\n",
               path, line);
    return false;
  }
  d->language = lang;
  NEXT();
  d->sex = sex_of(line);
  if (d->sex < 0) {
    SycMessage(MSG_ATTENTION,
               old ? "dictionary descriptor  %s , incorrect sexe identification : %s\n"
                   : "Dictionary descriptor %s, incorrect sexe identification: %s\n",
               path, line);
    return false;
  }
  d->byte_order = 1;
  d->format_one = 1;

  // The lambdas capture line by reference and judge whatever was read last, so a NEXT must come
  // before each call.
  auto read_kind = [&]() {
    d->unit_kind = unit_kind_of(line, old);
    if (d->unit_kind >= 0) return true;
    SycMessage(MSG_ATTENTION,
               old ? "dictionary descriptor  %s , incorrect type of acoustic unit: %s\n"
                   : " dictionary descriptor  %s , incorrect type of phonetic unit : %s\n",
               path, line);
    return false;
  };
  auto read_coding = [&]() {
    if (coding_of(line, old, d)) return true;
    SycMessage(MSG_ATTENTION,
               old ? "dictionary descriptor  %s , incorrect coding : %s\n"
                   : "dictionary descriptor  %s , incorrect signal coding identification : %s\n",
               path, line);
    return false;
  };
  auto read_compression = [&]() {
    d->compression = compression_of(line);
    if (d->compression >= 0) return true;
    SycMessage(MSG_ATTENTION,
               old ? "dictionary descriptor  %s ,incorrect compression: %s\n"
                   : "dictionary descriptor  %s , incorrect compression code :%s\n",
               path, line);
    return false;
  };
  // A rate of 0 or below is refused: every later step divides by it; so is
  // one above DICO_RATE_TOP.
  auto read_sampling = [&]() {
    d->sampling = number(line);
    // Rates from 4000 to 48000 pass silently. Outside that range the message is written first, and
    // dicophone_rate_ok then decides whether the descriptor is refused or read on.
    if (d->sampling >= 4000 && d->sampling <= 48000) return true;
    SycMessage(MSG_ATTENTION, "dictionary descriptor  %s ,incorrect sample frequency : %s\n", path,
               line);
    return dicophone_rate_ok(d->sampling);
  };
  // Index 0 is the minimum, 1 the medium and 2 the maximum. A bad pitch only draws the message:
  // the value is kept and reading goes on.
  auto pitch_message = [&](int which, const char* text) {
    static const char* const kOld[] = {"dictionary descriptor  %s ,incorrect minimum pitch : %s\n",
                                       "dictionary descriptor  %s ,incorrect medium pitch : %s\n",
                                       "dictionary descriptor  %s ,incorrect maximum pitch : %s\n"};
    static const char* const kNew[] = {"Dictionary descriptor %s, incorrect minimum pitch : %s\n",
                                       "Dictionary descriptor %s, incorrect medium pitch : %s\n",
                                       "Dictionary descriptor %s, incorrect maximum pitch : %s\n"};
    SycMessage(MSG_ATTENTION, old ? kOld[which] : kNew[which], path, text);
  };
  // Needs the minimum and maximum to be stored already. With 80 and 300 as limits a medium of 260
  // still fails, because of the fixed top of 250.
  auto medium_ok = [&] {
    return d->pitch_med >= 0 && d->pitch_med <= 250 && d->pitch_med >= d->pitch_min &&
           d->pitch_med <= d->pitch_max;
  };

  if (old) {
    NEXT();
    if (!read_kind()) return false;
    // Only a CRYPTO descriptor has this extra line, which shifts the lines after it by one;
    // skip_to_phones allows for the same shift.
    if (d->unit_kind == DICO_CRYPTO) {
      NEXT();
      copy_name(d->crypto, line);
    }
    NEXT();
    if (!read_coding()) return false;
    NEXT();
    if (!read_compression()) return false;
    NEXT();
    copy_name(d->rules, line);
    NEXT();
    if (!read_sampling()) return false;
    NEXT();
    d->pitch_min = number(line);
    if (d->pitch_min < 0 || d->pitch_min > DICO_PITCH_MIN_TOP) pitch_message(0, line);
    NEXT();
    // The old layout gives minimum, maximum, medium; the versioned ones give minimum, medium,
    // maximum.
    d->pitch_max = number(line);
    if (d->pitch_max < 50 || d->pitch_max > 1000) pitch_message(2, line);
    NEXT();
    d->pitch_med = number(line);
    if (!medium_ok()) pitch_message(1, line);
    // The old layout has no lines for speed and energy, so both get fixed values.
    d->speed = 100;
    d->energy = 1;
    NEXT();
    d->parts = number(line);
    // A count below 1 draws the message too, but reading goes on and the loop below takes no
    // names; dicophone_fault names such a record.
    if (d->parts < 1 || d->parts > DICO_PARTS) {
      SycMessage(MSG_ATTENTION, "dictionary descriptor  %s ,incorrect number of audio parts : %s\n",
                 path, line);
      // The record holds five parts: a larger count cannot be read.
      if (d->parts > DICO_PARTS) return false;
    }
    NEXT();
    copy_name(d->access, line);
    for (int p = 0; p < d->parts; ++p) {
      NEXT();
      copy_name(d->seg[p], line);
      NEXT();
      copy_name(d->signal[p], line);
    }
    return true;
  }

  // Versioned layouts.
  Kept min_text, med_text, max_text;
  NEXT();
  d->pitch_min = number(line);
  // The three texts are kept because the checks need all three values, and by then the line buffer
  // holds only the last.
  min_text.set(line);
  NEXT();
  d->pitch_med = number(line);
  med_text.set(line);
  NEXT();
  d->pitch_max = number(line);
  max_text.set(line);
  if (d->pitch_min < 0 || d->pitch_min > DICO_PITCH_MIN_TOP) pitch_message(0, min_text.text);
  if (!medium_ok()) pitch_message(1, med_text.text);
  // Unlike the old layout, this one also complains when the maximum is below the medium: 200 with
  // a maximum of 150 draws both the medium and the maximum message.
  if (d->pitch_max < 50 || d->pitch_max > 1000 || d->pitch_max < d->pitch_med)
    pitch_message(2, max_text.text);
  NEXT();
  d->speed = number(line);
  // Speed and energy faults are only reported; the values stay in the record and reading
  // continues.
  if (d->speed < 10 || d->speed > 500)
    SycMessage(MSG_ATTENTION, "dictionary descriptor  %s , incorrect speed : %s\n", path, line);
  NEXT();
  d->energy = number(line);
  if (d->energy < 0)
    SycMessage(MSG_ATTENTION, "dictionary descriptor  %s , incorrect energy dynamics \n", path);
  NEXT();
  if (!read_kind()) return false;
  // Septembre 92 has the crypto name too, but further down, after the access line.
  if (d->unit_kind == DICO_CRYPTO && layout != DICO_SEPTEMBRE_92) {
    NEXT();
    copy_name(d->crypto, line);
  }
  if (layout == DICO_MARS_93) {
    NEXT();
    copy_name(d->access, line);
  }
  // Here the order is compression, rate, coding, where the old layout has coding, compression,
  // rules, rate.
  NEXT();
  if (!read_compression()) return false;
  NEXT();
  if (!read_sampling()) return false;
  NEXT();
  if (!read_coding()) return false;
  NEXT();
  if (!byte_order_ok(line)) {
    SycMessage(MSG_ATTENTION, "dictionary descriptor  %s , incorrect byte order identification : %s\n",
               path, line);
    return false;
  }
  // Defaults for the layouts without group lines, and for Octobre 94 lines that hold no number.
  for (auto& g : d->groups) g[0] = 0.0f, g[1] = 0.0f, g[2] = 1.0f, g[3] = 0.0f;
  if (layout == DICO_OCTOBRE_94) {
    // Ten lines fill two columns: the first five go to column 0 of groups 0 to 4, the next five to
    // column 3. Line k = 7 sets groups[2][3].
    for (int k = 0; k < 10; ++k) {
      NEXT();
      float v = 0.0f;
      if (std::sscanf(line, "%f", &v) == 1) d->groups[k % 5][k < 5 ? 0 : 3] = v;
    }
  }
  NEXT();
  copy_name(d->rules, line);
  // Mars 93 has a second rules line, which replaces the first.
  if (layout == DICO_MARS_93) {
    NEXT();
    copy_name(d->rules, line);
  }
  // Octobre 94 has one name line here that goes to fourth; the other layouts have the access line
  // in its place.
  if (layout == DICO_OCTOBRE_94) {
    NEXT();
    copy_name(d->fourth, line);
  } else {
    NEXT();
    copy_name(d->access, line);
    if (layout == DICO_SEPTEMBRE_92 && d->unit_kind == DICO_CRYPTO) {
      NEXT();
      copy_name(d->crypto, line);
    }
  }
  // Frame coding has exactly one pair of names followed by the decompression name, so no end
  // marker is looked for here.
  if (d->coding == DICO_FRAME) {
    d->parts = 1;
    NEXT();
    copy_name(d->seg[0], line);
    NEXT();
    copy_name(d->signal[0], line);
    NEXT();
    copy_name(d->decompression, line);
    return true;
  }
  // Pairs of names up to "PHONEMES" or the end of the file.
  d->parts = 0;
  for (;;) {
    line = in.next();
    if (!line || same(line, "PHONEMES")) break;
    // With the record full, the next line must be "PHONEMES" or the end of the file. Any other
    // line starts a pair too many, and the whole list is refused.
    bool sixth = d->parts == DICO_PARTS;
    // Octobre 94 keeps the first name of a pair in first and leaves seg empty; signal is filled
    // the same way in all versioned layouts.
    if (!sixth) copy_name(layout == DICO_OCTOBRE_94 ? d->first[d->parts] : d->seg[d->parts], line);
    line = sixth ? nullptr : in.next();
    if (!line || same(line, "PHONEMES")) {
      d->parts = 0;  // a sixth pair or a pair without its second line
      break;
    }
    copy_name(d->signal[d->parts], line);
    ++d->parts;
  }
  // Reached with no pair at all as well as after the reset to 0 above.
  if (d->parts == 0) {
    SycMessage(MSG_ATTENTION,
               "The dictionary descriptor  %s is incorrect, definitions of .seg and .ana\n", path);
    return false;
  }
  return true;
#undef NEXT
}

// Ends a reader: on success the data is the offset and the state loaded; on
// failure the block is freed and the descriptor failed.
int finish(int segment, SycStad* stad, int32_t offset, bool ok) {
  // Readers leave through here after closing their file. An offset of 0 means that no block was
  // allocated, so there is nothing to free.
  if (ok) {
    stad->data = offset;
    stad->state = SYC_STAD_LOADED;
    return 1;
  }
  if (offset) SycStaticDataFree(segment, offset);
  stad->data = 0;
  stad->state = SYC_STAD_FAILED;
  return 0;
}

// Stores one phone line; false when it has a field count other than 4, 5, 7
// or 23, or a code of more than two characters.
bool store_phone(const char* line, SycPhoneSet* set) {
  // Every text field is as large as the line itself, so none can overflow.
  char code[DICO_LINE], cls[DICO_LINE], manner[DICO_LINE];
  int value = 0;
  float fvalue = 0.0f;
  unsigned hex[2] = {0, 0};
  int small[16] = {0};
  int n = std::sscanf(line,
                      "%319s %319s %319s %d %f %x %x %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d",
                      code, cls, manner, &value, &fvalue, &hex[0], &hex[1], &small[0], &small[1],
                      &small[2], &small[3], &small[4], &small[5], &small[6], &small[7], &small[8],
                      &small[9], &small[10], &small[11], &small[12], &small[13], &small[14],
                      &small[15]);
  // sscanf returns the number of fields it converted: three words and a number, then optionally
  // the float, the two hex words and the 16 small numbers (3 + 1 + 1 + 2 + 16 = 23).
  if (n != 4 && n != 5 && n != 7 && n != 23) return false;
  if (std::strlen(code) > 2) return false;
  if (n < 7) hex[0] = hex[1] = 0;
  if (n < 23) std::memset(small, 0, sizeof small);
  // The caller must have checked that count is below DICO_PHONES; no bound is tested here.
  int i = set->count;
  set->code[i][0] = code[0];
  // One-character codes are padded with a space, "a" becoming 'a' and ' '. phone_index pads the
  // same way, and the two must agree or the lookup fails.
  set->code[i][1] = code[1] ? code[1] : ' ';
  set->cls[i] = static_cast<int16_t>(phone_class(cls));
  set->manner[i] = static_cast<int16_t>(phone_manner(manner));
  set->value[i] = static_cast<int16_t>(value);
  // Only a five-field line sets the float; in the longer forms the fifth field is parsed but not
  // stored.
  set->fvalue[i] = n == 5 ? fvalue : 0.0f;
  if (set->fvalue[i] > set->fmax) set->fmax = set->fvalue[i];
  set->hex[i][0] = static_cast<uint16_t>(hex[0]);
  set->hex[i][1] = static_cast<uint16_t>(hex[1]);
  for (int k = 0; k < 16; ++k) set->small[i][k] = static_cast<int8_t>(small[k]);
  set->count = i + 1;
  return true;
}

// Skips the descriptor part of the file up to the first phone line.
bool skip_to_phones(Lines& in, const char* first) {
  const char* path = in.path;
  const char* line;
  if (layout_of(first) != DICO_OLD) {
    // In a versioned file the marker line alone separates the descriptor from the phones, so the
    // lines before it need no counting.
    while ((line = in.next()))
      if (same(line, "PHONEMES")) return true;
    SycMessage(MSG_ATTENTION, "No phone definition file in %s \n", path);
    return false;
  }
  // The nine lines after the language: sex, unit kind, coding, compression, rules, rate and the
  // three pitches. The part count comes next.
  for (int k = 0; k < 9; ++k)
    if (!in.next()) {
      SycMessage(MSG_ATTENTION, "No phone definition file in %s \n", path);
      return false;
    }
  // The part count; a CRYPTO descriptor has one line more before it.
  int parts = -1;
  // For CRYPTO the first line read here is still the medium pitch. A value such as 120 cannot be a
  // part count, so the loop takes one line more.
  for (int k = 0; k < 2 && (parts < 1 || parts > DICO_PARTS); ++k) {
    if (!(line = in.next())) {
      SycMessage(MSG_ATTENTION, "No phone definition file in %s \n", path);
      return false;
    }
    parts = number(line);
  }
  if (parts < 1 || parts > DICO_PARTS) {
    SycMessage(MSG_ATTENTION,
               "Search for phone definition file in %s , incorrect number of parts : %s\n", path,
               line);
    return false;
  }
  // Skips the access line and two names per part: 5 lines for 2 parts. The end of the file is not
  // tested here; phonemes_read then finds no phone line and judges the count.
  for (int k = 0; k < 1 + 2 * parts; ++k) in.next();
  return true;
}

// Length of an open file, -1 when unknown or above what a segment holds.
long file_length(FILE* f) {
  struct stat st;
  // The margin below INT32_MAX keeps lengths within the 32-bit sizes that the segment allocator is
  // given.
  if (fstat(fileno(f), &st) != 0 || st.st_size > INT32_MAX - 8) return -1;
  return static_cast<long>(st.st_size);
}

// Makes the open stream the descriptor's data (state SYC_STAD_STREAM).
int keep_stream(SycStad* stad, FILE* f) {
  // The data field of a SycStad holds 32 bits, so the stream is stored as a handle. On success the
  // file stays open for whoever uses the handle; on failure it is closed here.
  int32_t h = handle_new(f);
  if (h == 0) {
    std::fclose(f);
    stad->state = SYC_STAD_FAILED;
    return 0;
  }
  stad->data = h;
  stad->state = SYC_STAD_STREAM;
  return 1;
}

}  // namespace

// Gives the first fault found, or null when there is none. The texts are literals and must not be
// freed.
const char* dicophone_fault(const SycDicophone* d) {
  if (d->compression != 0 && d->compression != 1) return "incorrect compression word";
  // Relies on DICO_DIPHONE being the lowest kind and DICO_POLYPHONE the highest; a new kind must
  // lie between them or this range must change.
  if (d->unit_kind < DICO_DIPHONE || d->unit_kind > DICO_POLYPHONE) return "incorrect unit kind";
  if (d->parts < 1 || d->parts > DICO_PARTS) return "incorrect part count";
  switch (d->coding) {
    case DICO_MULAW: case DICO_ALAW: case DICO_LINEAR: case DICO_FRAME: case DICO_CODE_MP: return nullptr;
    default: return "incorrect signal coding";
  }
}

const char* phones_fault(const SycPhoneSet* set) {
  return set->count < DICO_MIN_PHONES || set->count > DICO_PHONES ? "incorrect phone count" : nullptr;
}

int dicophone_read(int segment, SycStad* stad, void*) {
  FILE* f = std::fopen(stad->path, "r");
  if (!f) {
    SycMessage(MSG_ATTENTION, "Impossible to open dictionary descriptor %s\n", stad->path);
    return finish(segment, stad, 0, false);
  }
  // The block starts zeroed, and fields that a layout has no line for keep that zero.
  int32_t off = SycStaticDataCalloc(segment, 1, sizeof(SycDicophone));
  if (!off) {
    SycMessage(MSG_ATTENTION, "Impossible to get static memoryfor dictionary descriptor %s\n",
               stad->path);
    std::fclose(f);
    return finish(segment, stad, 0, false);
  }
  auto* d = SycStaticDataRef<SycDicophone>(segment, off);
  Lines in{f, stad->path, {}};
  const char* first = in.next();
  bool ok = false;
  if (!first) {
    SycMessage(MSG_ATTENTION, "The dictionary descriptor  %s is empty\n", stad->path);
  } else {
    // The first line is copied because read_descriptor still needs it, as the old layout's
    // language, while the buffer is being refilled.
    Kept head;
    head.set(first);
    ok = read_descriptor(in, d, layout_of(head.text), head.text);
  }
  std::fclose(f);
  return finish(segment, stad, off, ok);
}

int phonemes_read(int segment, SycStad* stad, void* user) {
  // user is the SycStad of the descriptor, whose file is opened a second time for its phone lines.
  // Without it the read fails, and the own path serves only for the message.
  const SycStad* desc = static_cast<const SycStad*>(user);
  const char* path = desc ? desc->path : stad->path;
  FILE* f = desc ? std::fopen(path, "r") : nullptr;
  if (!f) {
    SycMessage(MSG_ATTENTION, "Impossible to open dictionary descriptor %s (for phonemes)\n", path);
    return finish(segment, stad, 0, false);
  }
  int32_t off = SycStaticDataCalloc(segment, 1, sizeof(SycPhoneSet));
  if (!off) {
    SycMessage(MSG_ATTENTION, "Impossible to get static memory for phones %s \n", path);
    std::fclose(f);
    return finish(segment, stad, 0, false);
  }
  auto* set = SycStaticDataRef<SycPhoneSet>(segment, off);
  Lines in{f, path, {}};
  bool ok = false;
  if (const char* first = in.next(); !first) {
    SycMessage(MSG_ATTENTION, "phone definition file  %s is empty\n", path);
  } else if (Kept head; head.set(first), skip_to_phones(in, head.text)) {
    set->zero = 0;
    set->count = 0;
    set->fmax = 0.0f;
    ok = true;
    while (const char* line = in.next()) {
      // Tested before storing, so store_phone never writes past the arrays. One line too many
      // fails the whole set rather than cutting it short.
      if (set->count >= DICO_PHONES) {
        SycMessage(MSG_ATTENTION, "Too much phones in %s : %d (max = %d)\n", path, set->count,
                   DICO_PHONES);
        ok = false;
        break;
      }
      if (!store_phone(line, set)) {
        SycMessage(MSG_ATTENTION, "incorrect definition line phonemes in %s : %s\n", path, line);
        ok = false;
        break;
      }
    }
    if (ok && set->count < DICO_MIN_PHONES) {
      SycMessage(MSG_ATTENTION, "incorrect number of phonemes in %s : %d\n", path, set->count);
      ok = false;
    }
  }
  std::fclose(f);
  return finish(segment, stad, off, ok);
}

int cry_list_length(const uint8_t* record, int size) {
  // The list starts at byte 4 in a small record and holds at most 31 values; in a large one it
  // starts at byte 66 and holds at most 33. The first negative value ends it earlier.
  int start = size == DICO_CRY_SMALL ? 4 : 66;
  int most = size == DICO_CRY_SMALL ? 31 : 33;
  int n = 0;
  while (n < most) {
    const uint8_t* p = record + start + 2 * n;
    // The value is put together byte by byte, low byte first, so neither alignment nor the byte
    // order of the machine matters.
    int16_t v = static_cast<int16_t>(p[0] | (p[1] << 8));
    if (v < 0) break;
    ++n;
  }
  return n;
}

int cry_read(int segment, SycStad* stad, void* user) {
  const int32_t* words = static_cast<const int32_t*>(user);
  // The second word of user selects the record size; a null user means small records.
  const bool large = words && words[1] != 0;
  const int size = large ? DICO_CRY_LARGE : DICO_CRY_SMALL;
  FILE* f = std::fopen(stad->path, "rb");
  if (!f) {
    SycMessage(MSG_ATTENTION, "error in file %s line %d\n", "DICOPHON", __LINE__);
    SycMessage(MSG_ATTENTION, "crypto-polyphone file open %s impossible", stad->path);
    return finish(segment, stad, 0, false);
  }
  long length = file_length(f);
  // The division drops an incomplete record at the end of the file.
  long count = length < 0 ? 0 : length / size;
  if (count > DICO_CRY_MAX) {
    SycMessage(MSG_ATTENTION, large ? " too much crypto-polyphone " : "Too much crypto-polyphone");
    std::fclose(f);
    return finish(segment, stad, 0, false);
  }
  // An empty table still gets room for one record, so an offset of 0 can only mean that the
  // allocation failed.
  int32_t records = SycStaticDataCalloc(segment, count ? static_cast<int32_t>(count) : 1, size);
  if (!records) {
    SycMessage(MSG_ATTENTION, large ? "impossible memory allocation for crypto table \n"
                                    : " impossible memory allocation for crypto-polyphones table \n");
    std::fclose(f);
    return finish(segment, stad, 0, false);
  }
  auto* bytes = SycStaticDataRef<uint8_t>(segment, records);
  if (std::fread(bytes, size, count, f) != static_cast<size_t>(count)) {
    SycMessage(MSG_ATTENTION, large ? "read error on file .cry\n" : "read error on file .cry \n");
    std::fclose(f);
    return finish(segment, stad, records, false);
  }
  std::fclose(f);
  // Eight bytes of header (records and count), then one 32-bit index per record. From here on a
  // failure must free the records block, hence its offset in the finish call below.
  int32_t off = SycStaticDataCalloc(segment, 1, static_cast<int32_t>(count * 4 + 8));
  if (!off) {
    SycMessage(MSG_ATTENTION, large ? "impossible memory allocation for index table\n"
                                    : "impossible memory allocation for index table \n");
    return finish(segment, stad, records, false);
  }
  auto* list = SycStaticDataRef<SycCryptoList>(segment, off);
  list->records = records;
  list->count = static_cast<int32_t>(count);
  int32_t* index = reinterpret_cast<int32_t*>(reinterpret_cast<char*>(list) + 8);
  int listed = 0;
  // Orders the records by list length, one pass per length, keeping file order among equals:
  // lengths 3, 1, 3 give the index 1, 0, 2. List lengths are bounded, so each record is reached
  // and the loop ends.
  for (int len = 0; listed < count; ++len)
    for (int32_t r = 0; r < count; ++r)
      if (cry_list_length(bytes + static_cast<size_t>(r) * size, size) == len) index[listed++] = r;
  return finish(segment, stad, off, true);
}

int seg_read(int segment, SycStad* stad, void* user) {
  FILE* f = std::fopen(stad->path, "rb");
  if (!f) {
    SycMessage(MSG_ATTENTION, "error in file %s line %d\n", "DICOPHON", __LINE__);
    SycMessage(MSG_ATTENTION, " .seg file open %s impossible\n", stad->path);
    return finish(segment, stad, 0, false);
  }
  long length = file_length(f);
  // Only files above the size limit are left open; smaller ones are loaded even when keep_open is
  // set.
  if (length > DICO_KEEP_OPEN_SIZE && syc_dico.keep_open) return keep_stream(stad, f);
  const bool records = user != nullptr;
  // An empty file gets 4 bytes so that it still has a valid offset, while an unknown or excessive
  // length gives 0 and takes the failure path below.
  int32_t off = length < 0 ? 0 : SycStaticDataCalloc(segment, 1, length ? static_cast<int32_t>(length) : 4);
  if (!off) {
    SycMessage(MSG_ATTENTION, records ? "impossible memory allocation fro .seg \n"
                                      : "impossible memory allocation for .seg \n");
    std::fclose(f);
    return finish(segment, stad, 0, false);
  }
  bool ok = std::fread(SycStaticDataPtr(segment, off), 1, length, f) == static_cast<size_t>(length);
  std::fclose(f);
  if (!ok) {
    SycMessage(MSG_ATTENTION, records ? " .seg read error : %s\n" : " .seg read error : %s \n",
               stad->path);
    return finish(segment, stad, off, false);
  }
  // Only a warning: the odd bytes at the end stay in the loaded block. It applies when the caller
  // passed a non-null user, which marks the file as a series of fixed-size records.
  if (records && length % DICO_SEG_RECORD != 0)
    SycMessage(MSG_ATTENTION, " .seg file %s ends with a partial record of %ld bytes\n", stad->path,
               length % DICO_SEG_RECORD);
  return finish(segment, stad, off, true);
}

int ana_read(int segment, SycStad* stad, void*) {
  FILE* f = std::fopen(stad->path, "rb");
  if (!f) {
    SycMessage(MSG_ATTENTION, "error in file %s line %d\n", "DICOPHON", __LINE__);
    SycMessage(MSG_ATTENTION, " .ana file open %s impossible\n", stad->path);
    return finish(segment, stad, 0, false);
  }
  // Unlike seg_read, this keeps the stream whatever the size of the file, so the length is not
  // even measured.
  if (syc_dico.keep_open) return keep_stream(stad, f);
  long length = file_length(f);
  int32_t off = length < 0 ? 0 : SycStaticDataCalloc(segment, 1, length ? static_cast<int32_t>(length) : 4);
  if (!off) {
    SycMessage(MSG_ATTENTION, "impossible memory allocation for .ana\n");
    std::fclose(f);
    return finish(segment, stad, 0, false);
  }
  bool ok = std::fread(SycStaticDataPtr(segment, off), 1, length, f) == static_cast<size_t>(length);
  std::fclose(f);
  if (!ok) {
    SycMessage(MSG_ATTENTION, " .ana read error\n");
    return finish(segment, stad, off, false);
  }
  return finish(segment, stad, off, true);
}

int phone_index(const char* code, const SycPhoneSet* set) {
  if (!code || !set) return -1;
  char c0 = code[0];
  // code[1] is read only when code[0] is not the terminator, so an empty code does not read past
  // its end.
  char c1 = c0 && code[1] ? code[1] : ' ';
  for (int i = 0; i < DICO_PHONES; ++i) {
    const char* e = set->code[i];
    // Unused entries are still zero from the allocation and mark the end of the list; a full set
    // ends at the loop bound instead.
    if (e[0] == '\0' && e[1] == '\0') return -1;
    if (e[0] == c0 && e[1] == c1) return i;
  }
  return -1;
}

int phone_class(const char* text) {
  // Unknown words and null share the value 1, so the result does not tell whether the word was
  // recognised.
  if (!text) return 1;
  if (same(text, "CO")) return 2;
  if (same(text, "VO")) return 3;
  return 1;
}

int phone_manner(const char* text) {
  // The position in this table plus one is the stored number ("PS" is 1, "NA" is 5), so the order
  // must not change.
  static const char* const kManners[] = {"PS", "PV", "FS", "FV", "NA", "LI",
                                         "SV", "OR", "LO", "HI", "PL", "FR"};
  if (text)
    for (int i = 0; i < 12; ++i)
      if (same(text, kManners[i])) return i + 1;
  // An unknown or null word gets the same number as "LO".
  return 9;
}
