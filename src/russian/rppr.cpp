// rppr, the Russian pre-processor task.
#include "russian/rppr.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/item_stream.h"
#include "kernel/message.h"
#include "kernel/module.h"
#include "kernel/except_data.h"
#include "kernel/put_helpers.h"

void rppr_reset_modes(RpprData* d) {
  d->r_mode = 1;
  d->p_mode = 0;
}

void rppr_reset_scan(RpprData* d) {
  d->scan_state = RPPR_INITIAL;
  d->scan_boundary = 1;
  d->scan_abbr = 0;
}

int rppr_cells_create(RpprData* d) {
  for (int i = 0; i < RPPR_CELLS; i++) {
    d->cells[i] = cell_new();
    if (d->cells[i] == nullptr) {
      rppr_cells_delete(d);
      return 0;
    }
  }
  return 1;
}

void rppr_cells_delete(RpprData* d) {
  for (int i = 0; i < RPPR_CELLS; i++) {
    cell_delete(d->cells[i]);
    d->cells[i] = nullptr;
  }
}


namespace {
// CP1251 to CP866 for the bytes 0x80-0xFF (0: no equivalent).
const unsigned char cp1251_cp866[128] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 80
    0x00, 0x00, 0x00, 0x00, 0x00, 0xF9, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 90
    0x00, 0xF6, 0xF7, 0x00, 0xFD, 0x00, 0x00, 0x00, 0xF0, 0x00, 0xF2, 0x00, 0x00, 0x00, 0x00, 0xF4,  // A0
    0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFA, 0xF1, 0xFC, 0xF3, 0x00, 0x00, 0x00, 0x00, 0xF5,  // B0
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F,  // C0
    0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,  // D0
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,  // E0
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,  // F0
};
// Windows Latin-1 (code page 1252) to PC/DOS (code page 437) for 0x80-0xFF.
const unsigned char latin1_dos[128] = {
    0x00, 0x00, 0x00, 0x9F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 80
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC4, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 90
    0x00, 0xAD, 0x9B, 0x9C, 0x00, 0x9D, 0x00, 0x00, 0x00, 0x00, 0xA6, 0xAE, 0xAA, 0x00, 0x00, 0x00,  // A0
    0xF8, 0xF1, 0xFD, 0xFC, 0x00, 0xE6, 0x00, 0xF9, 0x00, 0x00, 0xA7, 0xAF, 0xAC, 0xAB, 0x00, 0xA8,  // B0
    0x00, 0x00, 0x00, 0x00, 0x8E, 0x8F, 0x92, 0x80, 0x00, 0x90, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // C0
    0x00, 0xA5, 0x00, 0x00, 0x00, 0x00, 0x99, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9A, 0x00, 0x00, 0xE1,  // D0
    0x85, 0xA0, 0x83, 0x00, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,  // E0
    0x00, 0xA4, 0x95, 0xA2, 0x93, 0x00, 0x94, 0xF6, 0x00, 0x97, 0xA3, 0x96, 0x81, 0x00, 0x00, 0x98,  // F0
};

void convert(char* text, const unsigned char* table) {
  char* out = text;
  for (; *text != '\0'; text++) {
    unsigned char c = static_cast<unsigned char>(*text);
    if (c >= 0x80) c = table[c - 0x80];
    if (c != 0) *out++ = static_cast<char>(c);  // a byte without an equivalent is dropped
  }
  *out = '\0';
}

// A text field of an exception item, empty when its payload is too short
// to hold the field.
std::string field(const SycItem& item, const char* address, int size) {
  if (address == nullptr) return "";
  int offset = static_cast<int>(address - static_cast<const char*>(item_ptr(item)));
  int room = item_bytes(item) - offset;
  if (room <= 0) return "";
  return std::string(address, strnlen(address, room < size ? room : size));
}

// One stretch can give more tokens than the ring to the next task holds:
// once that ring is at high water, the next task takes what is queued before
// more is put, so no token is refused by a full ring.
int put(SycTask* t, SycItem item) {
  int r = SycPut(t, &item);
  if (t->go_state == SYC_GO_FULL) SycFlush(t);
  return r;
}


