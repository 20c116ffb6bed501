// Letter-to-sound: the letters of a word become phones with flag words, and
// every phone gets its two-character allophone name. Literals are CP866
// (this source is recoded at build time).
#include "russian/kalinor_transcribe.h"
#include "russian/kalinor_text.h"
#include <cstdlib>
#include <cstring>

namespace {
// Letter sets and tables (CP866).
constexpr char kSoftening[] = "ЯЕЁИЮЬ";
constexpr char kSofteningVowels[] = "ЯЕЁИЮ";
// The small letters in these sets are phones: voiced variants of Ч, Щ, Х and Ц, which have no
// capital letter of their own.
constexpr char kAlwaysSoft[] = "ЧчЩщЙ";
constexpr char kNeverSoft[] = "ЖШЦц";
constexpr char kDevoiceable[] = "БДГВЖЗЙчцщх";
constexpr char kProclitics[] = "и на не без для об до из от у со по ко во за о под про над при ото подо ";
constexpr char kKeepVoiced[] = "без из под через над перед об";
// Each pair maps its first character to its second; swap_by leaves characters without a pair
// unchanged.
constexpr char kToVoiced[][3] = {"ПБ", "ТД", "КГ", "СЗ", "ФВ", "ШЖ", "Чч", "Щщ", "Хх", "Цц"};
constexpr char kToVoiceless[][3] = {"БП", "ЗС", "ЖШ", "ГК", "ВФ", "ДТ", "ЙЙ"};
constexpr char kVowelPhones[] = "АЕИОУЫЭ";

constexpr char kA = 'А', kB = 'Б', kV = 'В', kG = 'Г', kD = 'Д', kE = 'Е', kYo = 'Ё', kZh = 'Ж', kZ = 'З',
               kI = 'И', kJ = 'Й', kL = 'Л', kN = 'Н', kO = 'О', kR = 'Р', kS = 'С', kT = 'Т', kU = 'У',
               kTs = 'Ц', kCh = 'Ч', kSh = 'Ш', kSch = 'Щ', kY = 'Ы', kEh = 'Э', kYu = 'Ю', kYa = 'Я';

bool in(const char* set, char c) { return c != 0 && std::strchr(set, c) != nullptr; }


// The letter table of word w, or null when it has none.
Abz* abz_of(RusCan* rc, int w) {
  // Words count from 1, and the table may be shorter than the word list, so both limits are
  // tested.
  if (!rc->abz || w < 1 || w > rc->count || w >= rc->abz_count) return nullptr;
  Abz* a = &rc->abz[w];
  return a->W ? a : nullptr;
}

// True when the word, without its marks, occurs anywhere in text.
bool occurs_in(const RusCan* rc, int w, const char* text) {
  char p[128];
  kalinor_plain_word(rc, w, p, sizeof p);
  return p[0] != 0 && std::strstr(text, p) != nullptr;
}

// is_blank recognises this object by its address, so windows must point at it and never at a copy.
const RusLetter kBlank = {' ', 0, 0, 0, 0, -1, 0, {0, 0, 0}, 0, 0};

bool is_sign(const RusLetter* l) { return (l->kind & (RUS_KIND_SOFT | RUS_KIND_HARD)) != 0; }
bool is_blank(const RusLetter* l) { return l == &kBlank; }
bool is_vowel(const RusLetter* l) { return (l->cls & RUS_CLS_VOWEL) != 0; }
bool is_consonant(const RusLetter* l) { return (l->cls & RUS_CLS_CONSONANT) != 0; }
// Takes main and secondary stress alike, whereas word_main_stress below accepts only the main one.
bool is_stressed(const RusLetter* l) { return (l->cls & RUS_CLS_STRESS) || (l->stress & RUS_STR_SECONDARY); }
bool is_final(const RusLetter* l) { return (l->cls & RUS_CLS_LAST) != 0; }
bool softened(const RusLetter* l) { return (l->cls & RUS_CLS_SOFT) || (l->stress & RUS_STR_SOFTENED); }

RusLetter* letter_at(RusCan* rc, int w, int i) {
  Abz* a = abz_of(rc, w);
  if (!a || !a->W || i < 0 || i >= a->count) return nullptr;
  return &a->W[i];
}

// The window of a letter: [0] the previous letter, [1] the letter, [2..11]
// the letters after it (signs included) up to the first blank letter.
struct Window {
  const RusLetter* l[RUS_WINDOW];
  int n;  // entries filled, blank included
};

// Entry 0 comes from kalinor_context and so skips signs, while the later entries keep them,
// because the consonant rules must see a Ь or Ъ. Entries from n on are not set, so readers have to
// check n first.
void build_window(RusCan* rc, int w, int i, Window* win) {
  const RusLetter *prev, *cur, *next;
  kalinor_context(rc, &prev, &cur, &next, w, i);
  win->l[0] = prev;
  win->l[1] = cur;
  win->n = 2;
  int cw = w, ci = i;
  while (win->n < RUS_WINDOW) {
    // The raw next letter, signs included; across the word end only inside a phrase.
    const RusLetter* nx = &kBlank;
    Abz* a = abz_of(rc, cw);
    if (a && ci + 1 < a->count) {
      nx = &a->W[ci + 1];
      ci++;
    } else if (cw < rc->count && kalinor_break(rc, cw, 2) == 0) {
      // A following word without letters leaves nx blank, which closes the window.
      Abz* b = abz_of(rc, cw + 1);
      if (b && b->W && b->count > 0) {
        cw++;
        ci = 0;
        nx = &b->W[0];
      }
    }
    win->l[win->n++] = nx;
    if (is_blank(nx)) break;
  }
}

// What lies ahead of the window's letter for a voiced consonant: -1
// voiceless, 1 voiced (В aside, Й counted), 0 neither.
int ahead(const Window& win) {
  // Overwritten at each voiced or voiceless consonant, so the last one of the cluster decides:
  // with ТБ ahead it goes to -1 and then to 1. В leaves it as it was.
  int r = 0;
  for (int k = 2; k < win.n; k++) {
    const RusLetter* l = win.l[k];
    if (is_blank(l) || is_vowel(l)) break;
    if (is_sign(l)) continue;
    if (l->cls & RUS_CLS_SONORANT) break;
    if (l->cls & RUS_CLS_VOICELESS)
      r = -1;
    else if ((l->cls & RUS_CLS_VOICED) && l->letter != kV)
      r = 1;
  }
  return r;
}

char swap_by(const char (*table)[3], int n, char c) {
  for (int k = 0; k < n; k++)
    if (table[k][0] == c) return table[k][1];
  return c;
}

// Per-word transcription state.
struct Word {
  RusCan* rc;
  int w;
  int letters;
  // Results of kalinor_break before and after the word; 0 means that speech runs on without a
  // break.
  int b1, b2;
  bool main_stress;
  int counter;        // soft letters still to come (1 this letter, 2 this and the next consonant)
  int skip;           // following letters merged into an earlier one
  bool hard_next;     // the next vowel is read after a hard consonant (ТСЯ)
  bool after_sign;    // the letter before this one was a soft or hard sign
};

bool word_stressed(RusCan* rc, int w) {
  Abz* a = abz_of(rc, w);
  if (!a || !a->W) return false;
  for (int i = 0; i < a->count; i++)
    if (is_stressed(&a->W[i])) return true;
  return false;
}
bool word_main_stress(RusCan* rc, int w) {
  Abz* a = abz_of(rc, w);
  if (!a || !a->W) return false;
  for (int i = 0; i < a->count; i++)
    if (a->W[i].cls & RUS_CLS_STRESS) return true;
  return false;
}

// Vowel position classes of word w, written into the letters' distances.
void position_classes(Word& s) {
  // Negative distances stand for vowels before a stress, positive ones for vowels after it, and 0
  // for the stressed vowel. The caller has already made sure that the table exists and has filled
  // in b1, b2 and main_stress.
  Abz* a = abz_of(s.rc, s.w);
  RusLetter* L = a->W;
  int n = a->count;
  bool marked = word_stressed(s.rc, s.w);
  if (!marked) {
    bool proclitic_text = occurs_in(s.rc, s.w, kProclitics);
    // An unmarked word that is no proclitic leans back on the word before it and continues its
    // count. This reads distances left by that word's own pass, so words must be transcribed in
    // ascending order.
    if (!proclitic_text && s.b1 == 0) {
      int c = 0;
      Abz* p = s.w > 1 ? abz_of(s.rc, s.w - 1) : nullptr;
      if (p && p->W)
        for (int i = p->count - 1; i >= 0; i--)
          if (is_vowel(&p->W[i])) {
            c = p->W[i].distance;
            break;
          }
      if (c >= 0) {
        // After a stressed last vowel (0) the count starts at 1, so the vowels here get 2, 3, 4
        // and so on. A negative value means that the previous word itself leans forward, and this
        // branch is left.
        int v = c > 1 ? c : 1;
        for (int i = 0; i < n; i++)
          if (is_vowel(&L[i])) L[i].distance = static_cast<int8_t>(++v);
        if (n > 0) L[0].distance = 5;
        return;
      }
    }
    if (s.b2 == 0) {
      int c = 0;
      // Otherwise the word leans forward on the first later vowel that is stressed or already has
      // a distance; words whose first vowel still has neither are passed over.
      for (int f = s.w + 1; f <= s.rc->count; f++) {
        Abz* b = abz_of(s.rc, f);
        if (!b || !b->W) continue;
        int i = 0;
        while (i < b->count && !is_vowel(&b->W[i])) i++;
        if (i == b->count) continue;
        if (is_stressed(&b->W[i])) {
          c = 0;
          break;
        }
        if (b->W[i].distance != 0) {
          c = b->W[i].distance;
          break;
        }
      }
      // Counting runs backwards from that vowel: before a stressed one, "подо" gets -1 on its last
      // О and -2 on the first. A vowel that opens the word is set to -1 whatever the count.
      for (int i = n - 1; i >= 0; i--)
        if (is_vowel(&L[i])) L[i].distance = static_cast<int8_t>(i == 0 ? -1 : --c);
      return;
    }
  }
  // A word with marks (or an unmarked word before a break).
  if (n > 0 && is_vowel(&L[0]) && !is_stressed(&L[0])) L[0].distance = -1;
  int last = n - 1;
  while (last >= 0 && !is_vowel(&L[last])) last--;
  if (last >= 0 && !is_stressed(&L[last])) {
    // A word ends in a consonant when any consonant follows its last vowel.
    bool ends_consonant = false;
    for (int i = last + 1; i < n; i++)
      if (is_consonant(&L[i])) ends_consonant = true;
    int cls = ends_consonant ? 5 : 4;
    L[last].distance = static_cast<int8_t>(cls);
    int from = last - 1;
    // When the word ends in two vowels, a stressed first one stops the walk to the left, and an
    // unstressed one takes 5 and the walk starts before it.
    if (!ends_consonant && n >= 2) {
      const RusLetter* b = &L[n - 2];
      if (is_stressed(b)) from = -1;
      else if (is_vowel(b)) {
        L[n - 2].distance = 5;
        from = n - 3;
      }
    }
    // The walk counts down from the last vowel to the stress: in КОМНАТУ stressed on О, У gets 4
    // and А gets 3. Vowels before the stress, apart from one opening the word, keep the distance
    // they came with.
    int k = cls;
    for (int i = from; i >= 1; i--) {
      if (!is_vowel(&L[i])) continue;
      if (is_stressed(&L[i])) break;
      L[i].distance = static_cast<int8_t>(--k);
    }
  }
  if (s.main_stress)
    for (int i = 0; i < n; i++)
      if (is_stressed(&L[i])) L[i].distance = 0;
}

// The phones of one consonant letter; sets the counter and the merges.
void consonant(Word& s, RusLetter* C, const Window& win, char* ph, uint32_t* extra) {
  const RusLetter* P = win.l[0];
  const RusLetter* N1 = win.l[2];
  // The window may end early, so absent letters are replaced by the blank one and the tests below
  // need no null checks.
  const RusLetter* N2 = win.n > 3 ? win.l[3] : &kBlank;
  const RusLetter* N3 = win.n > 4 ? win.l[4] : &kBlank;
  const bool final = is_final(C);
  const char c = C->letter, n1 = N1->letter, n2 = N2->letter;
  const bool n1_sign = is_sign(N1), n1_soft = (N1->kind & RUS_KIND_SOFT) != 0;
  // N2 softens: a softening vowel, or a soft sign after N1 or after N2.
  const bool n2_softens = (!is_sign(N2) && in(kSofteningVowels, n2) && is_vowel(N2)) ||
                          (N2->kind & RUS_KIND_SOFT) || (!is_sign(N2) && (N3->kind & RUS_KIND_SOFT));
  const bool same_word = N1->word == C->word;

  if (n1_soft || (!n1_sign && is_vowel(N1) && in(kSofteningVowels, n1) && !final)) {
    // One soft letter: this consonant. A softening vowel of the next word does not count, hence
    // the test for the final letter.
    s.counter = 1;
    C->stress |= RUS_STR_SOFTENED;
  }
  // Softness spreads back through the pair: in СТЕ the count of 2 covers С and then Т, since
  // kalinor_transcribe takes one off after each letter.
  if (!final && ((c == kS && n1 == kT) || (c == kZ && n1 == kD)) && n2_softens) s.counter = 2;
  if (in("СЗНТД", c) && C->index > 0 && !final && n2_softens && !n1_sign &&
      ((c == kN && n1 == kCh) || (c == kS && n1 == kN) || (c == kZ && n1 == kT) || (c == kZ && n1 == kN) ||
       (c == kN && in("ТДСЗЩ", n1)) || (c == kT && n1 == kN) || (c == kD && n1 == kN)))
    s.counter = 2;

  const int voiced_next = ahead(win);
  // Chooses the small-letter phone when the cluster ahead ends voiced, as these sounds have no
  // voiced capital.
  auto pick = [&](const char* plain, const char* voiced) { std::strcpy(ph, voiced_next > 0 ? voiced : plain); };
  char word_text[128];
  kalinor_plain_word(s.rc, s.w, word_text, sizeof word_text);

  if ((c == kS || c == kZ) && (n1 == kSh || n1 == kZh) && !final) {
    std::strcpy(ph, n1 == kSh ? "ШШ" : "ЖЖ");
    s.skip = 1;
  } else if ((c == kT || c == kD) && n1 == kCh) {
    pick("ЧЧ", "чч");
    *extra |= RUS_PH_LONG;
    // skip counts raw letters, signs included, so a soft sign after Ч has to be swallowed too.
    // With no test for the final letter, the merge can reach into the next word.
    s.skip = N2->kind & RUS_KIND_SOFT ? 2 : 1;
  } else if (c == kS && (n1 == kCh || n1 == kSch)) {
    pick("Щ", "щ");
    *extra |= RUS_PH_LONG;
    s.skip = 1;
  } else if (c == kZ && n1 == kCh) {
    pick("Щ", "щ");
    *extra |= RUS_PH_LONG;
    s.skip = 1;
  } else if (c == kZh && n1 == kCh && !final) {
    pick("Щ", "щ");
    s.skip = 1;
  } else if (c == kT && n1 == kS && n2 == kYa && same_word && N2->word == C->word && !is_sign(N2)) {
    std::strcpy(ph, "ЦЦ");
    s.skip = 1;
    // In ТСЯ the merged sound is hard, so vowel() must read the Я as А instead of a softening
    // vowel.
    s.hard_next = true;
  } else if (c == kT && n1 == kS && n2 != kCh && n2 != kSch && !(N2->kind & RUS_KIND_SOFT)) {
    if (!is_consonant(N2) && !final) {
      // Before a vowel only the Т changes and the С still gets its own phone; before a consonant,
      // as in "детский", both letters merge into one long phone.
      pick("Ц", "ц");
    } else if (is_consonant(N2) && !final) {
      pick("ЦЦ", "цц");
      *extra |= RUS_PH_LONG;
      s.skip = 1;
    }
  } else if (c == kD && n1 == kS && n2 != kCh && n2 != kSch && !(N2->kind & RUS_KIND_SOFT)) {
    if (!is_consonant(N2)) {
      pick("Ц", "ц");
    } else if (!final) {
      pick("Ц", "ц");
      *extra |= RUS_PH_LONG;
      s.skip = 1;
    }
  } else if (c == kD && n1 == kTs && !final && !(N2->kind & RUS_KIND_SOFT)) {
    pick("ЦЦ", "цц");
    *extra |= RUS_PH_LONG;
    s.skip = 1;
  } else if (c == kCh && n1 == kT && n2 == kO) {
    // Gives "что" its spoken Ш.
    std::strcpy(ph, "Ш");
  } else if (c == kCh && n1 == kN && occurs_in(s.rc, s.w, "конечно")) {
    std::strcpy(ph, "Ш");
  } else if (c == kG && n1 == kO && std::strstr(word_text, "кого-")) {
    std::strcpy(ph, "В");
  } else if (c == kG && (P->letter == kO || P->letter == kE || P->letter == kY) && P->word == C->word &&
             n1 == kO && is_final(N1) && N1->word == C->word && !final && !(C->kind & RUS_KIND_CAPITAL) &&
             !occurs_in(s.rc, s.w, "немного")) {
    // The endings -ого and -его are spoken with В. The text test goes by part of the word, so
    // "много" keeps its Г just as "немного" does.
    std::strcpy(ph, "В");
  } else if (c == n1 && !n1_sign) {
    if (c == kS && !final && is_consonant(N2)) s.skip = 1;
    if (c == kR && final && !(n2_softens || (N2->kind & RUS_KIND_SOFT))) {
      std::strcpy(ph, "РР");
      s.skip = 1;
    }
    // Both halves of a doubled letter take their softness from what follows the pair; this
    // replaces the count set above.
    if (!(final && s.letters > 1)) s.counter = (!is_sign(N2) && in(kSoftening, n2)) || (N2->kind & RUS_KIND_SOFT) ? 2 : 0;
  } else if (c == kL && n1 == kN && n2 == kTs) {
    // Л takes the sound of Н and the real Н is skipped, so "солнце" is spoken СОНЦ-. The next
    // cases drop the middle Т of СТЛ and СТН and the Д of РДЦ in the same way.
    std::strcpy(ph, "Н");
    s.skip = 1;
  } else if (c == kS && n1 == kT && n2 == 'Л') {
    std::strcpy(ph, "С");
    s.skip = 1;
  } else if (c == kS && n1 == kT && n2 == kN) {
    std::strcpy(ph, "С");
    s.skip = 1;
    const RusLetter* N4 = win.n > 5 ? win.l[5] : &kBlank;
    if (is_vowel(N4) && in(kSofteningVowels, N4->letter)) s.counter = 2;
  } else if (c == kR && n1 == kD && n2 == kTs) {
    std::strcpy(ph, "Р");
    s.skip = 1;
  }

  // Voicing and devoicing, once per letter.
  if (C->cls & RUS_CLS_VOICED) {
    // Inside a word only a voiceless cluster ahead devoices. At the word end a break devoices as
    // well, except for the prepositions in kKeepVoiced.
    if (!final) {
      if (voiced_next < 0) kalinor_devoice(s.rc, s.w, C->index);
    } else if (s.b2 != 0) {
      if (!occurs_in(s.rc, s.w, kKeepVoiced)) kalinor_devoice(s.rc, s.w, C->index);
    } else if (voiced_next < 0) {
      kalinor_devoice(s.rc, s.w, C->index);
    } else if (voiced_next == 0 && (s.main_stress || s.letters > 1) && !occurs_in(s.rc, s.w, kKeepVoiced)) {
      // No voiced or voiceless consonant follows across the word boundary, so the word end itself
      // devoices. A one-letter word without main stress, such as "в", stays voiced.
      kalinor_devoice(s.rc, s.w, C->index);
    }
  } else if ((C->cls & RUS_CLS_VOICELESS) && (!final || s.b2 == 0) && kalinor_voiced_ahead(&win.l[1], win.n - 1)) {
    kalinor_voice(s.rc, s.w, C->index);
  }
  if (ph[0] == 0) {
    // Must come after the voicing step, which may have changed C->letter; phones set by the rules
    // above are kept.
    ph[0] = C->letter;
    ph[1] = 0;
  }
}

// The phones of one vowel letter, and its stress level (0 unstressed).
void vowel(Word& s, RusLetter* V, const Window& win, char* ph, int* level) {
  const RusLetter* P = win.l[0];
  char v = V->letter;
  if (s.hard_next && v == kYa) v = kA;
  const bool start = V->index == 0;
  const bool inside = !start;
  const bool after_sign = s.after_sign;
  const bool after_vowel = inside && !after_sign && is_vowel(P);
  const bool after_consonant = inside && !after_sign && is_consonant(P);
  // An opening И or Е is read Ы after a hard consonant of the previous word, as in "в игре".
  // kalinor_context looks back across breaks, so b1 has to be tested here.
  const bool hard_before_word = start && s.b1 == 0 && s.w > 1 && is_consonant(P) && !softened(P) &&
                                !in("ЧЩЙ", P->letter);
  const char p = inside ? P->letter : 0;
  bool stressed = is_stressed(V);
  *level = 0;
  // A word of one or two letters standing between breaks has nothing to lean on and is read as
  // stressed, at level 1.
  if (!stressed && s.letters <= 2 &&
      ((start && s.b2 != 0 && kalinor_has_phrase_end(s.rc, s.w)) || (s.b1 != 0 && s.b2 != 0)))
    stressed = true;
  auto set = [&](const char* t) { std::strcpy(ph, t); };
  ph[0] = v;
  ph[1] = 0;
  if (stressed) {
    Abz* a = abz_of(s.rc, s.w);
    if (V->cls & RUS_CLS_STRESS) {
      // The low four bits of marks give the main level, at least 1. Secondary stress counts down
      // from 16, so one mark gives 15 and two give 14, which kalinor_allophones tells apart by
      // being 8 or more.
      int n = a->marks & 15;
      *level = n > 0 ? n : 1;
    } else if (V->stress & RUS_STR_SECONDARY) {
      *level = 16 - ((a->marks >> 4) & 15);
    } else {
      *level = 1;
    }
    if (v == kYa || v == kE || v == kYu || v == kYo) {
      static const char plain[] = {kA, kE, kU, kO};
      char pv = plain[v == kYa ? 0 : v == kE ? 1 : v == kYu ? 2 : 3];
      // At a word start or after a vowel or sign, the letter yields Й and a vowel, so a stressed Я
      // becomes ЙА. After a consonant only the vowel is left, its softness being carried by the
      // consonant.
      if ((start || after_vowel || after_sign) && !(v == kE && p == kY && !after_sign)) {
        ph[0] = kJ;
        ph[1] = pv;
        ph[2] = 0;
      } else {
        ph[0] = pv;
      }
    } else if (v == kO) {
      if (after_sign) set("ЙО");
    } else if (v == kI) {
      if ((inside && in("ЖШЦ", p) && !after_sign) || hard_before_word) set("Ы");
      else if (after_sign && s.letters > 1) set("ЙИ");
    } else if (v == kEh) {
      set("Е");
    }
    return;
  }
  const int cls = V->distance;
  // Comes first because after Ч the vowels behind the stress fall together in И, whichever letter
  // is written; У and Ю are exempt.
  if (p == kCh && cls > 0 && v != kU && v != kYu && !after_sign) {
    set("И");
  } else if (v == kO) {
    if (!(V->kind & RUS_KIND_CAPITAL)) set("А");
  } else if (v == kYa) {
    if (start) set("ЙИ");
    else if (after_consonant) {
      if (!s.main_stress) {
        if (occurs_in(s.rc, s.w, "для")) {
          set("Е");
          // kalinor_transcribe reads the distance again after this call, so writing it here makes
          // the vowel of "для" class 4.
          V->distance = 4;
        } else {
          set("И");
        }
      } else {
        set(cls < 0 ? "И" : "Е");
      }
    } else {
      set("ЙЕ");
    }
  } else if (v == kE || v == kYo) {
    if (hard_before_word) set("Ы");
    else if (cls < 0 || !s.main_stress || !is_final(V)) set(after_sign ? "ЙИ" : "И");
    else set(after_vowel || after_sign ? "ЙЕ" : "Е");
  } else if (v == kYu) {
    set(after_consonant ? "У" : "ЙУ");
  } else if (v == kI) {
    if (hard_before_word) set("Ы");
  } else if (v == kEh) {
    if (after_consonant && !softened(P) && !in("ЧЩЙ", p) && cls < 0 && s.main_stress) set("Ы");
    else set("И");
  } else if (v == kA) {
    // hard_next keeps the А made from ТСЯ out of this rule.
    if (inside && !after_sign && is_consonant(P) && softened(P) && P->word == V->word && !s.hard_next) set("И");
  }
  // Stands last so that it overrides the И chosen above: unstressed Е in "жена" becomes Ы.
  if ((v == kE || v == kI) && inside && !after_sign && in("ШЖЦ", p)) set("Ы");
}

bool vowel_phone(char c) { return in(kVowelPhones, c); }

}  // namespace

