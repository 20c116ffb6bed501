// The regulation of the prosody regulator: phonemes and unit identifications
// in, one SYC_UAC_FAC per diphone out, with a time and a pitch factor for
// every source period; pauses partly absorbed by the silent diphone halves
// around them; other items delayed behind the units they followed.
#pragma once
#include <cstdint>
#include "kernel/item.h"
#include "psola/rgl_task.h"

// Stores one SYC_PHO of the open unit: 0, or 1760 to end the run.
int rgl_store_phoneme(RglData* d, SycItem* item);
// Finishes what the item closes (SYC_UAC_ID, SYC_SIL, SYC_VOX, SYC_SGM of a
// phrase or more, SYC_FLUSH, SYC_NIP, SYC_FIN, a surplus SYC_PHO) and sends
// its diphones; an item it consumes gets the type SYC_NOP. 0 or an end
// reason (1760, 1776).
int rgl_process_units(RglData* d, SycItem* item);
// Drops the open unit: no phoneme, no unit, no pending silence.
void rgl_drop_unit(RglData* d);

// Converts one phoneme's milliseconds and Hz to samples and periods.
void rgl_convert_record(RglData* d, RglPhoneme* record);
// Period in samples of a pitch target F (Hz) under the current mapping,
// always within [max(20, rate / 1000), 800].
int32_t rgl_period(const RglData* d, int32_t f);
// Samples of a pause of ms milliseconds under the silence factor (0 or more).
int64_t rgl_silence_samples(const RglData* d, int64_t ms);
// Counts samples about to be sent for the open text: 0, or 1760 after a
// lost-channel message when they would pass ten times (and a second) what
// the text's phonemes and pauses ask for.
int rgl_count_sent(RglData* d, int64_t samples);
// Ends the open text's counts: 0, or 1760 after a lost-channel message when
// more than a quarter of its diphones gave no signal.
int rgl_end_text(RglData* d);
// Puts a silence of s samples as a SYC_SIL in milliseconds (nothing for s <= 0).
int rgl_put_silence(RglData* d, int64_t s);
// Time and pitch factors of the periods that carry one phoneme: the second
// half of previous and the first half of next. A voiced period's pitch
// factor is at least 0.5 (its target at most twice its source length).
int rgl_spread_prosody(RglPhoneme* record, DiphoneSeg* previous, DiphoneSeg* next);
// Period at x of a segment of length L whose frequency moves linearly from
// 1 / P0 to 1 / P1.
double period_at(double p0, double length, double p1, double x);
// 1 when a diphone of part p travels inline (its signal in the SYC_UAC_REF).
int rgl_signal_inline(const RglData* d, int p);
// Puts an 8-byte SYC_UAC_REF of the kind (0 addresses, 2 part offsets) with
// the dictionary's coding and rate: 0 or 1760.
int rgl_put_ref(RglData* d, int kind);
// Sends one diphone (with the SYC_UAC_REF it needs first): 0 or 1760.
int rgl_put_unit(RglData* d, const DiphoneSeg* seg, int position, const char code[2]);

// The item FIFO: a push into a full ring hands back its oldest item (a
// SYC_NULL item otherwise); a pop of an empty ring gives SYC_NULL.
void item_fifo_init(ItemFifo* fifo);
SycItem item_fifo_push(ItemFifo* fifo, const SycItem& item);
SycItem item_fifo_pop(ItemFifo* fifo);
// Releases every waiting item's payload.
void item_fifo_free(SycTask* task, ItemFifo* fifo);
