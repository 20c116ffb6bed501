// Stress homographs: word forms whose readings are stressed apart (стоит
// costs, стоит stands) are settled by the words around them. Each rule names
// a form, its stressed reading and a context read from the neighbours'
// readings (a count or a price, an infinitive, a governed noun, a subject of
// the verb's gender, a place phrase) or, for readings the grammar cannot
// part, from a short list of words that go with one of them. This source is
// compiled in CP866.
#include "russian/kalinor_homographs.h"

#include <cstdio>
#include <cstring>

#include "russian/kalinor_text.h"

namespace {

enum Context : uint8_t {
  kAlways,      // the form's usual reading when no rule before it holds
  kBefore,      // the word right before is listed
  kNearBefore,  // one of the three words before, in the same clause, is listed
  kNear,        // one of the three words on either side, in the clause, is listed
  kCount,       // a count: a listed word in the clause, or a number among the two words after
  kInfinitive,  // an infinitive (no nominative noun) among the three words after, in the clause
  kObject,      // the word after is a noun in the accusative or the genitive
  kGenitive,    // the word after is a noun in the genitive only (стоит внимания)
  kSubject,     // a listed pronoun or a nominative singular noun of the gender, right before
  kNounBefore,  // the word right before is a noun (a genitive's head: жители села)
  kCounted,     // the word right after is a noun in the genitive plural (сорока лет)
  kThan,        // ", чем" right after, or a listed degree word right before
};

enum Gender : uint8_t { kAny, kMasculine, kFeminine, kNeuter };

struct Rule {
  const char* form;     // lower case
  const char* reading;  // the form with '<' after its stressed vowel
  Context context;
  const char* words;    // every word between blanks; may be null
  Gender gender;        // of kSubject
};

// Words the rules share.
#define PLACE \
  " у на в во под над около возле за перед рядом посреди среди вдоль напротив вдали впереди позади наверху внизу здесь там тут "
#define DATIVE " мне тебе ему ей нам вам им себе "
#define DEGREE " очень так слишком столь настолько особенно "
#define DOOR " двери дверей дверях дверной дверные висячий висячие кодовый ключ ключом ключи ключа "

// Prepositions: a noun right after one is no subject.
const char kPrepositions[] =
    " в во на из у около возле до от для без с со к ко по о об обо при за под над перед через про между после ";

// The rules of a form are tried in order; the first that holds decides.
const Rule kRules[] = {
    // стоить (a price, a value in the genitive, an infinitive) and стоять.
    {"стоит", "сто<ит", kCount, " сколько столько дорого дёшево дешево недорого недёшево недешево дешевле дороже копейки гроши того ", kAny},
    {"стоит", "сто<ит", kInfinitive, nullptr, kAny},
    {"стоит", "сто<ит", kGenitive, nullptr, kAny},
    {"стоит", "стои<т", kNear, PLACE, kAny},
    {"стоит", "стои<т", kSubject, " он она оно ", kAny},
    {"стоят", "сто<ят", kCount, " сколько столько дорого дёшево дешево недорого недёшево недешево дешевле дороже копейки гроши того ", kAny},
    {"стоят", "сто<ят", kInfinitive, nullptr, kAny},
    {"стоят", "сто<ят", kGenitive, nullptr, kAny},
    {"стоят", "стоя<т", kNear, PLACE, kAny},
    // платить (за, по, a sum, what is paid) and плакать (also by night).
    {"плачу", "пла<чу", kNear, " ночам ночами утрам вечерам ", kAny},
    {"плачу", "плачу<", kNear, " за по ", kAny},
    {"плачу", "плачу<", kCount, nullptr, kAny},
    {"плачу", "плачу<", kObject, nullptr, kAny},
    // The short adjective with the one it is dear to or a degree word.
    {"дорога", "дорога<", kNearBefore, DATIVE DEGREE, kAny},
    {"дороги", "дороги<", kNearBefore, DATIVE DEGREE, kAny},
    {"дорог", "до<рог", kNearBefore, DATIVE DEGREE, kAny},
    // A comparative before чем or after a word of degree.
    {"уже", "у<же", kThan, " намного гораздо значительно немного чуть ", kAny},
    // The lock with a door or a key; the castle into it, or with the words
    // a castle goes with.
    {"замке", "за<мке", kNearBefore, " в во ", kAny},
    {"замке", "замке<", kNearBefore, " на ", kAny},
    {"замок", "замо<к", kNear, DOOR, kAny},
    {"замки", "замки<", kNear, DOOR, kAny},
    {"замок", "за<мок", kBefore, " в во ", kAny},
    {"замок", "за<мок", kNearBefore, " старый старинный средневековый королевский рыцарский древний ", kAny},
    {"замка", "за<мка", kNearBefore, " старого старинного средневекового королевского рыцарского древнего ", kAny},
    // The verb after its subject, the noun after a preposition or its head.
    {"село", "се<ло", kSubject, " оно ", kNeuter},
    {"село", "село<", kAlways, nullptr, kAny},
    {"села", "се<ла", kSubject, " она ", kFeminine},
    {"села", "села<", kBefore, " в во на из у около возле до от для без с со из-за после вокруг ", kAny},
    {"села", "села<", kNounBefore, nullptr, kAny},
    // The genitive singular after нет.
    {"ноги", "ноги<", kBefore, " нет ", kAny},
    {"руки", "руки<", kBefore, " нет ", kAny},
    // The organ of a body or a government, the instrument where it is played.
    {"органе", "орга<не", kBefore, " на ", kAny},
    {"орган", "орга<н", kNear, " звучал звучит играл играет играть органист музыка концерт соборе церкви ", kAny},
    {"орган", "о<рган", kAlways, nullptr, kAny},
    {"органа", "орга<на", kNear, " звуки звук музыка концерт игра ", kAny},
    {"органа", "о<ргана", kAlways, nullptr, kAny},
    // The book of maps, the cloth.
    {"атлас", "атла<с", kNear, " платье ткань лента шёлк шелк бархат сшит сшитый ", kAny},
    {"атлас", "а<тлас", kAlways, nullptr, kAny},
    {"атласа", "атла<са", kNear, " платье ткань лента шёлка шелка бархата сшито сшит сшита сшитое сшитый ", kAny},
    // Clubs one goes to, mugs otherwise.
    {"кружки", "кружки<", kBefore, " в ", kAny},
    {"кружки", "кружки<", kNear, " рисования танцев шахматные спортивные кройки шитья ", kAny},
    {"кружки", "кру<жки", kAlways, nullptr, kAny},
    // The numeral before what it counts or after a preposition of the genitive.
    {"сорока", "сорока<", kCounted, nullptr, kAny},
    {"сорока", "сорока<", kBefore, " около до после из от с со свыше более менее больше меньше ", kAny},
    // Cowards where they are said of people.
    {"трусы", "тру<сы", kNearBefore, " вы они мы жалкие подлые ", kAny},
    {"трусы", "трусы<", kAlways, nullptr, kAny},
    // Shooters with the words that go with them.
    {"стрелки", "стрелки<", kNear, " меткие отличные лучшие снайперы стреляли стреляют попали ", kAny},
    // Regiments after a count of two to four (shelves would be полки there)
    // or with an army's words; shelves otherwise.
    {"полка", "полка<", kBefore, " два три четыре оба полтора командир ", kAny},
    {"полки", "полки<", kNear, " солдаты войска командир командиры армии наступали шли вошли двинулись ", kAny},
    {"полки", "по<лки", kAlways, nullptr, kAny},
    // Proteins beside the other nutrients or a quantity.
    {"белков", "белко<в", kAlways, nullptr, kAny},  // the squirrels' is белок
    {"белка", "белка<", kNearBefore, " много мало больше меньше содержание грамм граммов ", kAny},
    {"белки", "белки<", kNear, " жиры углеводы яичные растительные животные молочные витамины аминокислоты ", kAny},
    // Flour, unless a torment.
    {"мука", "му<ка", kNearBefore, " настоящая сущая адская страшная душевная смертная вечная крестная ", kAny},
    {"муки", "му<ки", kNear, " адские страшные душевные крестные вечные совести творчества выбора ", kAny},
    // Perfume, unless spirits.
    {"духи", "ду<хи", kNearBefore, " злые добрые тёмные темные светлые лесные нечистые святые ", kAny},
    // Cotton, unless a sound.
    {"хлопок", "хлопо<к", kNear, " громкий резкий глухой сильный раздался послышался услышал двери выстрела ", kAny},
    {"хлопок", "хло<пок", kAlways, nullptr, kAny},
    {"хлопка", "хлопка<", kNear, " громкого резкого глухого сильного выстрела ", kAny},
    {"хлопка", "хло<пка", kAlways, nullptr, kAny},
    // The toffee beside sweets.
    {"ирис", "ири<с", kNear, " сливочный конфеты конфету шоколад шоколада ", kAny},
    // Carnations, unless small nails.
    {"гвоздики", "гво<здики", kNear, " ржавые маленькие забить забил вбить вбил молотком ", kAny},
    {"гвоздики", "гвозди<ки", kAlways, nullptr, kAny},
};

#undef PLACE
#undef DATIVE
#undef DEGREE
#undef DOOR

bool masculine(int extra) { return extra == 1 || extra == 4 || extra == 7 || extra == 8; }
bool feminine(int extra) { return extra == 2 || extra == 5 || extra == 7 || extra == 8; }
bool neuter(int extra) { return extra == 3 || extra == 6; }

struct Sentence {
  RusCan* c;

