// A hand-made kalinor sentence for the tests of the later stages: words
// (UTF-8, with '<' and '>' stress marks) and the phrase end after each, turned
// into the letter tables the letter iterator would build.
#pragma once
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "russian/kalinor.h"
#include "russian/kalinor_transcribe.h"
#include "test_support.h"

namespace testsup {

// Builds by hand the sentence that letter-to-sound works on, then reads back the allophone names
// it produced. The constructor fills a zeroed RusCan and passes each word to build(), which
// derives letter classes, stress and vowel distances from the CP866 text. The RusCan holds plain
// pointers into the strings, letters and tables kept beside it, so it is usable only while this
// object lives. Words count from 1, and sentence() takes them in rising order because one word can
// use up a letter of the next.
struct KalinorWords {
  std::unique_ptr<RusCan> can = std::make_unique<RusCan>();
  std::vector<std::unique_ptr<char[]>> strings;
  std::vector<std::unique_ptr<RusLetter[]>> letters;
  std::unique_ptr<Abz[]> tables;

  // words[i] ends with the phrase end ends[i] ("" none, "/", "//", "///", "(/)").
  KalinorWords(const std::vector<std::string>& words, const std::vector<std::string>& ends) {
    RusCan& c = *can;
    std::memset(&c, 0, sizeof c);
    c.count = static_cast<int>(words.size());
    // Slot 0 stays zeroed because words count from 1: two words need three entries, and abz_count
    // is 3.
    tables = std::make_unique<Abz[]>(words.size() + 1);
    c.abz = tables.get();
    c.abz_count = c.count + 1;
    for (int w = 1; w <= c.count; w++) {
      std::string cp = to_cp866(words[w - 1]);
      strings.push_back(std::make_unique<char[]>(RUS_WORD_SIZE));
      c.word[w] = strings.back().get();
      std::strncpy(c.word[w], cp.c_str(), RUS_WORD_SIZE - 1);
      std::strncpy(c.phrase_end[w], ends[w - 1].c_str(), RUS_PHRASE_END - 1);
      std::strcpy(c.words[w].separator, ends[w - 1].empty() ? " " : ",");
      build(w, cp);
    }
    // The sentence end replaces the blank or comma of the last word; the terminator copied with it
    // stays in place.
    c.words[c.count].separator[0] = '.';
  }

  // strchr also finds the terminating zero, so a zero character has to be turned away first.
  static bool in(const char* set, char ch) { return ch && std::strchr(set, ch); }
  static char upper(char ch) {
    unsigned char u = static_cast<unsigned char>(ch);
    if (u >= 0xA0 && u <= 0xAF) return static_cast<char>(u - 0x20);
    // CP866 keeps the small letters in two blocks: а to п lie 0x20 above their capitals, р to я
    // 0x50 above, so р (0xE0) becomes 0x90.
    if (u >= 0xE0 && u <= 0xEF) return static_cast<char>(u - 0x50);
    if (u == 0xF1) return static_cast<char>(0xF0);
    return ch;
  }

