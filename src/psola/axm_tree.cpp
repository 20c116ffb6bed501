// Access table: reading the ".axm" and crypto list into trees, writing them
// as one block of the static data base, and reading that block back.
#include "psola/axm_tree.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "kernel/dicophone.h"
#include "kernel/message.h"

namespace {

constexpr const char* kSource = "DIC_APP";
constexpr const char* kChoice = "CHOIX";
constexpr int kCryptoPhones = 32;   // phone slots of a crypto record

// Rounds up to a multiple of 4: 13 gives 16 and 12 stays 12.
int64_t align4(int64_t v) { return (v + 3) & ~int64_t(3); }

// The bytes are joined low first whatever the host's order. The cast restores the sign, so FF FF
// reads as -1, which both input files use as a marker.
int16_t le16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
// The bytes are widened to unsigned before shifting, because a byte of 128 or more shifted by 24
// would not fit a signed int.
int32_t le32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
void put16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, int32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(uint32_t(v) >> (8 * k));
}

// Insertion, writing, reading back and the ".axm" reader all ask this first; for another kind the
// block holds nothing but its entry table.
bool has_units(int kind) { return kind == DICO_DIPHONE || kind == DICO_CRYPTO; }

void kind_error(const char* source, int line) {
  SycMessage(MSG_ATTENTION, "erreur dans le fichier %s ligne %d\n", source, line);
  SycMessage(MSG_ATTENTION, "traitement specifique aux dictionnaires de diphones ou de cryptos\n");
}

// Clearing slots makes a second call harmless. Entries already set to null by the writing loop
// cost nothing, since axm_free_tree accepts null.
void free_slots(AxmBuild* b) {
  if (!b->slots) return;
  for (int e = 0; e < b->n * b->n; ++e) axm_free_tree(b->slots[e]);
  delete[] b->slots;
  b->slots = nullptr;
}

// Shared failure exit of appr_read_axm. It works at any stage: b may still have no slots and f may
// be null. The 0 it returns is passed on as the reader's own result.
int read_failed(SycStad* stad, AxmBuild* b, FILE* f) {
  free_slots(b);
  if (f) std::fclose(f);
  stad->state = SYC_STAD_FAILED;
  return 0;
}

// Reads the N x N records of the ".axm" and inserts every two-phone unit.
bool read_matrix(AxmBuild* b, FILE* f, const char* path) {
  // A compressed record is an int32 offset, an int16 delta and an int16 part, 8 bytes. An
  // uncompressed one is an int16 part followed by an int16 record index, 4 bytes.
  const int size = b->compression ? 8 : 4;
  std::fseek(f, 0, SEEK_END);
  long length = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  // The file carries no phone numbers: a record's position alone gives its pair, so the size must
  // be exact. With 40 phones a compressed file has 40 x 40 x 8 = 12800 bytes.
  if (length != long(b->n) * b->n * size) {
    SycMessage(MSG_ATTENTION, "erreur dans le fichier %s ligne %d\n", kSource, __LINE__);
    SycMessage(MSG_ATTENTION, "taille du fichier .axm %s incorrecte : %ld octets pour %d phonemes\n", path, length,
               b->n);
    return false;
  }
  for (int i = 0; i < b->n; ++i) {
    for (int j = 0; j < b->n; ++j) {
      uint8_t r[8];
      if (std::fread(r, size, 1, f) != 1) {
        SycMessage(MSG_ATTENTION, "erreur dans le fichier %s ligne %d\n", kSource, __LINE__);
        SycMessage(MSG_ATTENTION, "lecture du fichier .axm %s impossible\n", path);
        return false;
      }
      AxmRecord rec;
      int part = b->compression ? le16(r + 6) : le16(r);
      // Part -1 marks a pair without a unit. It must be skipped before the checks below, which
      // refuse negative parts.
      if (part == -1) continue;
      rec.base = b->compression ? le32(r) : le16(r + 2);
      // Record indices count from 1, offsets from 0: anything else is a
      // damaged file.
      if (rec.base < (b->compression ? 0 : 1) || part < 0) {
        SycMessage(MSG_FATALE, "Access table %s refused: the unit of phones %d and %d has %s %d, part %d\n", path, i,
                   j, b->compression ? "offset" : "record", rec.base, part);
        return false;
      }
      if (b->compression) rec.deltas[0] = le16(r + 4);
      rec.part = static_cast<uint8_t>(part);
      uint8_t phones[2] = {uint8_t(i), uint8_t(j)};
      // Depth and length are both 2, so the unit ends on the root node of its slot and no child is
      // made.
      if (!axm_insert(b, &b->slots[i * b->n + j], phones, 2, rec, 2)) return false;
    }
  }
  return true;
}

