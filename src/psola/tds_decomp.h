// Decompression set of a transform-coded voice (signal coding 80): the
// decompression descriptor, its nine text data files (category sequences,
// quantisers, code tables, noise levels), the code trees built from them and
// the frame decoder's buffers. Located with the voice's descriptor, loaded
// with the voice, initialised before first use, released with the voice.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "kernel/static_data.h"
#include "psola/tds_huffman.h"

constexpr int DECOMP_NAME = 512;         // room of one file name, its zero included
constexpr int DECOMP_FILES = 9;
constexpr int DECOMP_MAX_LEVELS = 32;    // levels of one quantiser
constexpr int DECOMP_FRAME_BYTES = 32;   // one frame: 256 bits
constexpr int DECOMP_FRAME_BITS = 256;

// Files of a set in the order they are located and loaded.
enum DecompFile : int {
  DECOMP_SEQ, DECOMP_QMLT, DECOMP_QRMS, DECOMP_HUF_RMS, DECOMP_HUF_MLT, DECOMP_NOISE, DECOMP_QVEC1, DECOMP_QVEC2,
  DECOMP_QNF,
};

// The parsed decompression descriptor: nine names in the order of the text
// (QMLT, QNF, QRms, Huffman MLT, Huffman RMS, QVec 1, QVec 2, noise,
// sequence), then C1, C2, T2, T1, four kept values, B, P; C1 and C2 again.
struct DecompDescriptor {
  char names[DECOMP_FILES][DECOMP_NAME];
  int16_t c1, c2, t2, t1;
  int16_t kept[4];
  int16_t bands, per_band;
  int16_t c1_again, c2_again;
  int16_t pad[4];
};
static_assert(sizeof(DecompDescriptor) == 4640);

// One scalar quantiser: levels and decision thresholds (as amplitudes for
// the RMS quantiser), and for an MLT category its vectors per band W and
// vector dimension D (second QVec file) and the first QVec file's value.
struct DecompQuant {
  double thresholds[DECOMP_MAX_LEVELS];
  double levels[DECOMP_MAX_LEVELS];
  int16_t count;
  int16_t vectors, dimension;
  double qexp;
};

struct DecompSet {
  std::string name;                      // the descriptor's found path
  DecompDescriptor desc;                 // copied from the initialisation segment
  SycStad* file[DECOMP_FILES];           // in DecompFile order
  int32_t initialised;
  // Loaded data.
  int32_t seq_count, seq_length, seq_kept[3];
  std::vector<uint8_t> sequences;        // B / 2 bytes of categories per frame
  std::vector<DecompQuant> qmlt;         // NbQMlt quantisers, one per category
  DecompQuant qrms;
  std::string huf_rms, huf_mlt;          // the code texts, kept whole
  std::vector<double> noise;             // noise[c]: noise amplitude of category c
  std::vector<float> qnf;
  int32_t loaded;                        // files loaded, in DecompFile order
  // Built by tds_init_decomp.
  int32_t n, k, limit, bands, per_band, frame_bytes;
  std::vector<HuffTree> mlt_trees, rms_trees;
  std::vector<int16_t> band;             // band of coefficient k, -1 past B x P
  std::vector<int16_t> samples;          // N entries
  std::vector<int32_t> rms;              // B entries
  std::vector<int16_t> magnitude, sign;  // K entries each
  std::vector<double> coef;              // K entries
  std::vector<int16_t> bits;             // one bit per entry
};

// Reads the decompression descriptor `name` (searched in `folder`, then the
// current folder) and locates its nine files: the set, or null after level-3/4
// messages.
DecompSet* tds_read_decomp_set(const char* name, const char* folder);
// Loads the nine files: 1, or 0 after a level-4 message naming the file.
int tds_load_decomp_files(DecompSet* set);
// Builds trees, buffers and transform tables once and checks that the data
// fit the decoder: 1, or 0 after a message (level 2 names a failed check).
int tds_init_decomp(DecompSet* set);
// Releases the files, trees and buffers; with final the set is deleted too.
void tds_free_decomp_set(DecompSet* set, int final);

// Parsers of the file texts into the set (tests feed them directly); each
// gives 1, or 0 after its message. QVec files write into the QMLT records.
int decomp_parse_sequences(DecompSet* set, const char* text, const char* path);
int decomp_parse_qmlt(DecompSet* set, const char* text, const char* path);
int decomp_parse_qrms(DecompSet* set, const char* text, const char* path);
int decomp_parse_noise(DecompSet* set, const char* text, const char* path);
int decomp_parse_qvec(DecompSet* set, const char* text, const char* path, int values);
int decomp_parse_qnf(DecompSet* set, const char* text, const char* path);
// Parses a descriptor text into the record: 1 or 0.
int decomp_parse_descriptor(const char* text, DecompDescriptor* out);
