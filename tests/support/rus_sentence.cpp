/*
 * Fills a sentence context by hand, so that a stage can be run without the stages before it.
 * Strings go in as UTF-8, are held in code page 866 and are converted back on reading. The context
 * holds bare pointers into buffers this object owns, so it must not be used after the object is
 * gone. Words, readings and letter tables are all numbered from 1.
 */
#include "rus_sentence.h"

#include <algorithm>
#include <cstring>

#include "kernel/static_data.h"
#include "russian/kalinor_data.h"
#include "test_support.h"

namespace testsup {

RusSentence::RusSentence(const std::vector<std::string>& words, const std::vector<std::string>& separators)
    : c_(std::make_unique<RusCan>()), strings_(RUS_WORDS + 1, std::vector<char>(RUS_WORD_SIZE, 0)) {
  for (int i = 0; i <= RUS_WORDS; i++) {
    c_->word[i] = strings_[i].data();
    c_->junction[i] = ' ';
  }
  c_->count = static_cast<int>(words.size());
  for (int i = 1; i <= c_->count; i++) {
    std::string w = to_cp866(words[i - 1]);
    // The buffer starts all zero and its last byte is never written, so a cut word still ends in a
    // zero.
    std::strncpy(c_->word[i], w.c_str(), RUS_WORD_SIZE - 1);
    std::string s = i - 1 < static_cast<int>(separators.size()) ? to_cp866(separators[i - 1]) : " ";
    s.resize(std::min<size_t>(s.size(), RUS_SEPARATOR_SIZE - 1));
    std::memcpy(c_->words[i].separator, s.c_str(), s.size() + 1);
    if (i == c_->count) std::memcpy(c_->punct, s.c_str(), s.size() + 1);
  }
}

RusSentence::~RusSentence() = default;

void RusSentence::reading(int w, int cls, int type, int extra, int score) {
  RusWord& word = c_->words[w];
  // Counting up first puts the first reading in slot 1; slot 0 is left alone.
  RusReading& r = word.reading[++word.count];
  r = RusReading{};
  r.cls = static_cast<uint8_t>(cls);
  r.type = static_cast<uint8_t>(type);
  r.extra = static_cast<uint8_t>(extra);
  r.score = score;
}

std::string RusSentence::word(int w) const { return from_cp866(c_->word[w]); }

std::string RusSentence::text(bool bare) const {
  std::string out;
  for (int i = 1; i <= c_->count; i++) {
    if (i > 1) out += ' ';
    for (const char* p = c_->word[i]; *p; p++)
      if (!bare || (*p != '<' && *p != '>')) out += *p;
  }
  return from_cp866(out);
}

// Call it again after a stage changes a word: the tables are copies of the letters, not views of
// the strings.
void RusSentence::letters() {
  letters_.assign(c_->count + 1, {});
  abz_.assign(c_->count + 1, Abz{});
  for (int w = 1; w <= c_->count; w++) {
    for (const char* p = c_->word[w]; *p; p++) {
      unsigned char ch = static_cast<unsigned char>(*p);
      // Russian letters of code page 866, less the capital hard sign 0x9A; stress marks and other
      // signs get no record.
      bool letter = (ch >= 0xA0 && ch <= 0xAF) || (ch >= 0xE0 && ch <= 0xEF) || ch == 0xF0 || ch == 0xF1 ||
                    (ch >= 0x80 && ch <= 0x9F && ch != 0x9A);
      if (!letter) continue;
      RusLetter l{};
      l.letter = *p;
      l.word = w;
      l.index = static_cast<int32_t>(letters_[w].size());
      letters_[w].push_back(l);
    }
    // The closing zero record goes in before the address is taken, as a later push could move the
    // array. Three letters give four records and a count of 3.
    letters_[w].push_back(RusLetter{});
    abz_[w].W = letters_[w].data();
    abz_[w].count = static_cast<uint8_t>(letters_[w].size() - 1);
  }
  c_->abz = abz_.data();
  c_->abz_count = c_->count + 1;
}

void rus_load_data() {
  static bool loaded = false;
  if (loaded) return;
  SycStaticDataOpen(nullptr, nullptr, 0, 0);
  kalinor_data_load((std::string(SORELDA_SOURCE_DIR) + "/data/ru").c_str());
  loaded = true;
}

}  // namespace testsup
