// Access table of a voice's dictionary units: the ".axm" matrix (and, for
// CRYPTO dictionaries, the crypto-polyphone list) turned into one block of
// the static data base. The block holds N x N 32-bit entries, one per ordered
// pair of dictionary phones (row-major, first phone outer), each the offset
// of the root of a tree of the units starting with that pair (0: none), then
// the nodes. Node: child offset, sibling offset, record count (0/1), length
// L, L phone bytes, padding to 4, then its unit record at a multiple of 4:
// compressed: int32 base, L - 1 int16 deltas, 0, 0, part; uncompressed:
// int16 record index, 0, 0, part. Offsets are from the block's start.
#pragma once
#include <cstdint>

#include "kernel/static_data.h"
#include "psola/appr_voice.h"
#include "psola/unit_items.h"

// One unit record.
struct AxmRecord {
  int32_t base = 0;                     // base offset (compressed) or 1-based record index
  int16_t deltas[UAC_MAX_PHONES - 1] = {};  // compressed only: L - 1 deltas
  uint8_t part = 0;
};

// Heap node of an access tree.
struct AxmNode {
  AxmNode* child = nullptr;
  AxmNode* sibling = nullptr;
  int records = 0;                      // 0 or 1
  int length = 0;                       // L
  uint8_t phones[UAC_MAX_PHONES] = {};
  AxmRecord record;
};

// A serialised table as read in place. size bounds every offset followed.
struct AxmBlock {
  const uint8_t* base = nullptr;
  int64_t size = 0;
  int n = 0;                            // dictionary phones
  int kind = 0;                         // unit kind of the descriptor
  int compression = 0;
};

// Tree being built: the matrix of slots and the block size so far.
struct AxmBuild {
  int n = 0;
  int kind = 0;
  int compression = 0;
  int64_t size = 0;                     // 4 x N x N plus every aligned node and record
  int units = 0;                        // records inserted
  AxmNode** slots = nullptr;            // N x N
};

// Static-data reader of the ".axm" (user data: the ApprVoiceEntry whose
// descriptor and phone set, and for CRYPTO its crypto list, are loaded).
// 1 with the block recorded in stad, else 0 after its level-2 messages.
int appr_read_axm(int segment, SycStad* stad, void* user);

// Inserts the unit (k phones, its record) below slot at depth d (2 at the
// root). 1, or 0 after the message (other unit kinds, allocation).
int axm_insert(AxmBuild* b, AxmNode** slot, const uint8_t* phones, int k, const AxmRecord& rec, int depth);
// Writes the node, its siblings and children below *pos (downward, each
// piece 4-aligned) into block; the node's offset, or 0 on failure.
int32_t axm_write_node(uint8_t* block, int64_t* pos, const AxmNode* node, int kind, int compression);
// Heap copy of the subtree at offset (node, children, following siblings);
// null on a bad offset, other unit kinds or allocation failure.
AxmNode* axm_read_tree(const AxmBlock& t, int32_t offset);
void axm_free_tree(AxmNode* node);
// Compares depth phones as unsigned bytes: -1, 0 or 1.
int axm_compare(const uint8_t* node_phones, const uint8_t* seq, int depth);

// Bytes of one node's header and of its record, each rounded up to 4.
int axm_node_size(int length);
int axm_record_size(int length, int compression);

// The voice's access table block (base null when it is not loaded).
AxmBlock axm_block(const ApprVoiceEntry* voice);
// Root offset of entry (i, j); 0 for none or a bad pair.
int32_t axm_entry(const AxmBlock& t, int i, int j);
// In-place view of the node at offset; null when it does not lie inside the
// block with its record.
struct AxmView {
  int32_t child;
  int32_t sibling;
  int records;
  int length;
  const uint8_t* phones;
  AxmRecord record;
};
bool axm_view(const AxmBlock& t, int32_t offset, AxmView* v);

// Unit of L phones with its record into count, part and ids.
void axm_unit_ids(const AxmRecord& rec, int length, int compression, SycUacIdData* out);

// Looks the unit of count phones up: 1 with out filled (part -1 when the
// tree lacks it or its node holds no record), 0 for a negative phone or an
// empty entry.
int appr_lookup_unit(const AxmBlock& t, const int* phones, int count, SycUacIdData* out);
// First two-phone unit of the table, column by column (second phone outer):
// 1 with out filled, 0 when the table has none.
int appr_fallback_unit(const AxmBlock& t, SycUacIdData* out);

// Loads the access table of a voice whose descriptor (SycDicophone) and
// phone set are loaded: copies the unit kind and compression into the
// descriptor record, reads the crypto list (CRYPTO) and the ".axm", whose
// names are searched in folder (null: the descriptor's own folder), then the
// current folder. 1 or 0.
int axm_load_table(ApprVoiceEntry* voice, const char* folder);