  // The word in lower case, without marks (empty for none).
  void lower(int w, char* out) const {
    out[0] = '\0';
    if (w < 1 || w > c->count || !c->word[w]) return;
    size_t n = 0;
    for (const char* s = c->word[w]; *s && n + 1 < RUS_WORD_SIZE; s++)
      if (*s != '<' && *s != '>') out[n++] = *s;
    out[n] = '\0';
    rus_lower_word(out);
  }
  bool listed(int w, const char* list) const {
    if (!list) return false;
    char word[RUS_WORD_SIZE + 2];
    lower(w, word + 1);
    if (!word[1]) return false;
    word[0] = ' ';
    strcat(word, " ");
    return strstr(list, word) != nullptr;
  }
  template <class Pred>
  bool any_reading(int w, Pred p) const {
    if (w < 1 || w > c->count) return false;
    const RusWord& x = c->words[w];
    for (int i = 1; i <= x.count; i++)
      if (p(x.reading[i])) return true;
    return false;
  }
  // Word x and the one after it stand in one clause: only a blank between.
  bool joined(int x) const { return x >= 1 && x < c->count && strcmp(c->words[x].separator, " ") == 0; }
  // The words of w's clause up to n away: before (step -1) or after (step 1).
  template <class Pred>
  bool within(int w, int step, int n, Pred p) const {
    for (int x = w + step, k = 0; k < n && x >= 1 && x <= c->count; x += step, k++) {
      if (!joined(step > 0 ? x - 1 : x)) break;
      if (p(x)) return true;
    }
    return false;
  }
  bool noun(int w) const {
    return any_reading(w, [](const RusReading& r) { return r.cls == 1 || r.cls == 2; });
  }
  bool number(int w) const {
    return any_reading(w, [](const RusReading& r) { return r.cls == 0 || r.cls == 12; }) ||
           (c->word[w] && c->word[w][0] >= '0' && c->word[w][0] <= '9');
  }
  // An infinitive reading and no nominative noun one; a word the dictionary
  // lacks (учесть) by its ending, ть, ти or чь.
  bool infinitive(int w) const {
    if (c->words[w].count == 0) {
      char s[RUS_WORD_SIZE];
      lower(w, s);
      const size_t n = strlen(s);
      return n > 3 && (strcmp(s + n - 2, "ть") == 0 || strcmp(s + n - 2, "ти") == 0 || strcmp(s + n - 2, "чь") == 0);
    }
    return any_reading(w, [](const RusReading& r) { return r.cls == 6 && r.type == 60; }) &&
           !any_reading(w, [](const RusReading& r) { return (r.cls == 1 || r.cls == 2) && (r.type == 1 || r.type == 9); });
  }
  bool object(int w, bool genitive_only) const {
    if (w == 0) return false;
    bool governed = any_reading(w, [&](const RusReading& r) {
      int t = r.type;
      return (r.cls == 1 || r.cls == 2) && (t == 2 || t == 3 || t == 10 || (!genitive_only && (t == 5 || t == 12)));
    });
    bool nominative = any_reading(w, [](const RusReading& r) { return r.type == 1 || r.type == 9; });
    return governed && (!genitive_only || !nominative);
  }
  // The first word after w in its clause past at most two adjectives (a
  // governed noun's own: стоит больших денег); 0 for none.
  int after_adjectives(int w) const {
    int x = w + 1;
    auto adjective = [&](int y) {
      return any_reading(y, [](const RusReading& r) { return r.cls == 3; }) && !noun(y);
    };
    while (x <= c->count && x <= w + 3 && joined(x - 1) && adjective(x)) x++;
    return x <= c->count && joined(x - 1) ? x : 0;
  }
  bool subject(int w, Gender g) const {
    if (w > 1 && listed(w - 1, kPrepositions)) return false;
    return any_reading(w, [&](const RusReading& r) {
      if ((r.cls != 1 && r.cls != 2) || r.type != 1) return false;
      return g == kAny || (g == kMasculine && masculine(r.extra)) || (g == kFeminine && feminine(r.extra)) ||
             (g == kNeuter && neuter(r.extra));
    });
  }