// Inserts every crypto-polyphone of the list, in its order.
bool read_crypto(AxmBuild* b, const SycStad* crypto) {
  if (!crypto || crypto->state != SYC_STAD_LOADED ||
      !SycStaticDataHas(SYC_DATA_EXEC, crypto->data, 8)) {
    SycMessage(MSG_ATTENTION, "erreur dans le fichier %s ligne %d\n", kSource, __LINE__);
    SycMessage(MSG_ATTENTION, "liste des cryptos absente\n");
    return false;
  }
  // The first 8 bytes were checked above, so count can be read here. The sizes that depend on it
  // are checked next, before the index or a record is touched.
  const auto* list = SycStaticDataRef<const SycCryptoList>(SYC_DATA_EXEC, crypto->data);
  const int size = b->compression ? DICO_CRY_LARGE : DICO_CRY_SMALL;
  // The negative count is tested first, so neither size computed from it can be negative.
  if (list->count < 0 || !SycStaticDataHas(SYC_DATA_EXEC, crypto->data, 8 + 4 * list->count) ||
      !SycStaticDataHas(SYC_DATA_EXEC, list->records, list->count * size)) {
    SycMessage(MSG_ATTENTION, "erreur dans le fichier %s ligne %d\n", kSource, __LINE__);
    SycMessage(MSG_ATTENTION, "liste des cryptos incoherente\n");
    return false;
  }
  // The index follows the 8-byte head of the list and gives, for each place in the list's order,
  // the number of a record.
  const auto* index = reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(list) + 8);
  const auto* records = SycStaticDataRef<const uint8_t>(SYC_DATA_EXEC, list->records);
  for (int c = 0; c < list->count; ++c) {
    if (index[c] < 0 || index[c] >= list->count) {
      SycMessage(MSG_ATTENTION, "erreur dans le fichier %s ligne %d\n", kSource, __LINE__);
      return false;
    }
    const uint8_t* r = records + int64_t(index[c]) * size;
    // A compressed record holds the base at 0, 31 deltas from 4 to 65, 32 phone slots from 66 to
    // 129 and the part at 130. An uncompressed one has the index at 0, the part at 2 and the
    // phones from 4.
    const uint8_t* ph = r + (b->compression ? 66 : 4);
    uint8_t phones[kCryptoPhones];
    int k = 0;
    bool bad = false;
    for (; k < kCryptoPhones; ++k) {
      int v = le16(ph + 2 * k);
      // -1 ends the phones early. A unit that fills the 32 slots has no end mark, and the loop
      // bound stops it.
      if (v == -1) break;
      if (v < 0 || v >= b->n) bad = true;
      phones[k] = static_cast<uint8_t>(v);
    }
    // The first two phones choose the slot, so a shorter unit has no place in the table. A phone
    // outside the set would index past the slots.
    if (bad || k < 2) {
      SycMessage(MSG_ATTENTION, "erreur dans le fichier %s ligne %d\n", kSource, __LINE__);
      return false;
    }
    AxmRecord rec;
    if (b->compression) {
      rec.base = le32(r);
      // A unit of k phones has k - 1 deltas; the remaining delta slots of the record are not read.
      for (int d = 0; d < k - 1; ++d) rec.deltas[d] = le16(r + 4 + 2 * d);
      rec.part = r[130];
    } else {
      rec.base = le16(r);
      rec.part = r[2];
    }
    // The unit goes into the same slot as the matrix unit of its first two phones and hangs below
    // that root. A two-phone unit already given by the matrix is reported by axm_insert and the
    // matrix record stays.
    if (!axm_insert(b, &b->slots[phones[0] * b->n + phones[1]], phones, k, rec, 2)) return false;
  }
  return true;
}

