// Hand-made sentences for the Russian stages: a kalinor context with its
// word strings, filled from UTF-8 words, with readings set by hand, over the
// committed data/ru tables.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "russian/kalinor.h"

namespace testsup {

class RusSentence {
 public:
  // Words in UTF-8 (marks included); each separator follows its word (the
  // last word's is the final punctuation, also put in the context's).
  RusSentence(const std::vector<std::string>& words, const std::vector<std::string>& separators);
  ~RusSentence();
  RusCan* can() { return c_.get(); }
  // Adds a reading (class, common type code, extra, score) to word w.
  void reading(int w, int cls, int type, int extra = 0, int score = 0);
  // Word w's string, junction mark, phrase end, in UTF-8.
  std::string word(int w) const;
  // The words joined by blanks, marks removed when bare.
  std::string text(bool bare = false) const;
  std::string phrase_end(int w) const { return c_->phrase_end[w]; }
  char junction(int w) const { return c_->junction[w]; }
  int count() const { return c_->count; }
  // Builds letter tables for every word (one record per letter).
  void letters();

 private:
  std::unique_ptr<RusCan> c_;
  std::vector<std::vector<char>> strings_;
  std::vector<std::vector<RusLetter>> letters_;
  std::vector<Abz> abz_;
};

// Loads the data/ru tables once per test program (heap mode).
void rus_load_data();

}  // namespace testsup
