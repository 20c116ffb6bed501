// Binary code trees of the transform-coded voices: built from (value,
// length) code tables, decoded one bit entry at a time. The code tables come
// from the Huffman text files of a decompression set (tds_decomp).
#pragma once
#include <cstdint>
#include <vector>

// Whitespace-separated tokens of a bounded text (blanks, tabs, carriage
// returns, newlines); a number must make up its whole token.
struct TextTokens {
  const char* p;
  const char* end;
  // Next token, at most `room` - 1 bytes, into word: its length, 0 at the end
  // of the text, -1 when it is too long.
  int word(char* out, int room);
  bool number(double* out);
  bool integer(int64_t* out);  // a number truncated toward zero
};

// A node: count 0 is an inner node with children one/zero (-1 none); a
// leaf holds `count` symbols from `first` in the tree's symbol list.
struct HuffNode {
  int16_t count;
  int32_t first;
  int32_t one, zero;
};

// One code tree. An empty tree (no nodes) decodes nothing. `table` maps a
// decoded position to a symbol (RMS trees only; empty otherwise).
struct HuffTree {
  std::vector<HuffNode> nodes;          // nodes[0] is the root
  std::vector<int32_t> leaf_symbols;
  std::vector<int32_t> table;
};

// Writes the `length` bits of `value` into bits[0..length), most significant
// first. 1, or 0 after a message on stderr when length exceeds room.
int CnvCod(int8_t* bits, int room, int length, int64_t value);
// Builds the subtree of `node` from the symbols (rows of the code matrix,
// `width` entries each: bits, then -1, then -2) by the entry at `depth`.
// 1, or 0 after a message on stderr (a malformed code table).
int Mat2Arbre(HuffTree* tree, int32_t node, const int8_t* matrix, int width, const std::vector<int32_t>& symbols,
              int depth);
// Builds a tree over n codes (symbol i has code i): 1, or 0 (tree left empty).
int huffman_build(HuffTree* tree, const int64_t* values, const int32_t* lengths, int n);
// Decodes one symbol from bits[*position..limit): the leaf's first symbol,
// or -1 when the limit is reached first (or the tree is empty).
int huffman_decode(const HuffTree& tree, const int16_t* bits, int* position, int limit);

// Parses a Huffman MLT text (tree count, then per tree: d, d values, d
// lengths) of `size` bytes. 1, or 0 (truncated text or a tree that fails).
int huffman_parse_mlt(const char* text, int64_t size, std::vector<HuffTree>* trees);
// Parses a Huffman RMS text (tree count, then per tree: g, g values, g
// lengths, g symbols). Unused entries (length 0) are left out of the tree;
// the symbols of the others keep their order in the tree's table.
int huffman_parse_rms(const char* text, int64_t size, std::vector<HuffTree>* trees);