// The size is counted when a node is made, so after the last insertion b->size is the exact size
// of the block to allocate. A node keeps the first depth phones of its unit, not just the last
// one.
AxmNode* new_node(AxmBuild* b, const uint8_t* phones, int depth) {
  auto* node = new (std::nothrow) AxmNode;
  if (!node) {
    SycMessage(MSG_ATTENTION, "erreur dans le fichier %s ligne %d\n", kSource, __LINE__);
    SycMessage(MSG_ATTENTION, "allocation de memoire pour arbre d'acces impossible\n");
    return nullptr;
  }
  node->length = depth;
  std::memcpy(node->phones, phones, depth);
  b->size += axm_node_size(depth);
  return node;
}

// A node without a record is just a step towards longer units. The record's size depends on the
// node's length, which new_node has already set.
void take_record(AxmBuild* b, AxmNode* node, const AxmRecord& rec) {
  node->records = 1;
  node->record = rec;
  b->size += axm_record_size(node->length, b->compression);
  ++b->units;
}

}  // namespace

// The head has two 4-byte offsets, the record count and the length, 10 bytes, then the phones. Two
// phones give 12 bytes, three to six give 16.
int axm_node_size(int length) { return static_cast<int>(align4(10 + length)); }

// Compressed, the base takes 4 bytes, the deltas 2 each and the two zeros with the part 3. Length
// 3 gives 11, rounded to 12, and length 4 gives 13, rounded to 16. An uncompressed record takes 8
// whatever its length.
int axm_record_size(int length, int compression) {
  return static_cast<int>(align4(compression ? 4 + 2 * (length - 1) + 3 : 2 + 3));
}

// The first phone that differs decides. Nodes of one sibling list share their earlier phones, so
// there the order is that of the last phone.
int axm_compare(const uint8_t* a, const uint8_t* b, int depth) {
  for (int k = 0; k < depth; ++k)
    if (a[k] != b[k]) return a[k] < b[k] ? -1 : 1;
  return 0;
}

// Walks down one phone at a time and creates the missing nodes on the way. Inserting 1 2 3 into an
// empty slot makes node 1 2 without a record, then its child 1 2 3 with the record. After a failed
// allocation the nodes made so far stay linked in the tree, where free_slots finds them.
int axm_insert(AxmBuild* b, AxmNode** slot, const uint8_t* phones, int k, const AxmRecord& rec, int depth) {
  if (!has_units(b->kind)) {
    kind_error(kSource, __LINE__);
    return 0;
  }
  // slot is the address of the link being examined, so a new node goes in at the head, middle or
  // end of a list by the same assignment.
  for (;;) {
    AxmNode* cur = *slot;
    // An empty link counts as a greater node, so the new node is put there, with a null sibling.
    int c = cur ? axm_compare(cur->phones, phones, depth) : 1;
    if (c < 0) {
      slot = &cur->sibling;
      continue;
    }
    // cur is the first sibling that sorts after the unit, so inserting before it keeps the list
    // strictly ascending. The readers of the block refuse any other order.
    if (c > 0) {
      AxmNode* node = new_node(b, phones, depth);
      if (!node) return 0;
      node->sibling = cur;
      *slot = node;
      cur = node;
    }
    if (depth < k) {
      slot = &cur->child;
      ++depth;
      continue;
    }
    // The first record wins. The result is still 1, so a repeated unit does not stop the loading.
    if (cur->records) {
      SycMessage(MSG_ATTENTION, "attention dans le fichier %s ligne %d\n", kSource, __LINE__);
      SycMessage(MSG_ATTENTION, "l'unite est deja presente dans l'arbre d'acces\n");
      return 1;
    }
    take_record(b, cur, rec);
    return 1;
  }
}

