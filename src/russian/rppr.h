// rppr, the Russian pre-processor task: joins the words of a stretch, runs
// the scanner over them and puts one SYC_RUS_HLP item per token, keeping
// every other item at its place between the words.
#pragma once
#include <cstdint>

#include "kernel/item.h"
#include "kernel/voice_file.h"
#include "russian/cell.h"

struct SycTask;
struct SycModule;

// Payload of SYC_RUS_HLP: seven positions into the string area (0 = absent)
// and the string area, whose byte 0 is 0; item length 28 + area size.
constexpr int RUS_HLP_DATA_SIZE = 768;
struct SycRusHlpData {
  int32_t word;     // word text (CP866)
  int32_t punct;    // punctuation text (CP866)
  int32_t eos;      // end-of-sentence verdict: "yes", "no" or "maybe"
  int32_t tag;      // always 0
  int32_t xsc;      // always 0
  int32_t bracket;  // always 0
  int32_t comment;  // token class: "_WORD_", "_PUNCT_", "_SEPR_", ...
  char text[RUS_HLP_DATA_SIZE];
};
static_assert(sizeof(SycRusHlpData) == 28 + RUS_HLP_DATA_SIZE);

constexpr int RPPR_JOIN_SIZE = 2048;   // join buffer, text and two zero bytes
constexpr int RPPR_MAX_KEPT = 100;
constexpr int RPPR_CELLS = 750;
constexpr int RPPR_CELL_LIMIT = 748;   // the token stores refuse from this cell on
// A control tag is matched inside one joined stretch, so its words joined by
// one blank always fit a buffer of the join size: no tag word is left out.
constexpr int RPPR_CONTROL_SIZE = RPPR_JOIN_SIZE;
constexpr int RPPR_WORD_MAX = 256;
// Characters of one token text; longer words are stored in pieces.
constexpr int RPPR_TOKEN_CHARS = 99;

// Scanner start states.
enum : int { RPPR_INITIAL = 0, RPPR_NUM = 1 };

// Private data of one rppr task (zero-filled block).
struct RpprData {
  int32_t voice;                    // current voice index
  int32_t russian[MAX_SYC_VOX];     // 1: a voice of the set and Russian
  int32_t current_russian;          // the current voice's flag
  char join[RPPR_JOIN_SIZE];        // joined words, each followed by one blank
  int32_t join_length;
  SycItem kept[RPPR_MAX_KEPT];
  int32_t kept_count;
  Cell* cells[RPPR_CELLS];
  int32_t cells_used;
  int32_t input_cells;              // input cells of the last join
  int32_t word_pending;
  int32_t groups[RPPR_CELLS];       // tokens of each group, ended by a 0 entry
  int32_t group_count;
  int32_t r_mode;                   // Roman numerals: 0 never, 1 not lone letters, 2 always
  int32_t p_mode;                   // punctuation: 0 silent, 1 brackets, 2 all
  char control[RPPR_CONTROL_SIZE];  // gathered control tag text
  int32_t mark_counter;             // phrase marks
  // Scanner state carried into the next scan of the same text: start state,
  // boundary flag and after-abbreviation flag. A scan of a fresh stretch
  // starts from INITIAL, 1, 0.
  int32_t scan_state;
  int32_t scan_boundary;
  int32_t scan_abbr;
  int32_t join_pending;             // bytes the pending words take when joined
};

// Task entries. rppr_open: options "/a d|i" (code page, no further effect)
// and "/d"; 0 after a level-3 message for "/a" without d or i, or when
// memory is short. rppr_close frees the cells and the private data.
int rppr_open(SycTask* task, const int32_t* voice_flags, int argc, const char* const* argv);
int rppr_run(SycTask* task);
void rppr_close(SycTask* task);
// The module descriptor (banner "rppr   1.0    11/27/99 (pre-processing - RUSSIAN)").
extern SycModule rppr_module;

// Code-page conversions of the task, in place; a character without an
// equivalent is dropped and the rest of the text kept.
void rppr_cp1251_to_cp866(char* text);
void rppr_latin1_to_dos(char* text);

// Voices: the current voice and the Russian flag of every voice (a voice of
// the set, flag 1-3, whose language is Russian). The voice with set flag 1
// becomes current, else default_index. languages holds count entries.
void rppr_set_voices(RpprData* d, const int32_t* set_flags, const int32_t* languages, int count,
                     int default_index);
// Makes voice the current voice (its flag 0 outside the voices).
void rppr_select_voice(RpprData* d, int voice);

// One item of the run loop (answer 0 of SykGo): collected while the current
// voice is Russian, else passed on; flushes and commits as the item asks.
void rppr_item(SycTask* task, RpprData* d, SycItem item);
// Join, scan and emit everything collected. forced: the stretch ends only
// because a buffer is full, so the scanner's state carries over to the next.
void rppr_flush(SycTask* task, RpprData* d, int forced);
// SYC_INT_CLEAR and SYC_INT_RESET (data: a voice index or null): back to the
// initial reading modes and an empty stretch. 1 for these codes, else 0.
int rppr_interrupt(SycTask* task, int code, void* data);

// Reading modes and scanner state back to their initial values.
void rppr_reset_modes(RpprData* d);
void rppr_reset_scan(RpprData* d);
// Creates the 750 cell holders; 0 when memory is short (nothing kept).
int rppr_cells_create(RpprData* d);
void rppr_cells_delete(RpprData* d);

// Scans the join buffer (join_length bytes): adds one cell per token from
// cells_used on (never at or past RPPR_CELL_LIMIT), fills the group counts
// and leaves the scanner's end state in scan_*. Returns 0 when the whole text
// was scanned (join buffer emptied), or 1 when the cells ran out: the
// unscanned rest is then at the start of the join buffer for the next round.
int rppr_scan(RpprData* d);