  bool holds(int w, const Rule& r) const {
    auto in_list = [&](int x) { return listed(x, r.words); };
    switch (r.context) {
      case kAlways: return true;
      case kBefore: return within(w, -1, 1, in_list);
      case kNearBefore: return within(w, -1, 3, in_list);
      case kNear: return within(w, -1, 3, in_list) || within(w, 1, 3, in_list);
      case kCount:
        return within(w, -1, 5, in_list) || within(w, 1, 3, in_list) ||
               within(w, 1, 2, [&](int x) { return number(x); });
      case kInfinitive: return within(w, 1, 3, [&](int x) { return infinitive(x); });
      case kObject: return object(after_adjectives(w), false);
      case kGenitive: return object(after_adjectives(w), true);
      case kSubject: return within(w, -1, 1, [&](int x) { return in_list(x) || subject(x, r.gender); });
      case kCounted:
        return within(w, 1, 1, [&](int x) {
          return any_reading(x, [](const RusReading& q) { return (q.cls == 1 || q.cls == 2) && q.type == 10; });
        });
      case kNounBefore: return within(w, -1, 1, [&](int x) { return noun(x) && !number(x); });
      case kThan: {
        char next[RUS_WORD_SIZE];
        lower(w + 1, next);
        if (w < c->count && strchr(c->words[w].separator, ',') && strcmp(next, "чем") == 0) return true;
        return within(w, -1, 1, in_list);
      }
    }
    return false;
  }
};

// The stressed vowel (1-based from the start) and ё (1-based position, 0
// none) of a rule's reading.
void stress_of(const char* reading, int* stressed, int* yo) {
  *stressed = 0;
  *yo = 0;
  int vowels = 0, at = 0;
  for (const char* s = reading; *s; s++) {
    if (*s == '<') {
      *stressed = vowels;
      continue;
    }
    at++;
    if (rus_is_vowel(*s)) vowels++;
    if (*s == 'ё') *yo = at;
  }
}

// Raises the readings of word w stressed as the reading says; with none so
// stressed, the best one takes the stress and ё.
void choose(RusWord& x, const char* reading) {
  int stressed = 0, yo = 0;
  stress_of(reading, &stressed, &yo);
  bool found = false;
  for (int i = 1; i <= x.count; i++)
    if (x.reading[i].stressed == stressed && x.reading[i].yo == yo) {
      x.reading[i].score += 1000;
      found = true;
    }
  if (found || x.count == 0) return;
  int best = 1;
  for (int i = 2; i <= x.count; i++)
    if (x.reading[i].score > x.reading[best].score) best = i;
  x.reading[best].stressed = static_cast<uint8_t>(stressed);
  x.reading[best].yo = static_cast<uint8_t>(yo);
  x.reading[best].secondary = 0;
  x.reading[best].score += 1000;
}

}  // namespace

void kalinor_homographs(RusCan* c) {
  Sentence s{c};
  char word[RUS_WORD_SIZE];
  for (int w = 1; w <= c->count; w++) {
    const RusMarks& m = c->marks[w];
    if (m.yo || m.stressed || m.secondary) continue;
    s.lower(w, word);
    if (!word[0]) continue;
    for (const Rule& r : kRules)
      if (strcmp(r.form, word) == 0 && s.holds(w, r)) {
        choose(c->words[w], r.reading);
        break;
      }
  }
}
