// The phrase array the unit matcher's engines share: per phoneme of a phrase
// its phone index and its UnitNode, which carries the dictionary unit chosen
// to start at that phoneme. The node's head has the layout of SycUacIdData so
// that a chosen unit is copied into its SYC_UAC_ID item as it stands.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kernel/item.h"
#include "psola/unit_items.h"

constexpr int PHRASE_MAX = 1500;     // phonemes of one phrase array
constexpr uint8_t UNIT_PLACEHOLDER = 255;  // unit phone of a placeholder unit

struct UnitNode {
  int16_t count = 0;                   // phonemes of the unit starting here, 0 none
  int16_t part = -1;                   // its dictionary part, -1 until chosen
  int32_t ids[UAC_MAX_PHONES] = {};    // its segmentation record offsets
  uint8_t unit_phones[UAC_MAX_PHONES] = {};  // its phones (count of them), 255 placeholder
  int16_t phone = -1;                  // phone index after the phoneme rules, -1 deleted
  int32_t owns_data = 0;               // 1: data is a copy the node owns
  SycPhoData* data = nullptr;          // the phoneme's data
  UnitNode* next = nullptr;            // phonemes the rules inserted after this one
};
static_assert(offsetof(UnitNode, count) == offsetof(SycUacIdData, count) &&
              offsetof(UnitNode, part) == offsetof(SycUacIdData, part) &&
              offsetof(UnitNode, ids) == offsetof(SycUacIdData, ids));

struct PhraseEntry {
  int32_t phone = -1;                  // phone index, -1 unknown
  UnitNode* node = nullptr;
};

// Releases what a node holds: its owned data copy and the chain of inserted
// nodes (each with its owned copy). The node itself stays, emptied of both.
void unit_node_release(UnitNode* node);
