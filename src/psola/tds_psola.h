// The signal core of the synthesiser: pitch-synchronous overlap-add of the
// diphones (SYC_UAC_FAC). Each source pitch period is planned (how many
// synthesis periods of which length), each synthesis period is built from a
// falling half-windowed piece after a pitch mark and a rising one before a
// mark, consecutive diphones are joined, and the samples leave as SYC_SIG
// items with one SYC_PHO_SYNC per phoneme and the format in SYC_C_SIG.
#pragma once
#include <cstdint>
#include "psola/tds_task.h"

// Window table: bytes of the table for the lengths lo..hi, and the table
// itself written into `table` (that many bytes, zeroed). Layout, 32-bit
// words: total bytes, 2, one byte offset per length lo..hi, then the float
// values of the computed windows.
int32_t tds_window_table_size(int lo, int hi);
int tds_fill_windows(uint8_t* table, int lo, int hi);
// Static-data reader of the table "Fenetres_de_Hanning"; user: int32_t {lo, hi}.
int tds_build_windows(int segment, SycStad* stad, void* user);
// Value i of the falling half window of length n: the table's for
// 20 <= n < 400 (when loaded), else 1 at 0 and 0.5 (1 + cos(i pi / (n - 1))).
float tds_window(int n, int i);
// Makes `table` (one of the lengths 20..400 whose offsets hold their
// windows, values within 0..1) the window table tds_window reads, notes how
// far each of its windows reaches and keeps its values as the synthesis
// loops read them.
void tds_take_windows(const uint8_t* table);

// Plans the source period of length T (pitch factor pf, time factor tf;
// the next period Tn, pfn); *carry is the duration not yet spent.
void plan_period(TdsPlan* plan, int T, float pf, float tf, int Tn, float pfn, float* carry);
// Period r of a plan: P + trunc(r x step), kept in 20..800.
int plan_period_at(const TdsPlan& plan, int r);
// Writes the P samples of one synthesis period into out: the f samples of
// L from ls times the falling window of length f, and the e samples of R
// before re times the rising window of length e, ending at out[P - 1].
// Pieces that both span the period (f and e at least P) are taken less
// their window-weighted mean, but for the two pieces of one source period
// (one view, ls + P = re). Values saturate to 16 bits. -1 (nothing
// written) when P, f or e is negative.
int tds_make_samples(int16_t* out, const TdsView& L, int64_t ls, int f, const TdsView& R, int64_t re, int e, int P);

// Takes a SYC_UAC_FAC (payload not yet acquired): 0 or TDS_ERROR.
int tds_take_unit(TdsData* d, SycItem* item);
// Synthesises the current diphone B after A: 1 when a join was made.
int tds_synthesise(TdsData* d, TdsUnit* A, TdsUnit* B);
// Releases a unit slot: item, owned samples, its hold on the reference.
void tds_release_unit(TdsData* d, TdsUnit* u);
// Output: puts the samples that are final (final 0) or all of them (final 1).
// 1, or 0 after a level-4 message when no new buffer can be taken.
int tds_put_signal(TdsData* d, int final);
// Flush: final also releases the previous unit and the pending count; 0 or TDS_ERROR.
int tds_flush_signal(TdsData* d, int final);
// Puts SYC_PHO_SYNC records for the code and count (several when the count
// passes 32,767), the pending count then 0.
void tds_put_phoneme_sync(TdsData* d, const char code[2], int64_t count);
// Puts the pending record when its count is not 0.
void tds_put_pending_sync(TdsData* d);
void tds_put_signal_format(TdsData* d, int rate);
// The synthesis state back to its start (output positions 0, no plans).
void tds_synth_clear(TdsData* d);