int kalinor_break(const RusCan* rc, int word, int side) {
  int w = side == 1 ? word - 1 : word;
  // Outside the word list counts as a strong break: side 1 of word 1 looks at word 0 and gives 5.
  // Within it, the strength is the length of the phrase-end text, except that "(/)" gives 1 and
  // not 3.
  if (w < 1 || w > rc->count) return 5;
  const char* e = rc->phrase_end[w];
  if (std::strcmp(e, "(/)") == 0) return 1;
  return static_cast<int>(std::strlen(e));
}

// A word number out of range gives an empty text. size must be at least 1, as the terminator is
// written in every case.
void kalinor_plain_word(const RusCan* rc, int w, char* out, size_t size) {
  size_t n = 0;
  const char* s = (w >= 1 && w <= rc->count) ? rc->word[w] : nullptr;
  for (; s && *s && n + 1 < size; s++)
    if (*s != '<' && *s != '>') out[n++] = rus_lower(*s);
  out[n] = 0;
}

bool kalinor_has_phrase_end(const RusCan* rc, int word) {
  if (word < 1 || word > rc->count) return false;
  const char* e = rc->phrase_end[word];
  // "(/)" is a break for kalinor_break but does not end a phrase here, so the two functions are
  // not interchangeable.
  return e[0] != 0 && std::strcmp(e, "(/)") != 0;
}

