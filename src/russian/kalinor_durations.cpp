// Durations, vowel energies and pitch targets of the phones of a word.
// Literals are CP866 (this source is recoded at build time).
#include "russian/kalinor_durations.h"
#include <climits>
#include <cstring>
#include "kernel/message.h"
#include "russian/kalinor_data.h"
#include "russian/kalinor_transcribe.h"

namespace {
// Endings of the word are no concern here: the list is searched for the plain text of the whole
// word, in lower case.
constexpr char kInterjections[] = "да нет ох ух эх ах о хо а эй ага ну ура ой ай";
constexpr char kVoicedOrSonorant[] = "БДГВЖЗЙчцщхНМРЛ";
// Allophone letters of the 32 capitals А..Я, for the tags of messages.
constexpr char kTagLetters[] = "abvgdexzijklmnoprstufhcqw$'y'eua";

// strchr also finds the closing zero of the set, so without the test for 0 the blank phone at a
// word's edge would count as a member of every set.
bool in(const char* set, char c) { return c != 0 && std::strchr(set, c) != nullptr; }

// A duration or tone computed from table values, as an int: values past the
// int range saturate and NaN gives 0, so no table makes a conversion overflow.
int to_int(double v) {
  // NaN is the one value unequal to itself. It has to be caught first: both range tests are false
  // for it, and the cast below would be undefined.
  if (!(v == v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}


// A record holds at most two phones. A zero byte ends the list early, and the limit of 2 stops the
// count when both places are filled.
int phone_total(const RusPhone& r) { return static_cast<int>(strnlen(r.phones, 2)); }

// The duration value s of "wordstr.par".
double sv(int n) { return kalinor_param(n); }
bool sw(int n) { return rus_data.values->switches[n] != 0; }

bool is_vowel(uint32_t f) { return (f & RUS_PH_VOWEL) != 0; }
bool is_consonant_phone(const KalinorNeighbour& n) { return n.phone != 0 && !is_vowel(n.flags); }
}  // namespace

// Compares both name bytes record by record, and the first match wins. An absent table counts as
// zero records and so ends in the same message and duration 0.
int kalinor_allophone_duration(const char* name, const char* tag) {
  const RusAllophone* a = rus_data.allophones;
  int n = a ? rus_data.values->allophones : 0;
  for (int i = 0; i < n; i++)
    if (a[i].name[0] == name[0] && a[i].name[1] == name[1]) return a[i].duration;
  char shown[128];
  size_t k = 0;
  for (const char* t = tag; t && *t && k + 1 < sizeof shown; t++) {
    unsigned char u = static_cast<unsigned char>(*t);
    char c = *t;
    // Lower case folds onto the capitals 0x80..0x9F in two steps because CP866 splits it into two
    // ranges. For example р, 0xE0, becomes 0x90, which is index 16 of kTagLetters, an r. Bytes
    // outside these ranges, such as the tag "2", are shown as they are.
    if (u >= 0xA0 && u <= 0xAF) u = static_cast<unsigned char>(u - 0x20);
    else if (u >= 0xE0 && u <= 0xEF) u = static_cast<unsigned char>(u - 0x50);
    if (u >= 0x80 && u <= 0x9F) c = kTagLetters[u - 0x80];
    shown[k++] = c;
  }
  shown[k] = 0;
  SycMessage(MSG_ATTENTION, "Allophon [%c%c] is't found in %s\n", name[0], name[1], shown);
  return 0;
}

int kalinor_next_vowel_pitch(const RusCan* c, int record, int* count) {
  int n = 0;
  const int base = rus_control.pitch;
  for (int r = record; r >= 0 && r < c->phone_count; r++) {
    const RusPhone& p = c->phone[r];
    for (int j = 0; j < phone_total(p); j++) {
      n++;
      if (p.tones[j][0] != 0) {
        *count = n;
        // The tone is read as a percentage above the base: base 100 and tone 25 give 125. This
        // holds only for records that kalinor_durations has not yet converted to absolute pitch.
        return to_int(base * (p.tones[j][0] * 0.01 + 1));
      }
    }
  }
  *count = n;
  return base;
}

KalinorNeighbour kalinor_neighbour(const RusCan* c, int record, int phone, int direction) {
  KalinorNeighbour out{0, 0, {0, 0}};
  const int step = direction < 0 ? -1 : 1;
  int r = record, j = phone;
  for (int k = 0; k < (direction < 0 ? -direction : direction); k++) {
    j += step;
    // An empty record leaves j out of range in both directions (0 going forward, -1 going back),
    // so the loop runs on to the next record that has a phone.
    while (r >= 0 && r < c->phone_count && (j < 0 || j >= phone_total(c->phone[r]))) {
      r += step;
      if (r < 0 || r >= c->phone_count) return out;
      j = step > 0 ? 0 : phone_total(c->phone[r]) - 1;
    }
    if (r < 0 || r >= c->phone_count) return out;
  }
  const RusPhone& p = c->phone[r];
  out.phone = p.phones[j];
  out.flags = p.flags[j];
  out.name[0] = p.names[j][0];
  out.name[1] = p.names[j][1];
  return out;
}

// One forward pass turns the percentages in tones and durations into absolute pitches and final
// durations, in place, so it must run just once per word. Going forward matters: the pitch
// lookahead for consonants needs later records still in percent. The neighbour lookups read only
// phones, flags and names, which the pass leaves alone.
void kalinor_durations(RusCan* c) {
  const int R = c->phone_count;
  const int w = c->current;
  const int P = rus_control.pitch;
  const int type = (w >= 1 && w <= c->count) ? c->intonation[w] : 0;
  // Energy of the word: that of the last record holding a stressed vowel.
  double E = 0;
  // Energy is stored in a signed byte, so it is read back through uint8_t to keep values above
  // 127. Without a stressed vowel E stays 0, and so does the energy of every vowel.
  for (int r = 0; r < R; r++)
    for (int j = 0; j < phone_total(c->phone[r]); j++)
      if (is_vowel(c->phone[r].flags[j]) && kalinor_stress_level(c->phone[r].flags[j]) != 0)
        E = static_cast<uint8_t>(c->phone[r].energy[0]);
  // Stays -1 in a word without stress, which turns off the Й and У corrections that apply from the
  // stressed record on.
  int first_stressed = -1;
  for (int r = 0; r < R && first_stressed < 0; r++)
    for (int j = 0; j < phone_total(c->phone[r]); j++)
      if (is_vowel(c->phone[r].flags[j]) && kalinor_stress_level(c->phone[r].flags[j]) != 0) first_stressed = r;
  const double h = R * 0.5;
  // Starts at value 7 and moves in equal steps to value 12 at mid-word, then towards value 17.
  // With 6 records h is 3, so value 12 is reached after the third record. Each record uses the
  // tempo from before its own step, and only words of more than 5 records use it at all.
  double tempo = sv(7);
  const bool long_word = R > 5;
  char text[128];
  kalinor_plain_word(c, w, text, sizeof text);
  const char* tag = "";           // the word's text once the interjection test has run
  bool carried = false;           // types 4, 8, 13: a stressed vowel's last tone carries on
  int32_t carry_tone = 0;
  bool kept = false;              // types 7, 12: K for the consonants after a stressed vowel
  double K = 0;

  for (int r = 0; r < R; r++) {
    RusPhone& p = c->phone[r];
    const bool from_stress = first_stressed >= 0 && r >= first_stressed;
    for (int j = 0; j < phone_total(p); j++) {
      const uint32_t f = p.flags[j];
      const KalinorNeighbour before = kalinor_neighbour(c, r, j, -1);
      const KalinorNeighbour after = kalinor_neighbour(c, r, j, 1);
      const char ph = p.phones[j];
      double d;
      if (is_vowel(f)) {
        const int level = kalinor_stress_level(f);
        const int cls = kalinor_position_class(f);
        if (level != 0) {
          // The interjection test of the word runs here; the tag is the word from now on.
          tag = text;
          d = kalinor_allophone_duration(p.names[j], "");
          // The phone's own duration is a percentage added to the table value: 80 with 25 gives
          // 100.
          d = to_int(d + d * 0.01 * p.durations[j]);
          if (level >= 8) d *= sv(21);
          const char* sep = c->words[w].separator;
          // strstr finds an empty string anywhere, hence the text[0] test. The last word of a
          // phrase of several words is not lengthened.
          if (sep[0] != ' ' && text[0] && std::strstr(kInterjections, text) &&
              !(w == c->count && c->count > 1))
            d *= 2.5;
          p.energy[j] = static_cast<int8_t>(static_cast<uint8_t>(E + 0.5));
        } else {
          d = kalinor_allophone_duration(p.names[j], tag);
          bool near = cls == 1 || cls == -1;
          p.energy[j] = static_cast<int8_t>(static_cast<uint8_t>(E * (near ? sv(2) : sv(4)) + 0.5));
          if (sw(0)) d *= near ? sv(11) : sv(16);
        }
        // Switch 5 gates these vowel factors as switch 6 gates those of the consonants; switches
        // 1, 2 and 4 then choose among them.
        if (sw(5)) {
          if (sw(1) && long_word) d *= tempo;
          if (sw(2) && is_consonant_phone(before) && !in("НМЛР", before.phone)) d *= sv(13);
          if (sw(4) && long_word) d *= sv(15);
        }
        if (from_stress) {
          const KalinorNeighbour after2 = kalinor_neighbour(c, r, j, 2);
          const KalinorNeighbour before2 = kalinor_neighbour(c, r, j, -2);
          if (ph == 'И' && before.phone == 'Й') d *= sv(23);
          // In the sequence У Й У the first У takes value 25 here, the second value 27 below, and
          // the Й between them value 26 in the consonant branch.
          if (ph == 'У' && after.phone == 'Й' && after2.phone == 'У') d *= sv(25);
          if (ph == 'У' && before.phone == 'Й' && before2.phone == 'У') d *= sv(27);
        }
        int32_t* t = p.tones[j];
        if (level != 0) {
          // Tones in equal steps collapse to the last one: 10, 15, 20 with base 100 become the
          // single target 120. Uneven ones such as 10, 30, 20 stay as 110, 130, 120, and the
          // duration is cut to a third.
          const bool even = (t[1] - t[0]) == (t[2] - t[1]);
          if (even) t[0] = t[2];
          else d *= 1.0 / 3;
          for (int k = 0; k < 3; k++) t[k] = to_int(P + P * 0.01 * t[k]);
          // Cleared only after the conversion, which would turn a zero percentage into the base
          // pitch.
          if (even) t[1] = t[2] = 0;
          if (type == 4 || type == 8 || type == 13) {
            carried = true;
            // The tones are absolute by now. A third tone of 0 means the tones were collapsed, so
            // the target is in t[0].
            carry_tone = t[2] != 0 ? t[2] : t[0];
          }
          if (type == 7 || type == 12) {
            kept = t[2] != 0;
            K = t[2];
          }
        } else {
          t[0] = to_int(P + P * 0.01 * t[0]);
          t[1] = t[2] = 0;
          if (carried) t[0] = carry_tone;
          kept = false;
        }
        if (level != 0 && !(type == 7 || type == 12)) kept = false;
      } else {
        int32_t* t = p.tones[j];
        // Р is in the set but gets -2 like the phones outside it. The negative values stand where
        // no pitch is computed.
        if ((!in(kVoicedOrSonorant, ph)) || ph == 'Р') {
          t[0] = -2;
        } else if (kept) {
          int n = 0;
          int J = kalinor_next_vowel_pitch(c, r + 1, &n);
          // K moves towards the next tone by one part in n + 1. From K 120 with J 100 one phone
          // ahead, the consonant gets 110. In the last record n is 0 and J the base pitch, so K
          // drops straight to the base.
          K = K - (K - J) / (n + 1);
          t[0] = to_int(K);
        } else {
          t[0] = -1;
        }
        t[1] = t[2] = 0;
        d = kalinor_allophone_duration(p.names[j], "2");
        if (sw(6)) {
          if (sw(1) && long_word) d *= tempo;
          if (sw(4) && long_word) d *= sv(15);
          if (sw(3)) {
            // Applied once, even with consonants on both sides.
            if (is_consonant_phone(before) || is_consonant_phone(after)) d *= sv(14);
            if (f & RUS_PH_LONG) d *= sv(18);
          }
          if (before.phone == 'Р' || after.phone == 'Р') d *= sv(22);
          if (from_stress && ph == 'Й' && before.phone == 'У' && after.phone == 'У') d *= sv(26);
        }
      }
      // Overwrites the percentage read above.
      p.durations[j] = to_int(d);
    }
    // Tempo curve over the word's records.
    if (r + 1 <= h) tempo += (sv(12) - sv(7)) / h;
    else tempo += (sv(17) - sv(12)) / h;
  }
}