// The separator token: punct " " and comment "_SEPR_".
void put_separator(SycTask* t) {
  SycRusHlpData h{};
  h.punct = 1;
  h.comment = 3;
  memcpy(h.text, "\0 \0_SEPR_", 10);
  put(t, SycItem{SYC_RUS_HLP, 38, reinterpret_cast<uintptr_t>(&h)});
}

bool rus_hlp_key(CellKey k) {
  return k >= CellKey::Rus_HLP_word && k <= CellKey::Rus_HLP_comment;
}

int32_t* field_of(SycRusHlpData& h, CellKey k) {
  switch (k) {
    case CellKey::Rus_HLP_word: return &h.word;
    case CellKey::Rus_HLP_punct: return &h.punct;
    case CellKey::Rus_HLP_bracket: return &h.bracket;
    case CellKey::Rus_HLP_tag: return &h.tag;
    case CellKey::Rus_HLP_eos: return &h.eos;
    case CellKey::Rus_HLP_xsc: return &h.xsc;
    default: return &h.comment;
  }
}

// Control tag words gathered up to the word that ends with '}', joined by
// one blank, then put as one SYC_TXT item.
void gather_control(SycTask* t, RpprData* d, const std::string& value) {
  if (value.empty()) {
    d->control[0] = '\0';
    return;
  }
  size_t have = strlen(d->control);
  size_t need = have + (have > 0 ? 1 : 0) + value.size();
  if (need < RPPR_CONTROL_SIZE) {
    if (have > 0) d->control[have++] = ' ';
    memcpy(d->control + have, value.c_str(), value.size() + 1);
  }
  if (value.back() == '}') {
    put_item(SYC_TXT, reinterpret_cast<uintptr_t>(d->control), static_cast<int>(strlen(d->control)), t);
    d->control[0] = '\0';
  }
}

// Puts one token cell as SYC_RUS_HLP (or gathers its control text) and resets it.
void emit_token(SycTask* t, RpprData* d, Cell* c) {
  SycRusHlpData h{};
  int pos = 1;
  bool control = false;
  bool eliminated = false;
  std::string control_text;
  int keys = cell_get_num_keys(c);
  for (int n = 1; n <= keys && !eliminated; n++) {
    CellKey key = cell_get_key(n, c);
    const char* raw = cell_pget(key, c);
    std::string value = raw != nullptr ? std::string(raw, strnlen(raw, RPPR_CONTROL_SIZE - 1)) : "";
    if (key == CellKey::Rus_HLP_word || key == CellKey::Rus_HLP_punct || key == CellKey::Rus_HLP_text) {
      convert(value.data(), cp1251_cp866);
      value.resize(strlen(value.c_str()));
    }
    if (key == CellKey::Rus_HLP_text) {
      control = true;
      control_text = value;
      continue;
    }
    if (value.size() > RPPR_TOKEN_CHARS) value.resize(RPPR_TOKEN_CHARS);
    if (!rus_hlp_key(key)) {
      SycMessage(MSG_ATTENTION, "%s (%d): %s=%s; not in SYC_RUS_HLP item\n", "syc_ppr", __LINE__,
                 cell_key_text(key), value.c_str());
      continue;
    }
    if (value.empty()) continue;
    int len = static_cast<int>(value.size());
    if (pos + len + 1 > RUS_HLP_DATA_SIZE) {
      SycMessage(MSG_ATTENTION, "%s (%d): RUS_HLP_DATA_SIZE too small - item eliminated\n", "syc_ppr",
                 __LINE__);
      eliminated = true;
      break;
    }
    memcpy(h.text + pos, value.c_str(), len + 1);
    *field_of(h, key) = pos;
    pos += len + 1;
  }
  if (control) {
    gather_control(t, d, control_text);
  } else if (!eliminated && (h.word != 0 || h.punct != 0 || h.bracket != 0) &&
             !(h.comment != 0 && strcmp(h.text + h.comment, "_GARBAGE_") == 0)) {
    put(t, SycItem{SYC_RUS_HLP, static_cast<int16_t>(28 + pos), reinterpret_cast<uintptr_t>(&h)});
  }
  cell_reset(c);
}