  void build(int w, const std::string& cp) {
    const std::string vowels = to_cp866("АЕЁИОУЫЭЮЯ");
    const std::string soft_set = to_cp866("ЧЩЙ"), voiced = to_cp866("БДГВЖЗЙ"),
                      voiceless = to_cp866("ПТКСФШЧЩХЦ"), sonorant = to_cp866("НМРЛ");
    const char soft_sign = to_cp866("Ь")[0], hard_sign = to_cp866("Ъ")[0];
    letters.push_back(std::make_unique<RusLetter[]>(cp.size() + 1));
    RusLetter* L = letters.back().get();
    int n = 0;
    unsigned marks = 0;
    for (size_t i = 0; i < cp.size(); i++) {
      char ch = cp[i];
      unsigned char u = static_cast<unsigned char>(ch);
      // Stress marks dropped here were already read together with the letter before them.
      if (!((u >= 0x80 && u <= 0xAF) || (u >= 0xE0 && u <= 0xF1))) continue;  // marks, '-', figures
      RusLetter& l = L[n];
      l.letter = upper(ch);
      l.word = w;
      l.index = n;
      if (upper(ch) != ch) l.kind = 0;
      else l.kind = RUS_KIND_CAPITAL;
      if (l.letter == soft_sign) l.kind = RUS_KIND_SOFT;
      else if (l.letter == hard_sign) l.kind = RUS_KIND_HARD;
      else if (vowels.find(l.letter) != std::string::npos) l.cls = RUS_CLS_VOWEL;
      else l.cls = RUS_CLS_CONSONANT;
      if (l.kind & (RUS_KIND_SOFT | RUS_KIND_HARD)) {
        // The sign keeps its own entry, but the softness goes to the letter before it; a sign that
        // opens the word has none to mark.
        if (n > 0 && (l.kind & RUS_KIND_SOFT)) L[n - 1].cls |= RUS_CLS_SOFT;
      } else {
        if (in(soft_set.c_str(), l.letter)) l.cls |= RUS_CLS_SOFT;
        if (in(voiced.c_str(), l.letter)) l.cls |= RUS_CLS_VOICED;
        if (in(voiceless.c_str(), l.letter)) l.cls |= RUS_CLS_VOICELESS;
        if (in(sonorant.c_str(), l.letter)) l.cls |= RUS_CLS_SONORANT;
      }
      size_t k = i + 1;
      unsigned lt = 0, gt = 0;
      while (k < cp.size() && (cp[k] == '<' || cp[k] == '>')) (cp[k++] == '<' ? lt : gt)++;
      if (lt || gt) {
        // Primary marks go into the low four bits, secondary ones above: ле>сопа<рк gives 0x10 |
        // 0x01 = 0x11.
        marks |= lt | gt << 4;
        if (lt) l.cls |= RUS_CLS_STRESS;
        if (gt) l.stress |= RUS_STR_SECONDARY;
      }
      n++;
    }
    // The word-end flag skips trailing soft signs, so in сде<лать it lands on т.
    for (int i = n - 1; i >= 0; i--)
      if (!(L[i].kind & RUS_KIND_SOFT)) {
        L[i].cls |= RUS_CLS_LAST;
        break;
      }
    // Distances count vowels from the last stressed one, primary or secondary: молоко< gets -2,
    // -1, 0. A word without marks keeps the zeros it was allocated with.
    int last = -1, v = 0;
    for (int i = 0; i < n; i++)
      if (L[i].cls & RUS_CLS_VOWEL) {
        if ((L[i].cls & RUS_CLS_STRESS) || (L[i].stress & RUS_STR_SECONDARY)) last = v;
        v++;
      }
    v = 0;
    if (last >= 0)
      for (int i = 0; i < n; i++)
        if (L[i].cls & RUS_CLS_VOWEL) L[i].distance = static_cast<int8_t>(v++ - last);
    tables[w].W = L;
    tables[w].count = static_cast<uint8_t>(n);
    tables[w].marks = marks;
  }

  // The allophone names of word w after letter-to-sound, blank-separated.
  std::string names(int w) {
    kalinor_transcribe(can.get(), w);
    kalinor_allophones(can.get());
    return current_names();
  }
  std::string current_names() const {
    std::string out;
    for (int r = 0; r < can->phone_count; r++) {
      const RusPhone& p = can->phone[r];
      // A phone holds one or two sounds and may fill both places without a terminator; the final
      // йе of сча<стье gives the two names j and E4.
      for (int j = 0; j < static_cast<int>(strnlen(p.phones, 2)); j++) {
        if (!out.empty()) out += ' ';
        out += p.names[j][0];
        if (p.names[j][1]) out += p.names[j][1];
      }
    }
    return out;
  }
  // The names of every word in order, words joined by " | ".
  std::string sentence() {
    std::string out;
    for (int w = 1; w <= can->count; w++) {
      can->current = w;
      if (w > 1) out += " | ";
      out += names(w);
    }
    return out;
  }
};

}  // namespace testsup