// Works from the end of the block towards its start: siblings, then children, then the node, so
// both offsets are known when its head is written. With *pos at 100, compressed, a child of three
// phones takes 16 + 12 bytes and lands at 72; its two-phone parent with a record takes 12 + 12 and
// lands at 48.
int32_t axm_write_node(uint8_t* block, int64_t* pos, const AxmNode* node, int kind, int compression) {
  if (!has_units(kind) || !node) return 0;
  int32_t sibling = 0, child = 0;
  // 0 can stand for failure because the entry table occupies the start of the block, so no node
  // has offset 0.
  if (node->sibling && !(sibling = axm_write_node(block, pos, node->sibling, kind, compression))) return 0;
  if (node->child && !(child = axm_write_node(block, pos, node->child, kind, compression))) return 0;
  const int head = axm_node_size(node->length);
  const int rec = node->records ? axm_record_size(node->length, compression) : 0;
  // Checked before *pos moves, so a size that was counted too small gives a failure and no write
  // in front of the block.
  if (*pos - head - rec < 0) return 0;
  *pos -= head + rec;
  uint8_t* p = block + *pos;
  // Clears the padding and the zero bytes before the part, which are not written separately.
  std::memset(p, 0, head + rec);
  put32(p, child);
  put32(p + 4, sibling);
  p[8] = static_cast<uint8_t>(node->records);
  p[9] = static_cast<uint8_t>(node->length);
  std::memcpy(p + 10, node->phones, node->length);
  if (node->records) {
    uint8_t* r = p + head;
    if (compression) {
      put32(r, node->record.base);
      for (int d = 0; d < node->length - 1; ++d) put16(r + 4 + 2 * d, node->record.deltas[d]);
      // The part comes after the deltas and two zero bytes: for two phones at 4 + 2 + 2 = 8.
      r[4 + 2 * (node->length - 1) + 2] = node->record.part;
    } else {
      put16(r, node->record.base);
      r[4] = node->record.part;
    }
  }
  return static_cast<int32_t>(*pos);
}

// Checks in stages, as each size depends on bytes read just before: first the 12 bytes of the
// smallest node, then the length, then the whole node with its record. The child and sibling
// offsets are returned unchecked; the callers pass them back here when they follow them.
bool axm_view(const AxmBlock& t, int32_t offset, AxmView* v) {
  const int64_t first = 4 * int64_t(t.n) * t.n;
  // An offset inside the entry table is refused, and with it 0.
  if (!t.base || offset < first || offset % 4 != 0 || int64_t(offset) + 12 > t.size) return false;
  const uint8_t* p = t.base + offset;
  v->child = le32(p);
  v->sibling = le32(p + 4);
  v->records = p[8];
  v->length = p[9];
  if (v->records > 1 || v->length < 2 || v->length > UAC_MAX_PHONES) return false;
  const int head = axm_node_size(v->length);
  const int rec = v->records ? axm_record_size(v->length, t.compression) : 0;
  if (offset + int64_t(head) + rec > t.size) return false;
  // This points into the block, so the view is valid just as long as the block is.
  v->phones = p + 10;
  // Callers reuse views, so the record is reset: a node without one must not show the previous
  // node's values.
  v->record = AxmRecord{};
  if (v->records) {
    const uint8_t* r = p + head;
    if (t.compression) {
      v->record.base = le32(r);
      for (int d = 0; d < v->length - 1; ++d) v->record.deltas[d] = le16(r + 4 + 2 * d);
      v->record.part = r[4 + 2 * (v->length - 1) + 2];
    } else {
      v->record.base = le16(r);
      v->record.part = r[4];
    }
  }
  return true;
}