// Puts the kept item of an input cell and a separator token.
void emit_kept(SycTask* t, RpprData* d, Cell* c) {
  int index = cell_iget(CellKey::unknown, c);
  if (index >= 0 && index < RPPR_MAX_KEPT) {
    put(t, d->kept[index]);
    d->kept[index] = SycItem{SYC_NULL, 0, 0};
  }
  put_separator(t);
  cell_reset(c);
}

bool holds_kept(Cell* c) { return cell_get_value_type(CellKey::unknown, c) != 0; }

// Emits the tokens of one scan round. Input cells from *next on take the
// groups in order; when the scan stopped early (more), a word whose group has
// not come yet waits for the next round, and with continuation the round's
// first group still belongs to the word emitted last.
void emit_round(SycTask* t, RpprData* d, int* next, bool continuation, bool more) {
  int n_input = d->input_cells;
  int a = n_input;
  int g = 0;
  auto emit_group = [&]() {
    int count = d->groups[g];
    for (int k = 0; k < count && a + k < d->cells_used; k++) {
      Cell* c = d->cells[a + k];
      bool eos = cell_get_value_type(CellKey::Rus_HLP_eos, c) != 0;
      emit_token(t, d, c);
      if (eos) put_mark(t, &d->mark_counter);
    }
    if (count != 0) {
      a += count;
      g++;
    }
  };
  if (continuation && g < d->group_count) emit_group();
  int i = *next;
  for (; i < n_input; i++) {
    Cell* c = d->cells[i];
    if (holds_kept(c)) {
      emit_kept(t, d, c);
      if (d->kept_count > 0) d->kept_count--;
      continue;
    }
    if (more && g >= d->group_count) break;
    emit_group();
  }
  *next = i;
  for (; a < d->cells_used; a++) emit_token(t, d, d->cells[a]);
  d->cells_used = n_input;
}

Cell* new_cell(RpprData* d) { return d->cells_used < RPPR_CELLS ? d->cells[d->cells_used++] : nullptr; }

void add_word(SycTask* t, RpprData* d, const std::string& word) {
  if (d->join_pending + static_cast<int>(word.size()) + 3 > RPPR_JOIN_SIZE) rppr_flush(t, d, 1);
  Cell* c = new_cell(d);
  if (c == nullptr) return;
  cell_pset(CellKey::Rus_HLP_word, word.c_str(), c);
  d->join_pending += static_cast<int>(word.size()) + 1;
  d->word_pending = 1;
}

const char* switch_word(uint32_t value) {
  int sub = item_subcode(value);
  int arg = item_subvalue(value);
  static const char* const plain[] = {"\\u", "\\s", "\\c", "\\t", "\\d", nullptr, "\\a", nullptr};
  static const char* const roman[] = {"\\R- ", "\\R+ ", "\\R++ "};
  static const char* const punct[] = {"\\P- ", "\\P+ ", "\\P++ "};
  if (sub < 0 || sub > 7) return nullptr;
  if (sub == SWT_NOMBRE_ROMAIN) return arg >= 0 && arg <= 2 ? roman[arg] : nullptr;
  if (sub == SWT_PUNCT_LEVEL) return arg >= 0 && arg <= 2 ? punct[arg] : nullptr;
  return plain[sub];
}

// The Cyrillic letters of other languages that CP1251 has, as the nearest
// Russian letter (CP1251); 0 for every other byte. CP866 lacks most of
// them, and the Russian tasks read none of them.
unsigned char nearest_russian(unsigned char c) {
  switch (c) {
    case 0x80: return 0xC4;  // Ђ Д
    case 0x90: return 0xE4;  // ђ д
    case 0x81: return 0xC3;  // Ѓ Г
    case 0x83: return 0xE3;  // ѓ г
    case 0xA5: return 0xC3;  // Ґ Г
    case 0xB4: return 0xE3;  // ґ г
    case 0x8A: return 0xCB;  // Љ Л
    case 0x9A: return 0xEB;  // љ л
    case 0x8C: return 0xCD;  // Њ Н
    case 0x9C: return 0xED;  // њ н
    case 0x8D: return 0xCA;  // Ќ К
    case 0x9D: return 0xEA;  // ќ к
    case 0x8E: return 0xD7;  // Ћ Ч
    case 0x9E: return 0xF7;  // ћ ч
    case 0x8F: return 0xC6;  // Џ Ж
    case 0x9F: return 0xE6;  // џ ж
    case 0xA3: return 0xC9;  // Ј Й
    case 0xBC: return 0xE9;  // ј й
    case 0xB2: return 0xC8;  // І И
    case 0xB3: return 0xE8;  // і и
    case 0xBD: return 0xC7;  // Ѕ З
    case 0xBE: return 0xE7;  // ѕ з
    case 0xAA: return 0xC5;  // Є Е
    case 0xBA: return 0xE5;  // є е
    case 0xAF: return 0xC8;  // Ї И
    case 0xBF: return 0xE8;  // ї и
    case 0xA1: return 0xD3;  // Ў У
    case 0xA2: return 0xF3;  // ў у
    default: return 0;
  }
}

