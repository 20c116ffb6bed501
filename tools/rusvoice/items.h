// The binary item stream the unit matcher writes for a phone string: the
// phonemes (SYC_PHO) of each phrase between its pause phonemes, the diphone
// (SYC_UAC_ID) after every phoneme but the phrase's last, the pauses as
// silences. `rusvoice items` and the regulator's tests write it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kernel/item.h"
#include "psola/unit_items.h"
#include "voicefiles.h"

// One phone of the string: a pause ("#") or a sounding phoneme.
struct ItemPhone {
  std::string code;        // as in the phone set ("a0", "m", "#")
  bool pause = false;
  int ms = 0;              // duration, or the pause's length
  int f0_start = 0, f0_end = 0;  // Hz
};

// One item of a stream: an inline value, or a payload.
struct StreamItem {
  uint16_t type;
  uint32_t value;
  std::string payload;
};

// Payload of a SYC_PHO: ms spread over equal segments of at most 255 ms (at
// most 10), the pitch moving linearly from f0_start to f0_end; a pause
// phoneme (pause true) has no segment and pitch 0.
std::string pho_item_payload(const std::string& code, int ms, int f0_start, int f0_end, bool pause);
// Payload of a SYC_UAC_ID.
std::string uac_item_payload(const SycUacIdData& uac);

// Diphone of a pair of phone codes, false when the voice has none.
using DiphoneLookup = std::function<bool(const std::string& first, const std::string& second, SycUacIdData* uac)>;

// The item stream for the phones: SYC_C_UAC 3, the phrases, SYC_FIN.
// Returns 1, or 0 with err naming the pair that has no diphone.
int unit_stream(const std::vector<ItemPhone>& phones, const DiphoneLookup& diphone,
                std::vector<StreamItem>* out, std::string* err);
// The bytes of a binary item file holding the items.
std::string stream_bytes(const std::vector<StreamItem>& items);

// Parses "#:200 m:80 a0:150:120": codes of the voice's phone set, each with
// an optional ":MS" (default: the median of its PHONEMES line) and ":HZ" or
// ":HZ:HZ" (default: the descriptor's medium pitch). 1, or 0 with err.
int parse_item_phones(const VoiceRead& v, const std::string& text, std::vector<ItemPhone>* out, std::string* err);
// Diphones of an uncompressed voice from its access matrix.
DiphoneLookup voice_diphones(const VoiceRead& v);