// Returns the number of the word where the search for the next letter stopped. Neighbours that are
// not found stay blank, and so does the current letter when its index is invalid.
int kalinor_context(RusCan* rc, const RusLetter** prev, const RusLetter** current, const RusLetter** next,
                    int word, int letter) {
  *prev = &kBlank;
  *current = &kBlank;
  *next = &kBlank;
  RusLetter* cur = letter_at(rc, word, letter);
  if (!cur) return word;
  *current = cur;
  // Previous letter, passing over signs; at a word start the previous word's last letter.
  int pw = word, pi = letter - 1;
  for (;;) {
    RusLetter* l = letter_at(rc, pw, pi);
    if (l) {
      if (is_sign(l)) {
        pi--;
        continue;
      }
      *prev = l;
      break;
    }
    // An index of 0 or more means that the letter is missing for another reason than reaching the
    // word start, so the search ends. Phrase breaks do not stop this backward search, unlike the
    // forward one.
    if (pi >= 0 || pw <= 1) break;
    pw--;
    Abz* a = abz_of(rc, pw);
    if (!a || !a->W) break;
    pi = a->count - 1;
  }
  // Next letter, passing over signs; across the word end only when no phrase ends there.
  int nw = word, ni = letter + 1;
  for (;;) {
    RusLetter* l = letter_at(rc, nw, ni);
    if (l) {
      if (is_sign(l)) {
        ni++;
        continue;
      }
      *next = l;
      return nw;
    }
    if (nw >= rc->count || kalinor_break(rc, nw, 2) != 0) return nw;
    nw++;
    ni = 0;
    Abz* a = abz_of(rc, nw);
    if (!a || !a->W || a->count == 0) return nw;
  }
}