bool figure(char c) { return c >= '0' && c <= '9'; }

// A word of the text as the scanner is to read it: letters CP866 lacks
// become their nearest Russian letter, and a no-break space (0xA0) is a
// blank, or nothing between two figures (it separates groups of thousands);
// an en dash (0x96) that opens a word before a figure is a minus (ночью
// –10 °C), written as the hyphen. The pieces the blanks leave, in order.
std::vector<std::string> intake_words(const std::string& word) {
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < word.size(); i++) {
    const unsigned char c = static_cast<unsigned char>(word[i]);
    if (c == 0x96 && pieces.back().empty() && i + 1 < word.size() && figure(word[i + 1])) {
      pieces.back() += '-';
      continue;
    }
    if (c == 0xA0) {
      const bool group = i > 0 && i + 1 < word.size() && figure(word[i - 1]) && figure(word[i + 1]);
      if (!group && !pieces.back().empty()) pieces.emplace_back();
      continue;
    }
    const unsigned char r = nearest_russian(c);
    pieces.back() += static_cast<char>(r ? r : c);
  }
  if (pieces.back().empty()) pieces.pop_back();
  return pieces;
}

// One item while the current voice is Russian.
void collect(SycTask* t, RpprData* d, SycItem item) {
  switch (item.type) {
    case SYC_PTM_WORD: {
      int len = item_bytes(item);
      if (len == 0) {
        SycSkip(t, &item);
        break;
      }
      if (len > RPPR_WORD_MAX) {
        SycMessage(MSG_ATTENTION,
                   "L'item lu depasse la longueur maximale fixee pour un mot, len = %d\n", len);
        len = RPPR_WORD_MAX;
      }
      char buf[RPPR_WORD_MAX];
      int got = SycRead(t, buf, len);
      if (got < 0) {
        SycMessage(MSG_PERTE, "ERREUR SycRead\n");
        SycFin(t, 2128);
        return;
      }
      std::string word(buf, strnlen(buf, got));
      SycSkip(t, &item);
      for (const std::string& piece : intake_words(word)) add_word(t, d, piece);
      break;
    }
    case SYC_PTM_SEPR:
    case SYC_ALPHA:
      SycSkip(t, &item);
      break;
    case SYC_SWITCH_TXT:
      if (const char* w = switch_word(item_value(item))) add_word(t, d, w);
      break;
    case SYC_EXCEPT: {
      if (SycKeep(t, &item) < 0) {
        SycMessage(MSG_PERTE, "ERREUR SycKeep\n");
        SycFin(t, 2128);
        return;
      }
      std::string phone = field(item, except_phone(item), sizeof(SycExceptData::phone));
      std::string ortho = field(item, except_ortho(item), sizeof(SycExceptData::ortho));
      std::string reglo = field(item, except_reglo(item), sizeof(SycExceptData::reglo));
      SycSkip(t, &item);
      // The Russian chain reads no phonetics: a dictionary hit is read from
      // its written word; phonetic input without one cannot be read at all.
      if (!phone.empty() && !ortho.empty()) {
        SycMessage(MSG_ATTENTION, "%s (%d): exception \"%s\": phonetics not used, word read\n",
                   "syc_ppr", __LINE__, ortho.c_str());
        add_word(t, d, ortho.substr(0, RPPR_WORD_MAX));
      } else if (!reglo.empty()) {
        add_word(t, d, reglo.substr(0, RPPR_WORD_MAX));
      } else if (!phone.empty()) {
        SycMessage(MSG_ATTENTION, "%s (%d): phonetic input \"%s\" dropped\n", "syc_ppr", __LINE__,
                   phone.c_str());
      }
      break;
    }
    default: {
      if (item.length != 0 && SycKeep(t, &item) < 0) {
        SycMessage(MSG_PERTE, "ERREUR SycKeep\n");
        SycFin(t, 2128);
        return;
      }
      Cell* c = d->kept_count < RPPR_MAX_KEPT ? new_cell(d) : nullptr;
      if (c == nullptr) {  // cannot happen: the counts flush first
        SycPut(t, &item);
        break;
      }
      d->kept[d->kept_count] = item;
      cell_iset(CellKey::unknown, d->kept_count, c);
      cell_iset(CellKey::type, item.type, c);
      d->kept_count++;
      break;
    }
  }
  if (!d->word_pending) {
    for (int i = 0; i < d->cells_used; i++) emit_kept(t, d, d->cells[i]);
    d->cells_used = 0;
  }
  if (d->kept_count > RPPR_MAX_KEPT - 1 || d->cells_used > 249) rppr_flush(t, d, 1);
}
// Back to the initial reading modes and an empty stretch; kept items that
// were waiting are dropped with their data.
void reset_stretch(RpprData* d) {
  rppr_reset_modes(d);
  rppr_reset_scan(d);
  for (int i = 0; i < d->cells_used; i++) cell_reset(d->cells[i]);
  for (int i = 0; i < d->kept_count; i++) {
    if (d->kept[i].length < 0 && d->kept[i].data != 0) free(item_ptr(d->kept[i]));
    d->kept[i] = SycItem{SYC_NULL, 0, 0};
  }
  d->kept_count = 0;
  d->cells_used = d->input_cells = d->group_count = d->word_pending = 0;
  d->join_length = d->join_pending = 0;
  d->join[0] = d->join[1] = '\0';
  d->control[0] = '\0';
  d->mark_counter = 1;
}
}  // namespace

