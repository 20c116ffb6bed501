// Signal access of the synthesiser: the dictionary references the regulator
// sends (SYC_UAC_REF), and each unit's source samples by the reference kind
// (an offset in static data, in one of tds's own signal files, a signal file
// named by the reference, or bytes sent inline) and the dictionary's coding
// (8-bit mu-law, 8-bit A-law, 16-bit linear used in place).
#pragma once
#include <cstdint>
#include "psola/tds_task.h"

// Takes a SYC_UAC_REF (payload not yet acquired): 0, or TDS_ERROR after a
// level-4 message.
int tds_take_ref(TdsData* d, SycItem* item);
// Makes the unit's samples available in u->src: 0 or TDS_ERROR.
int tds_unit_signal(TdsData* d, TdsUnit* u);
// Drops one holder of a reference; the last one closes its file and frees
// its item. The slot is emptied.
void tds_release_ref(TdsData* d, TdsRef** slot);
// Both reference slots released.
void tds_release_refs(TdsData* d);
// Decodes n / 256 frames of a coding-80 unit from its `size` bytes, the
// first being frame `first` of the dictionary: n, 0 when fewer samples
// were delivered, -1 when a frame decoded to values that are not finite.
int decode_unit(DecompSet* set, const uint8_t* bytes, int64_t size, int16_t* out, int n, int32_t first);
// One 16-bit sample per byte.
void mulaw_expand(const uint8_t* bytes, int16_t* out, int n);
void alaw_expand(const uint8_t* bytes, int16_t* out, int n);
int16_t mulaw_sample(uint8_t byte);
int16_t alaw_sample(uint8_t byte);