// Siblings are followed by the loop and children by recursion. A failure at any depth frees the
// partial copy and returns null, so the caller gets the complete subtree or nothing.
AxmNode* axm_read_tree(const AxmBlock& t, int32_t offset) {
  if (!has_units(t.kind)) {
    kind_error(kChoice, __LINE__);
    return nullptr;
  }
  // Siblings come in strictly ascending order and each child is one phone
  // longer than its parent, so a block whose offsets loop is refused.
  AxmNode* first = nullptr;
  AxmNode** tail = &first;
  // Length 0 means not known yet: the first node sets it and its siblings must agree.
  int last = -1, length = 0;
  for (int32_t o = offset; o; ) {
    AxmView v;
    if (!axm_view(t, o, &v) || (length && v.length != length) || v.phones[v.length - 1] <= last) {
      axm_free_tree(first);
      return nullptr;
    }
    length = v.length;
    last = v.phones[v.length - 1];
    auto* node = new (std::nothrow) AxmNode;
    if (!node) {
      SycMessage(MSG_ATTENTION, "erreur dans le fichier %s ligne %d\n", kChoice, __LINE__);
      SycMessage(MSG_ATTENTION, "allocation de memoire impossible\n");
      axm_free_tree(first);
      return nullptr;
    }
    node->records = v.records;
    node->length = v.length;
    std::memcpy(node->phones, v.phones, v.length);
    node->record = v.record;
    *tail = node;
    // The node is linked before its child is read, so freeing from first on a failure releases it
    // too.
    tail = &node->sibling;
    if (v.child) {
      // The recursive call accepts any length for its first node, so the step of one phone is
      // checked here. It also bounds the recursion, since axm_view refuses lengths above
      // UAC_MAX_PHONES.
      AxmView c;
      if (!axm_view(t, v.child, &c) || c.length != v.length + 1 ||
          !(node->child = axm_read_tree(t, v.child))) {
        axm_free_tree(first);
        return nullptr;
      }
    }
    o = v.sibling;
  }
  return first;
}

void axm_free_tree(AxmNode* node) {
  while (node) {
    // The link is read before the node is deleted.
    AxmNode* next = node->sibling;
    axm_free_tree(node->child);
    delete node;
    node = next;
  }
}

// Builds the trees on the heap first, because the block needs its final size at allocation, then
// writes them into the static data base and frees them. The stad becomes loaded at the very end.
int appr_read_axm(int segment, SycStad* stad, void* user) {
  auto* voice = static_cast<ApprVoiceEntry*>(user);
  if (!stad) return 0;
  AxmBuild b;
  const SycPhoneSet* set = appr_phone_set(voice);
  if (!set || set->count <= 0 || set->count > DICO_PHONES) {
    SycMessage(MSG_ATTENTION, "erreur dans le fichier %s ligne %d\n", kSource, __LINE__);
    SycMessage(MSG_ATTENTION, "phonemes de la voix absents pour la table d'acces %s\n", stad->path);
    return read_failed(stad, &b, nullptr);
  }
  b.n = set->count;
  b.kind = voice->descriptor->unit_kind;
  b.compression = voice->descriptor->compression ? 1 : 0;
  // Starts with the entry table; each node and record inserted adds its aligned size.
  b.size = 4 * int64_t(b.n) * b.n;
  FILE* f = std::fopen(stad->path, "rb");
  if (!f) {
    SycMessage(MSG_ATTENTION, "erreur dans le fichier %s ligne %d\n", kSource, __LINE__);
    SycMessage(MSG_ATTENTION, "ouverture du fichier .axm %s impossible", stad->path);
    return read_failed(stad, &b, nullptr);
  }
  // The empty parentheses set the slots to null, which axm_insert takes as an empty tree and
  // free_slots can release after a partial read.
  b.slots = new (std::nothrow) AxmNode*[size_t(b.n) * b.n]();
  if (!b.slots) {
    SycMessage(MSG_ATTENTION, "erreur dans le fichier %s ligne %d\n", kSource, __LINE__);
    SycMessage(MSG_ATTENTION, "allocation de memoire pour matrice d'acces impossible\n");
    return read_failed(stad, &b, f);
  }
  if (has_units(b.kind)) {
    if (!read_matrix(&b, f, stad->path)) return read_failed(stad, &b, f);
    // The matrix comes before the list so that its two-phone records are in place when the longer
    // units are hung below them.
    if (b.kind == DICO_CRYPTO && !read_crypto(&b, voice->descriptor->crypto)) return read_failed(stad, &b, f);
  }
  // Offsets are 32-bit, so a larger block is refused. Entries without a tree are not written below
  // and rely on the zero fill of this allocation.
  int32_t block = b.size <= INT32_MAX ? SycStaticDataCalloc(segment, 1, static_cast<int32_t>(b.size)) : 0;
  if (!block) {
    SycMessage(MSG_ATTENTION, "erreur dans le fichier %s ligne %d\n", kSource, __LINE__);
    SycMessage(MSG_ATTENTION, "allocation de memoire pour arbre d'acces impossible\n");
    return read_failed(stad, &b, f);
  }
  auto* bytes = SycStaticDataRef<uint8_t>(segment, block);
  int64_t pos = b.size;
  // Writing goes downward in the block, so taking the pairs from last to first leaves the trees in
  // the order of the table.
  for (int e = b.n * b.n - 1; e >= 0; --e) {
    if (!b.slots[e]) continue;
    int32_t root = axm_write_node(bytes, &pos, b.slots[e], b.kind, b.compression);
    axm_free_tree(b.slots[e]);
    // The tree is gone whether or not it was written, so the slot is cleared before the failure
    // exit could free it again.
    b.slots[e] = nullptr;
    if (!root) {
      SycMessage(MSG_ATTENTION, "erreur dans le fichier %s ligne %d\n", kSource, __LINE__);
      SycMessage(MSG_ATTENTION, "impossible d'ecrire une unite de l'arbre d'acces\n");
      SycStaticDataFree(segment, block);
      return read_failed(stad, &b, f);
    }
    put32(bytes + 4 * int64_t(e), root);
  }
  free_slots(&b);
  std::fclose(f);
  stad->data = block;
  stad->state = SYC_STAD_LOADED;
  return 1;
}