int rppr_open(SycTask* t, const int32_t* voice_flags, int argc, const char* const* argv) {
  int index = 0;
  for (int c; (c = SycGetOpt(argc, argv, &index)) != 0;) {
    if (c != 'a') continue;  // "/d" and others: accepted without effect
    const char* arg = index + 1 < argc ? argv[index + 1] : nullptr;
    if (arg == nullptr || arg[0] == '\0' || strchr("dDiI", arg[0]) == nullptr) {
      SycMessage(MSG_INTERVENTION, "Parameter error for %s: -a { d[os] | i[so] }\n", "rppr");
      return 0;
    }
    index++;  // step past the argument
  }
  RpprData* d = static_cast<RpprData*>(SycOpen(t, sizeof(RpprData), 0));
  if (d == nullptr) return 0;
  if (!rppr_cells_create(d)) {
    SycClose(t);
    return 0;
  }
  rppr_reset_modes(d);
  rppr_reset_scan(d);
  d->mark_counter = 1;
  int32_t languages[MAX_SYC_VOX] = {};
  int count = syc_vox.count < MAX_SYC_VOX ? syc_vox.count : MAX_SYC_VOX;
  for (int v = 0; v < count; v++) {
    const SycVoice* voice = vox_voice(v);
    languages[v] = voice != nullptr ? voice->language : LANG_UNKNOWN;
  }
  rppr_set_voices(d, voice_flags, languages, count, vox_index(""));
  return 1;
}

void rppr_close(SycTask* t) {
  RpprData* d = static_cast<RpprData*>(SycPrivate(t));
  if (d != nullptr) {
    reset_stretch(d);
    rppr_cells_delete(d);
  }
  SycClose(t);
}

void rppr_cp1251_to_cp866(char* text) { convert(text, cp1251_cp866); }
void rppr_latin1_to_dos(char* text) { convert(text, latin1_dos); }

