/*
 * Builds the fixed-layout block behind an exception item and translates phone labels through
 * per-language tables. except_make takes the block and copies five texts into it; the accessors
 * then point straight into that block. except_convert cuts a transcription into labels and sends
 * each through except_symbol, which shares its binary search with except_label.
 */
#include "kernel/except_data.h"
#include <cstring>
#include "kernel/item_stream.h"

namespace {
constexpr char kSource[] = "EXCEPT";

// Copies text into a field of size bytes; an over-long text is cut and reported.
void fill(SycTask* task, char* field, int size, const char* text, const char* name) {
  if (text == nullptr) text = "";
  size_t n = strnlen(text, size);
  // strnlen returns size only when no terminator lies within the field's size: in the 10-byte
  // gram, 9 characters fit whole and 10 are cut to 9.
  if (n == static_cast<size_t>(size)) {
    n = size - 1;
    SycWhere(task, kSource, __LINE__);
    SycMessage(MSG_ATTENTION, "-> texte %s trop long, coupe a %d caracteres.\n", name, size - 1);
  }
  memcpy(field, text, n);
  field[n] = '\0';
}

SycExceptData* data_of(const SycItem& item) {
  return static_cast<SycExceptData*>(item_ptr(item));
}

const char* lookup(const SycLabelTable* table, const char* label, int length) {
  if (length > 0) {
    // Both bounds lie just outside the rows still in question, so the first and last rows can be
    // probed and an empty table ends at once. With 5 rows the first probe is (-1 + 5) / 2 = 2.
    int low = -1, high = table->count;
    while (high > low + 1) {
      int middle = (low + high) / 2;
      int c = strncmp(label, table->rows[middle].label, length);
      if (c == 0) return table->rows[middle].symbol;
      if (c > 0) low = middle;
      else high = middle;
    }
  }
  SycMessage(MSG_ATTENTION, "%s (line %d): entry label \"%.*s\" not recognised\n", kSource,
             __LINE__, length > 0 ? static_cast<int>(strnlen(label, length)) : 0, label);
  return nullptr;
}

// strchr also finds the terminating zero of its list, hence the separate test for it.
bool is_sign(char c) { return c != '\0' && strchr("'*-.^~", c) != nullptr; }
}  // namespace

SycItem except_make(SycTask* task, const char* gram, const char* phone, const char* reglo,
                    const char* ortho, const char* pars) {
  SycItem item{SYC_EXCEPT, static_cast<int16_t>(sizeof(SycExceptData)), 0};
  if (SycTake(task, &item) < 0) return SycItem{SYC_NULL, 0, 0};
  SycExceptData* d = data_of(item);
  fill(task, d->gram, sizeof d->gram, gram, "gram");
  fill(task, d->phone, sizeof d->phone, phone, "phone");
  fill(task, d->reglo, sizeof d->reglo, reglo, "reglo");
  fill(task, d->ortho, sizeof d->ortho, ortho, "ortho");
  fill(task, d->pars, sizeof d->pars, pars, "pars");
  return item;
}

char* except_gram(const SycItem& item) { return item.data ? data_of(item)->gram : nullptr; }
char* except_phone(const SycItem& item) { return item.data ? data_of(item)->phone : nullptr; }
char* except_reglo(const SycItem& item) { return item.data ? data_of(item)->reglo : nullptr; }
char* except_ortho(const SycItem& item) { return item.data ? data_of(item)->ortho : nullptr; }
char* except_pars(const SycItem& item) { return item.data ? data_of(item)->pars : nullptr; }

const char* except_label(int language, const char* label, int length) {
  if (label == nullptr) return nullptr;
  // The label comes back uncut here; length plays no part.
  if (language == LANG_UNKNOWN) return label;
  const SycLabelTable* table = except_table(language, EXCEPT_LABELS);
  return table != nullptr ? lookup(table, label, length) : nullptr;
}

const char* except_symbol(int language, const char* label, int length) {
  if (label == nullptr) return nullptr;
  const SycLabelTable* table = except_table(language, EXCEPT_SYMBOLS);
  return table != nullptr ? lookup(table, label, length) : nullptr;
}

char* except_convert(int language, const char* text, char* out, int size) {
  if (out == nullptr || size < 1) return out;
  out[0] = '\0';
  if (text == nullptr) return out;
  int used = 0;
  for (int i = 0; text[i] != '\0';) {
    int length;
    // Signs are tested first, so 'a" is read as the sign and then a", not as one three-byte label.
    // Looking two bytes ahead waits until the next byte is known not to be the terminator.
    if (is_sign(text[i])) length = 1;
    else if (text[i + 1] == '"') length = 2;
    else if (text[i + 1] != '\0' && text[i + 2] == '"') length = 3;
    else {
      ++i;
      continue;
    }
    const char* symbol = except_symbol(language, text + i, length);
    i += length;
    if (symbol == nullptr) continue;
    int n = static_cast<int>(strlen(symbol));
    // The terminator needs a byte too: with size 4 and 2 bytes used, a 2-byte symbol is refused.
    // Each copy brings its own zero, so out stays terminated when the loop stops here.
    if (used + n >= size) break;
    memcpy(out + used, symbol, n + 1);
    used += n;
  }
  return out;
}