AxmBlock axm_block(const ApprVoiceEntry* voice) {
  AxmBlock t;
  const SycPhoneSet* set = appr_phone_set(voice);
  // A loaded base may hold any count: the table is read only for a count
  // a phone set can have, so 4 x N x N stays far inside 32 bits.
  if (!set || !voice->descriptor->access || set->count <= 0 || set->count > DICO_PHONES) return t;
  const SycStad* a = voice->descriptor->access;
  t.n = set->count;
  t.kind = voice->descriptor->unit_kind;
  t.compression = voice->descriptor->compression ? 1 : 0;
  // N is within DICO_PHONES here, and the table must be present in full before any entry is read.
  const int32_t table = 4 * t.n * t.n;
  if (a->state != SYC_STAD_LOADED || !SycStaticDataHas(SYC_DATA_EXEC, a->data, table)) {
    t.n = 0;
    return t;
  }
  // The block ends where the segment's blocks end at the latest; every
  // offset followed is checked against that bound.
  int32_t lo = table, hi = INT32_MAX - a->data;
  // Finds the largest size that still fits, as the segment gives just yes or no for a size. lo
  // fits throughout. mid rounds up, so with lo 10 and hi 11 it is 11 and the range shrinks;
  // rounding down would repeat 10 forever.
  while (lo < hi) {
    int32_t mid = lo + (hi - lo + 1) / 2;
    if (SycStaticDataHas(SYC_DATA_EXEC, a->data, mid)) lo = mid;
    else hi = mid - 1;
  }
  t.base = SycStaticDataRef<const uint8_t>(SYC_DATA_EXEC, a->data);
  t.size = lo;
  return t;
}

int32_t axm_entry(const AxmBlock& t, int i, int j) {
  if (!t.base || i < 0 || j < 0 || i >= t.n || j >= t.n) return 0;
  return le32(t.base + 4 * (int64_t(i) * t.n + j));
}

// Turns a record into one id per phone. Compressed, base 1000 with deltas 40 and 30 gives 1000,
// 1040, 1070. Uncompressed, the records are consecutive: index 3 starts at 2 x UAC_SEG_RECORD and
// each further phone adds one UAC_SEG_RECORD.
void axm_unit_ids(const AxmRecord& rec, int length, int compression, SycUacIdData* out) {
  out->count = static_cast<int16_t>(length);
  out->part = rec.part;
  if (compression) {
    out->ids[0] = rec.base;
    for (int k = 1; k < length; ++k) out->ids[k] = out->ids[k - 1] + rec.deltas[k - 1];
  } else {
    out->ids[0] = (rec.base - 1) * UAC_SEG_RECORD;
    for (int k = 1; k < length; ++k) out->ids[k] = out->ids[k - 1] + UAC_SEG_RECORD;
  }
}