bool kalinor_voiced_ahead(const RusLetter* const* window, int n) {
  bool r = false;
  // Entry 0 is the letter itself and is not examined. As in ahead(), the last deciding consonant
  // wins, but here Й does not count as voiced.
  int limit = n < 12 ? n : 12;
  for (int k = 1; k < limit; k++) {
    const RusLetter* l = window[k];
    if (!l || is_blank(l) || l->letter == ' ' || is_vowel(l)) break;
    if (is_sign(l)) continue;
    if (l->cls & RUS_CLS_SONORANT) break;
    if (l->cls & RUS_CLS_VOICELESS) r = false;
    else if ((l->cls & RUS_CLS_VOICED) && l->letter != kV && l->letter != kJ) r = true;
  }
  return r;
}

void kalinor_voice(RusCan* rc, int word, int letter) {
  RusLetter* l = letter_at(rc, word, letter);
  if (!l) return;
  l->letter = swap_by(kToVoiced, 10, l->letter);
  // The class changes even when the letter has no pair in the table, so later tests on the letter
  // see it as voiced.
  l->cls = static_cast<uint8_t>((l->cls & ~RUS_CLS_VOICELESS) | RUS_CLS_VOICED);
}

void kalinor_devoice(RusCan* rc, int word, int letter) {
  RusLetter* l = letter_at(rc, word, letter);
  if (!l) return;
  l->letter = swap_by(kToVoiceless, 7, l->letter);
  l->cls = static_cast<uint8_t>((l->cls & ~RUS_CLS_VOICED) | RUS_CLS_VOICELESS);
  // Devoicing runs back over phones already stored for this word: in "поезд" the final Д turns to
  // Т, and the stored З then becomes С. The current letter's own phone is not in the list yet.
  for (int r = rc->phone_count - 1; r >= 0; r--) {
    RusPhone& rec = rc->phone[r];
    for (int j = static_cast<int>(std::strlen(rec.phones)) - 1; j >= 0; j--) {
      char c = rec.phones[j];
      // A vowel or a phone outside the set ends the walk. Й and the small letters have no
      // voiceless pair, so they are passed over unchanged.
      if ((rec.flags[j] & RUS_PH_VOWEL) || !in(kDevoiceable, c)) return;
      rec.phones[j] = swap_by(kToVoiceless, 7, c);
    }
  }
}

