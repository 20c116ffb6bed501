// The phone map: corpus labels, the voices' phone codes and the features of
// each phone (read from the table in data/voices/src).
#pragma once
#include <array>
#include <string>
#include <vector>

enum PhoneKind { KIND_PAUSE, KIND_VOWEL, KIND_CONSONANT };

struct PhoneDef {
  std::string label;       // corpus label
  std::string code;        // one or two characters
  std::string cls;         // "SI", "CO", "VO"
  std::string manner;      // manner text of the phone table
  PhoneKind kind = KIND_PAUSE;
  std::string artic;       // consonant articulation or vowel quality
  std::string place;       // consonant place, "-" otherwise
  int voiced = 0;
  int soft = 0;
  int level = -1;          // vowels: 0 stressed, 1, 2; -1 otherwise
  std::array<unsigned, 2> ipa{};            // code points of the parts, 0 = none
  std::array<std::array<int, 8>, 2> mouth{}; // mouth shape of each part
};

struct PhoneMap {
  std::vector<PhoneDef> phones;   // phone-set order, the pause first
  // Index of a corpus label, or -1.
  int by_label(const std::string& label) const;
  // Index of a phone code ("p'" or "#"; a trailing blank is ignored), or -1.
  int by_code(const std::string& code) const;
  bool is_pause(int i) const { return phones[size_t(i)].kind == KIND_PAUSE; }
  bool is_vowel(int i) const { return phones[size_t(i)].kind == KIND_VOWEL; }
  // Stops and affricates: their cut lies in the closure.
  bool has_closure(int i) const {
    return phones[size_t(i)].artic == "stop" || phones[size_t(i)].artic == "affr";
  }
};

// Reads the table. Returns 1, or 0 with the file and line in err.
int read_phone_map(const std::string& path, PhoneMap* map, std::string* err);

// Phonetic distance between two phones, for choosing the substitute of a
// diphone the corpus lacks: 0 for the same phone, larger for each feature
// that differs (softness, voicing, reduction, stress, place, manner); a
// negative value when one may never stand for the other (pause, vowel and
// consonant never stand for each other).
int phone_distance(const PhoneDef& a, const PhoneDef& b);