int appr_lookup_unit(const AxmBlock& t, const int* phones, int count, SycUacIdData* out) {
  if (count < 2 || count > UAC_MAX_PHONES) return 0;
  uint8_t seq[UAC_MAX_PHONES];
  for (int k = 0; k < count; ++k) {
    // Tested before the narrowing to a byte, where a negative phone would turn into a
    // valid-looking one.
    if (phones[k] < 0) return 0;
    seq[k] = static_cast<uint8_t>(phones[k]);
  }
  int32_t o = axm_entry(t, phones[0], phones[1]);
  if (!o) return 0;
  // Set before the walk, so each return of 1 that finds no record reports the unit as missing.
  // When 0 is returned out is left as it was.
  out->part = -1;
  for (int depth = 2, last = -1; o;) {
    AxmView v;
    // Siblings ascend strictly, so a looping block ends the walk.
    if (!axm_view(t, o, &v) || v.length != depth || v.phones[depth - 1] <= last) return 1;
    int c = axm_compare(v.phones, seq, depth);
    if (c < 0) {
      last = v.phones[depth - 1];
      o = v.sibling;
    } else if (c > 0) {
      return 1;
    } else if (depth == count) {
      if (v.records && v.length == count) axm_unit_ids(v.record, count, t.compression, out);
      return 1;
    } else {
      // A missing child ends the loop with part still -1. last starts again because the children
      // form a list of their own.
      o = v.child;
      ++depth;
      last = -1;
    }
  }
  return 1;
}

int appr_fallback_unit(const AxmBlock& t, SycUacIdData* out) {
  for (int j = 0; j < t.n; ++j)
    for (int i = 0; i < t.n; ++i) {
      AxmView v;
      int32_t o = axm_entry(t, i, j);
      // Just the root is looked at. It may lack a record when the pair exists only as the
      // beginning of longer units, and then the search goes on.
      if (o && axm_view(t, o, &v) && v.records) {
        axm_unit_ids(v.record, v.length, t.compression, out);
        return 1;
      }
    }
  return 0;
}

// The descriptor fields are copied first because the readers depend on them, and the crypto list
// is loaded before the ".axm", since appr_read_axm takes it from the descriptor.
int axm_load_table(ApprVoiceEntry* voice, const char* folder) {
  ApprDescriptor* desc = voice ? voice->descriptor : nullptr;
  if (!desc || !desc->descriptor || desc->descriptor->state != SYC_STAD_LOADED) return 0;
  const auto* d = SycStaticDataRef<const SycDicophone>(SYC_DATA_INIT, desc->descriptor->data);
  if (!d) return 0;
  desc->unit_kind = d->unit_kind;
  desc->compression = d->compression ? 1 : 0;
  desc->parts = d->parts;
  std::string own = desc->descriptor->path;
  // Keeps the folder with its slash: "voices/a.dic" gives "voices/". Without a slash the search
  // result plus 1 is 0, so the folder is empty.
  own = own.substr(0, own.find_last_of('/') + 1);
  // folder may now point into own, which therefore has to live until the last search below.
  if (!folder) folder = own.c_str();
  if (desc->unit_kind == DICO_CRYPTO) {
    desc->crypto = SycGetStad(SYC_DATA_EXEC, SYC_STAD_SEARCH, d->crypto, folder, "", nullptr);
    int32_t words[2] = {desc->unit_kind, desc->compression};
    if (!desc->crypto || !SycLoadStad(cry_read, SYC_DATA_EXEC, desc->crypto, words)) return 0;
  }
  desc->access = SycGetStad(SYC_DATA_EXEC, SYC_STAD_SEARCH, d->access, folder, "", nullptr);
  return desc->access && SycLoadStad(appr_read_axm, SYC_DATA_EXEC, desc->access, voice) ? 1 : 0;
}
