// Building the voices: diphone tokens of the corpus, the choice of the best
// token of each diphone, substitutes for the missing ones, cutting with
// margins and matched gains, and the files of the 16 kHz and 8 kHz voices.
#pragma once
#include <string>
#include <vector>

#include "corpus.h"
#include "marks.h"
#include "phonemap.h"

// A sentence prepared for cutting: its recording, labels and marks.
struct Prepared {
  Sentence s;
  std::vector<Mark> marks;
};

// One diphone token: phones seg and seg + 1 of a sentence, the marks it
// spans (first, boundary, last as indices into the sentence's marks).
struct Token {
  int sentence = 0;   // index into the prepared sentences
  int seg = 0;
  int first = 0, boundary = 0, last = 0;
  double score = 0;
};

// Typical values of a phone at its cut, over the corpus.
struct PhoneStats {
  double f0 = 0;      // Hz, 0 when unvoiced
  double level = 0;   // RMS
  Mcep mcep{};        // mean analysis frame
  double spread = 1;  // mean distance of a token's frame to the mean
  double half[2] = {0, 0};  // typical length of the phone's part in a diphone (as first, as second), samples
  int median_ms = 0;
};

struct BuildOptions {
  std::string corpus;     // corpus folder (wav/, lab/, mcep/)
  std::string phone_map;  // phone map table
  std::string out;        // output folder
  std::string rules = "rus.rgl";  // rule file named by the descriptors
};

struct BuildResult {
  int sentences = 0;      // used (not held out)
  int held_out = 0;       // skipped
  int found = 0;          // diphones cut from the corpus
  int substituted = 0;    // matrix entries filled by a substitute
  double seconds = 0;
};

// Cut position of a segment in samples; `as_second` tells which side of
// the diphone the phone is on (a pause is cut near the phone it meets).
int cut_point(const PhoneMap& map, const Segment& g, bool as_second, int rate);

// Index of the boundary mark of the diphone of phones seg and seg + 1 cut
// between marks first and last: the first mark of the second phone's label,
// but where a vowel or sonorant meets a pause, the mark nearest to where
// its sound begins or ends (the labels give it up to some 30 ms of the
// silence, which the sounding half's duration factors would stretch into a
// gap). Kept inside first..last.
int boundary_mark(const PhoneMap& map, const Prepared& p, int seg, int first, int last);

// Index of the mark nearest to pos strictly inside [from, to), or -1.
int nearest_mark(const std::vector<Mark>& marks, int pos, int from, int to);

// Builds both voices into opt.out: ru16.* and ru08.*, with the substitution
// logs ru16.sub and ru08.sub, and their transform-coded forms ru16t.* and
// ru08t.* from the same regions. Sentences that are held out are never read.
// Returns 1, or 0 with err set.
int build_voices(const BuildOptions& opt, BuildResult* result, std::string* err);

// Reads and prepares sentence `number`; refuses a held-out one.
int prepare_sentence(const std::string& corpus, int number, const PhoneMap& map, Prepared* p,
                     std::string* err);