void kalinor_transcribe(RusCan* rc, int word) {
  // The list holds one word at a time, so kalinor_allophones has to run before the next call here.
  rc->phone_count = 0;
  Abz* a = abz_of(rc, word);
  // Letters at the start of this word that the previous word's last phone has absorbed are left
  // out. The carry is used up even when the word has no letters.
  int start = rc->carry;
  rc->carry = 0;
  if (!a || !a->W) return;
  Word s{};
  s.rc = rc;
  s.w = word;
  s.letters = a->count;
  s.b2 = kalinor_break(rc, word, 2);
  s.b1 = kalinor_break(rc, word, 1);
  s.main_stress = word_main_stress(rc, word);
  position_classes(s);
  const bool phrase_end = kalinor_has_phrase_end(rc, word);
  RusPhone* recs = rc->phone;
  for (int i = start; i < a->count; i++) {
    RusLetter* L = &a->W[i];
    // Tested before the sign check because skip counts signs as well.
    if (s.skip > 0) {
      s.skip--;
      continue;
    }
    if (is_sign(L)) {
      s.after_sign = true;
      continue;
    }
    if (rc->phone_count >= RUS_LETTERS) break;
    Window win;
    build_window(rc, word, i, &win);
    char ph[8] = {0};
    uint32_t extra = 0;
    int level = 0;
    const bool vow = is_vowel(L);
    if (vow) {
      vowel(s, L, win, ph, &level);
      // After a sign the vowel begins with a soft glide, so its phones are marked soft.
      if (s.after_sign) s.counter = 1;
      s.hard_next = false;
    } else {
      consonant(s, L, win, ph, &extra);
    }
    // The letter the rules ended on gives energy and length.
    int skip = s.skip;
    // Merged letters share one phone record, which takes its energy and length from the last of
    // them: for ТС these come from С.
    const RusLetter* end = L;
    {
      int cw = word, ci = i;
      for (int k = 0; k < skip; k++) {
        Abz* b = abz_of(rc, cw);
        if (b && ci + 1 < b->count) ci++;
        else {
          cw++;
          ci = 0;
        }
        const RusLetter* m = letter_at(rc, cw, ci);
        if (m) end = m;
      }
      if (cw > word) {
        // When a final Т merges with an opening Ч, cw moves on to the next word with ci at 0, so
        // the carry is 1 and the next call begins at its second letter.
        rc->carry = ci + 1;
        s.skip = 0;
      }
    }
    RusPhone& rec = recs[rc->phone_count++];
    std::memset(&rec, 0, sizeof rec);
    rec.phones[0] = ph[0];
    rec.phones[1] = ph[0] ? ph[1] : 0;
    int np = static_cast<int>(std::strlen(rec.phones));
    bool soft_letter = s.counter > 0;
    for (int j = 0; j < np; j++)
      if (in(kAlwaysSoft, rec.phones[j])) soft_letter = true;
    for (int j = 0; j < np; j++) {
      rec.energy[j] = end->energy;
      rec.durations[j] = end->length;
      rec.flags[j] = extra;
    }
    // Ж, Ш and Ц stay hard whatever the softness count says, judged by the first phone of the
    // record.
    if (soft_letter && !in(kNeverSoft, rec.phones[0]))
      for (int j = 0; j < np; j++) rec.flags[j] |= RUS_PH_SOFT;
    if (vow) {
      for (int j = 0; j < np; j++) {
        char c = rec.phones[j];
        if (!vowel_phone(c)) continue;
        uint32_t f = RUS_PH_VOWEL;
        if (phrase_end && i == a->count - 1) f |= RUS_PH_PHRASE_LAST;
        if (level) {
          f |= static_cast<uint32_t>(level & 15);
        } else {
          int cls = L->distance;
          if (cls < 0) {
            // Before the stress just two classes are kept for А, -1 and -2, and one for the other
            // vowels: an А at -4 becomes -2.
            if (c == kA && cls < -2) cls = -2;
            else if (in("УЫИЕО", c)) cls = -1;
          } else if (cls > 0) {
            const RusLetter* N1 = win.l[2];
            bool next_here = !is_blank(N1) && N1->word == L->word;
            // After the stress А gets 5 before a consonant or Я of the same word and 4 elsewhere;
            // the stored distance then matters only by its sign.
            if (c == kA) cls = next_here && (is_consonant(N1) || N1->letter == kYa) ? 5 : 4;
            else if (in("УЫИЕО", c)) cls = 4;
          }
          // The class goes into bits 4-7 as a signed half-byte, -1 becoming 0xF0, while the stress
          // level uses bits 0-3.
          f |= static_cast<uint32_t>(cls & 15) << 4;
        }
        rec.flags[j] |= f;
        for (int t = 0; t < 3; t++) rec.tones[j][t] = L->tone[t];
      }
      if (rec.phones[0] == kJ) rec.flags[0] |= RUS_PH_SOFT;
    }
    if (s.counter > 0) s.counter--;
    // A sign affects only the letter right after it.
    s.after_sign = false;
  }
  int n = rc->phone_count;
  if (n > 0) {
    RusPhone& last = recs[n - 1];
    int np = static_cast<int>(std::strlen(last.phones));
    if (np > 0) last.flags[np - 1] |= RUS_PH_WORD_LAST;
    if (phrase_end) last.end = 1;
  }
}

