// The Russian data builder: the text form of every data file, its compiler
// into the binary and CP866 files the task reads, the reverse dump, the limit
// check, the derivation from the public sources and the coverage count.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace rusdata {

// UTF-8 <-> CP866 for the characters the data uses (ASCII, Cyrillic, ё Ё,
// the box marks │ ║ ═ ─). to_cp866 returns false on any other character.
bool to_cp866(const std::string& utf8, std::string* out);
std::string from_cp866(const std::string& bytes);
std::string fold_yo(std::string cp866);   // ё -> е, Ё -> Е
std::string lower(std::string cp866);
// The longest beginning of every non-empty form, ё read as е.
std::string lcp(const std::vector<std::string>& forms);

// The pieces of s between the separators (n separators give n + 1 pieces);
// lines_of drops the empty piece after a final newline.
std::vector<std::string> split(const std::string& s, char sep);
std::vector<std::string> lines_of(const std::string& text);
// to_cp866 of a text, as far as it converts.
std::string cp(const std::string& utf8);

bool read_text(const std::string& path, std::string* out);
bool write_bytes(const std::string& path, const std::string& bytes);

// The text files of data/ru copied as they are (converted to UTF-8 in a dump).
extern const char* const kTextFiles[];

// One ending of the ending table and its flexion list (feature, class).
struct Ending {
  std::string text;  // CP866
  std::vector<std::pair<int, int>> list;
};
// One dictionary entry: stem (CP866, ё kept), data bytes, stressed stem.
struct Entry {
  std::string stem;
  std::vector<int> data;
  std::string stressed;
};
// The data in text form.
struct Model {
  std::vector<Ending> endings;                        // file order
  std::map<int, std::vector<std::string>> non_verb;   // class -> patterns
  std::map<int, std::vector<std::string>> verb;
  std::vector<std::vector<Entry>> blocks;             // dictionary blocks
  std::map<std::string, std::string> texts;           // file name -> CP866 content
};

// Text form <-> folder of UTF-8 text files (endings.txt, non_verb.txt,
// verb.txt, dictionary.txt and one .txt per text file).
bool read_model(const std::string& dir, Model* m, std::string* error);
bool write_model(const std::string& dir, const Model& m);
// Binary files <-> model.
bool compile(const Model& m, const std::string& out_dir, std::string* error);
bool load_binary(const std::string& data_dir, Model* m, std::string* error);
// The bytes of a forms file (non_verb1.flx, vverb1.flx): the 16-bit start of
// each class, then every class's patterns (length byte, text), then a 0.
std::string flx_bytes(const std::map<int, std::vector<std::string>>& classes);
// Checks every limit of the readers; prints one line per broken limit.
int check(const std::string& data_dir);
// Derivation from the sources: src_dir (data/ru/src), the stressed lexicon,
// the lexemes written by morph.js, the labelled recordings' folder.
// accented (unless empty) is a text whose capitals mark stress (read_accented):
// its attestations weigh the lexicon's stresses and fill the forms it lacks.
bool derive(const std::string& src_dir, const std::string& lexicon, const std::string& lexemes,
            const std::string& labels, const std::string& accented, Model* m, std::string* report);
// One entry's stress mask for the choice of the stress rows: per column of
// its types line '+' (dictionary stress), '-' (pattern stress) or '?' (no
// attested form); weight counts its attested forms; allowed[i]: row i may
// serve it (ё from patterns needs rows of ё stress types).
struct MaskUse {
  std::string mask;
  double weight = 0;
  std::vector<char> allowed;
};
// The row that serves a mask: the allowed row with the fewest mismatches over
// its known columns (any row when none is allowed; the first on a tie); -1
// without rows.
int nearest_row(const MaskUse& use, const std::vector<std::string>& rows);
// Fits the rows to their users: each mask goes to its nearest row, each
// column of a row that is not pinned becomes the weightier mark of its users,
// and a row gives way to a badly served mask while that lowers the weight of
// all mismatches; at most rounds times each. Returns the changes made.
int fit_rows(const std::vector<MaskUse>& uses, std::vector<std::string>* rows, const std::vector<char>& pinned,
             int rounds);
// The singular forms of a place name (a line of data/ru/src/places.txt: the
// nominative with '+' before its stressed vowel, then optionally a tab and
// "ж" for a feminine name in ь or "нескл" for an indeclinable one), each
// with its stressed vowel; lower case, CP866. False (error set) on a line
// without a stressed vowel or of more than one word.
bool place_name_forms(const std::string& line, std::vector<std::pair<std::string, int>>* forms, std::string* error);
// Coverage of the lexicon's forms by the forms the data generate; the
// generated spellings the lexicon lacks go to absent_out (UTF-8) unless empty.
int coverage(const std::string& data_dir, const std::string& lexicon, const std::string& absent_out);

// The stressed lexicon: form (CP866, lower case, ё folded) -> (part of speech, stressed vowel).
using Lexicon = std::map<std::string, std::vector<std::pair<std::string, int>>>;
// Spellings of the lexicon's lines: folded form -> the form of each of its
// lines as written (lower case, ё kept), in the order of its Lexicon list.
using Spellings = std::map<std::string, std::vector<std::string>>;
// Reads the lexicon; order (unless null) gets the folded forms in file order,
// spelled (unless null) the lines' spellings and fix_yo (unless null) the
// folded form and part of speech ("form\tpos") of the lines marked fix_yo
// (an е spelling of a form written with ё).
bool read_lexicon(const std::string& path, Lexicon* lex, std::vector<std::string>* order,
                  Spellings* spelled = nullptr, std::set<std::string>* fix_yo = nullptr);

// Stress attestations of an accented text: folded lower-case form (CP866) ->
// stressed vowel -> how often the text writes the form so stressed; spelled
// counts the forms as written (ё kept); names
// holds the folded forms written with a capital first letter and a capital
// stressed vowel after it (МосквУ).
struct Attestations {
  std::map<std::string, std::map<int, long>> forms;
  std::map<std::string, long> spelled;  // lower-case form, ё kept -> how often written

  std::set<std::string> names;
};
// Reads a UTF-8 text whose capital letters mark the stressed vowels; words
// gets the number of stressed words read. False when the file cannot be read.
bool read_accented(const std::string& path, Attestations* out, long* words);
// The two stress sources side by side: how many lexicon forms the accented
// text attests, agrees with and contradicts; the conflicts go to
// conflicts_out (UTF-8, one a line) unless it is empty. Status 0, 1 on error.
int compare_sources(const std::string& lexicon, const std::string& accented, const std::string& conflicts_out);

// The stress of each of a noun's 14 forms (8 singular, 6 plural in the
// order of the flexion classes; CP866, "" missing) by the stress scheme
// (stem or ending stressed per form, e.g. рука́ — ру́ку — ру́ки — рука́м) that
// best explains the candidate stresses of its spellings (cands: per form,
// stressed vowel -> weight); 0 for a form the best schemes disagree on.
std::vector<int> fit_noun_stress(const std::vector<std::string>& forms, const std::vector<std::map<int, double>>& cands);

}  // namespace rusdata
