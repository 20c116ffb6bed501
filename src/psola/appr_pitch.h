// Pitch at phoneme joins for the unit matcher: before the units of a phrase
// are chosen, the pitch at the end of each phoneme and at the start of the
// next are made equal (their mean, or the one that exists). Pitch codes read
// as everywhere: below 0x2000 a start value, 0x2000.. no start pitch,
// 0x6000.. no end pitch; the points after the start add up the steps.
#pragma once
#include "kernel/item.h"
#include "psola/phrase.h"

// Start pitch of a phoneme (0: none), or -1 when it has no segments.
int pho_start_pitch(const SycPhoData* p);
// End pitch of a phoneme (0: none).
int pho_end_pitch(const SycPhoData* p);
// The phoneme starts at m: its steps move by the difference, the code
// keeps its range.
void pho_move_start(int m, SycPhoData* p);
// The phoneme ends at m: its last step is set (no segments: unchanged).
void pho_move_end(int m, SycPhoData* p);
// The phoneme starts at d and has no pitch at its end.
void pho_start_only(int d, SycPhoData* p);
// The phoneme is given the end pitch c: an unvoiced one takes c as its end
// only, another one ramps its steps from its start to c over its durations.
void pho_ramp_to_end(int c, SycPhoData* p);
// The join pass over positions 0 .. a of a rewritten phrase (the pair ending
// at a, the closing pause, is left alone).
void pho_smooth_joins(PhraseEntry* phrase, int a);