void kalinor_allophones(RusCan* rc) {
  static const char vowels[] = "АЕИОУЫЭ";
  static const char vowel_names[] = "aeiouye";
  static const char consonants[] = "БВГДЗЙКЛМНПРСТФХЦ";
  static const char consonant_names[] = "bvgdzjklmnprstfxc";
  // A reference into the task's state, so that the first phone of a word sees the softness of the
  // last phone before it, until a phrase end clears it.
  uint32_t& prev = rc->prev_flags;
  RusPhone* recs = rc->phone;
  for (int r = 0; r < rc->phone_count; r++) {
    RusPhone& rec = recs[r];
    int np = static_cast<int>(std::strlen(rec.phones));
    for (int j = 0; j < np; j++) {
      char c = rec.phones[j];
      uint32_t f = rec.flags[j];
      char* nm = rec.names[j];
      nm[0] = nm[1] = 0;
      const bool after_soft = (prev & RUS_PH_SOFT) != 0;
      if (f & RUS_PH_VOWEL) {
        const char* at = std::strchr(vowels, c);
        char l = at ? vowel_names[at - vowels] : 'a';
        // After a soft phone А, Е, О and У take a capital name, so the softness shows in the
        // vowel's own name.
        if (after_soft && (c == kA || c == kE || c == kO || c == kU)) l = static_cast<char>(l - 'a' + 'A');
        // Brings back the sign of the half-byte: 0xF0 gives -1, and abs makes it 1.
        int v = static_cast<int8_t>(static_cast<int8_t>((f >> 4) << 4) >> 4);
        v = std::abs(v);
        if ((f & 15) >= 8) v = 0;
        // Folds the class into the digits used in names. Each vowel below narrows it further: У
        // ends as 0 or 1 after a hard phone and as 0 or 4 after a soft one.
        if (v == 2) v = 3;
        if (c == kU) {
          if (v > 1 && !after_soft) v = 1;
          if (v >= 1 && after_soft) v = 4;
        } else if (c == kE || c == kEh) {
          if (v == 1) v = 4;
        } else if (c == kO) {
          if (v > 1) v = 1;
        }
        nm[0] = l;
        nm[1] = static_cast<char>('0' + v);
      } else {
        switch (c) {
          case kZh: nm[0] = 'z'; nm[1] = 'h'; break;
          case kCh: case 'ч': nm[0] = 'c'; nm[1] = 'h'; break;
          case kSh: nm[0] = 's'; nm[1] = 'h'; break;
          case kSch: case 'щ': nm[0] = 's'; nm[1] = 'c'; break;
          case 'Х': case 'х': nm[0] = 'x'; break;
          case 'ц': nm[0] = 'c'; break;
          default: {
            const char* at = std::strchr(consonants, c);
            nm[0] = at ? consonant_names[at - consonants] : '?';
          }
        }
        // Single voiced variants get capital names, so ч becomes "CH" against "ch" for Ч.
        if (np == 1 && in("хцщч", c)) {
          nm[0] = static_cast<char>(nm[0] - 'a' + 'A');
          if (nm[1]) nm[1] = static_cast<char>(nm[1] - 'a' + 'A');
        } else if ((f & RUS_PH_SOFT) && !in("ЧЩЙчщ", c) && nm[1] == 0) {
          // The softness mark takes the second character, so it goes to one-letter names alone:
          // soft Т becomes "t'".
          nm[1] = '\'';
        }
      }
      prev = f;
    }
    if (rec.end) prev = 0;
  }
}