void rppr_set_voices(RpprData* d, const int32_t* set_flags, const int32_t* languages, int count,
                     int default_index) {
  int current = -1;
  for (int v = 0; v < MAX_SYC_VOX; v++) {
    int flag = set_flags != nullptr ? set_flags[v] : 0;
    d->russian[v] = v < count && flag >= 1 && flag <= 3 && languages[v] == LANG_RUSSIAN;
    if (flag == 1 && current < 0 && v < count) current = v;
  }
  rppr_select_voice(d, current >= 0 ? current : default_index);
}

void rppr_select_voice(RpprData* d, int voice) {
  d->voice = voice;
  d->current_russian = voice >= 0 && voice < MAX_SYC_VOX ? d->russian[voice] : 0;
}

void rppr_flush(SycTask* t, RpprData* d, int forced) {
  if (d->cells_used > 0) {
    d->join_length = 0;
    for (int i = 0; i < d->cells_used; i++) {
      Cell* c = d->cells[i];
      const char* w = cell_pget(CellKey::Rus_HLP_word, c);
      if (w == nullptr) continue;
      int n = static_cast<int>(strlen(w));
      if (d->join_length + n + 3 <= RPPR_JOIN_SIZE) {
        memcpy(d->join + d->join_length, w, n);
        d->join_length += n;
        d->join[d->join_length++] = ' ';
      }
      cell_reset(c);
    }
    d->join[d->join_length] = '\0';
    d->join[d->join_length + 1] = '\0';
    d->input_cells = d->cells_used;
    d->word_pending = 0;
    int next = 0;
    bool continuation = false;
    for (int round = 0;; round++) {
      int more = rppr_scan(d);
      emit_round(t, d, &next, continuation, more != 0);
      if (!more) break;
      continuation = d->scan_boundary == 0;
    }
    // Input cells still waiting (none unless the groups ran short).
    for (int i = next; i < d->input_cells; i++) {
      if (holds_kept(d->cells[i])) emit_kept(t, d, d->cells[i]);
      cell_reset(d->cells[i]);
    }
  }
  d->cells_used = 0;
  d->input_cells = 0;
  d->group_count = 0;
  d->kept_count = 0;
  d->word_pending = 0;
  d->join_pending = 0;
  d->join_length = 0;
  d->control[0] = '\0';
  if (!forced) rppr_reset_scan(d);
}

void rppr_item(SycTask* t, RpprData* d, SycItem item) {
  switch (item.type) {
    case SYC_NULL:
      SycWait(t);
      return;
    case SYC_VOX:
      rppr_flush(t, d, 0);
      rppr_select_voice(d, static_cast<int>(item_value(item)));
      SycPut(t, &item);
      SycCommit(t);
      return;
    case SYC_FLUSH:
    case SYC_NIP:
      rppr_flush(t, d, 0);
      SycPut(t, &item);
      SycCommit(t);
      return;
    case SYC_FIN:
      rppr_flush(t, d, 0);
      SycFin(t, static_cast<int>(item_value(item)));
      return;
    case SYC_SGM:
      if (static_cast<int16_t>(item_value(item) >> 16) >= SGM_PHR) {
        rppr_flush(t, d, 0);
        SycPut(t, &item);
        SycCommit(t);
        return;
      }
      break;
    default:
      break;
  }
  if (d->current_russian) {
    collect(t, d, item);
    return;
  }
  if (item.length != 0 && SycKeep(t, &item) < 0) {
    SycMessage(MSG_PERTE, "ERREUR SycKeep\n");
    SycFin(t, 2128);
    return;
  }
  SycPut(t, &item);
}

int rppr_interrupt(SycTask* t, int code, void* data) {
  if (syc_msg.kernel_trace >= 8) {
    SycWhere(t, nullptr, 0);
    SycMessage(MSG_TRACE, "Interruption requete %s\n",
               code == SYC_INT_CLEAR ? "SYC_INT_CLEAR" : code == SYC_INT_RESET ? "SYC_INT_RESET" : "non traitee");
  }
  if (code != SYC_INT_CLEAR && code != SYC_INT_RESET) return 0;
  RpprData* d = static_cast<RpprData*>(SycPrivate(t));
  if (d == nullptr) return 1;
  int voice = code == SYC_INT_RESET && data != nullptr ? *static_cast<const int*>(data) : -1;
  reset_stretch(d);
  if (voice >= 0) rppr_select_voice(d, voice);
  return 1;
}
