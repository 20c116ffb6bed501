/*
 * Turns code tables given as text into binary trees and walks them over bit entries. The parser
 * reads numbers token by token, huffman_build spreads each code over one row of a matrix, and
 * Mat2Arbre splits the rows column by column into nodes. Decoding needs just the finished tree and
 * the caller's position, which moves on by one for each bit taken, so successive calls read
 * successive symbols.
 */
#include "psola/tds_huffman.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {
constexpr char kSource[] = "HUFFMAN_DEC";
constexpr int kMaxLength = 62;  // longest code a row of the matrix holds

// Nodes are linked by index, because push_back may move the vector and invalidate references into
// it.
int32_t add_node(HuffTree* tree) {
  tree->nodes.push_back(HuffNode{0, 0, -1, -1});
  return int32_t(tree->nodes.size() - 1);
}
}  // namespace

// strchr also finds the terminator of its set, so a zero byte is tested first; it ends the text
// for good, since p stays on it.
int TextTokens::word(char* out, int room) {
  while (p < end && *p != '\0' && std::strchr(" \t\r\n", *p) != nullptr) ++p;
  const char* start = p;
  while (p < end && *p != '\0' && std::strchr(" \t\r\n", *p) == nullptr) ++p;
  const int64_t n = p - start;
  if (n >= room) return -1;
  std::memcpy(out, start, size_t(n));
  out[n] = '\0';
  return int(n);
}

bool TextTokens::number(double* out) {
  char w[64];
  if (word(w, sizeof w) <= 0) return false;
  char* stop = nullptr;
  const double v = std::strtod(w, &stop);
  if (*stop != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool TextTokens::integer(int64_t* out) {
  double v;
  // Both bounds lie below 2^53, so whole numbers in the range are exact in a double and the cast
  // cannot overflow; -2.7 gives -2.
  if (!number(&v) || v < -9.0e15 || v > 9.0e15) return false;
  *out = int64_t(v);
  return true;
}

int CnvCod(int8_t* bits, int room, int length, int64_t value) {
  if (length > room || length < 0) {
    std::fprintf(stderr, "CnvCod: Depassement memoire, ligne %d, fichier %s\n", __LINE__, kSource);
    return 0;
  }
  // p is the weight of the current bit: value 5 in length 3 meets 4, 2, 1 and gives 1, 0, 1.
  int64_t p = length > 0 ? int64_t(1) << (length - 1) : 0;
  for (int i = 0; i < length; ++i, p >>= 1) {
    if (value >= p) {
      bits[i] = 1;
      value -= p;
    } else {
      bits[i] = 0;
    }
  }
  return 1;
}

// Codes 0, 10, 11 (symbols 0, 1, 2) split at the root into ones {1, 2} and zeros {0}; the ones
// split again at depth 1. The one side is built first, so leaf_symbols becomes 2, 1, 0.
int Mat2Arbre(HuffTree* tree, int32_t node, const int8_t* matrix, int width, const std::vector<int32_t>& symbols,
              int depth) {
  std::vector<int32_t> ones, zeros, ended;
  for (const int32_t s : symbols) {
    const int8_t e = depth < width ? matrix[size_t(s) * size_t(width) + size_t(depth)] : -1;
    (e == 1 ? ones : e == 0 ? zeros : ended).push_back(s);
  }
  if (!ones.empty() && !zeros.empty()) {
    const int32_t one = add_node(tree);
    const int32_t zero = add_node(tree);
    tree->nodes[size_t(node)].one = one;
    tree->nodes[size_t(node)].zero = zero;
    return Mat2Arbre(tree, one, matrix, width, ones, depth + 1) &&
           Mat2Arbre(tree, zero, matrix, width, zeros, depth + 1);
  }
  // Identical codes share a leaf, whose size must fit the 16-bit count. A node with a single
  // branch is refused, as is an empty symbol list.
  if (ones.empty() && zeros.empty() && !ended.empty() && ended.size() <= 32767) {
    HuffNode& leaf = tree->nodes[size_t(node)];
    leaf.count = int16_t(ended.size());
    leaf.first = int32_t(tree->leaf_symbols.size());
    tree->leaf_symbols.insert(tree->leaf_symbols.end(), ended.begin(), ended.end());
    return 1;
  }
  std::fprintf(stderr, "Pb traitement (%d), ligne %d, fichier %s\n", depth, __LINE__, kSource);
  return 0;
}

int huffman_build(HuffTree* tree, const int64_t* values, const int32_t* lengths, int n) {
  tree->nodes.clear();
  tree->leaf_symbols.clear();
  int maxlen = 0;
  for (int i = 0; i < n; ++i) maxlen = lengths[i] > maxlen ? lengths[i] : maxlen;
  if (maxlen > kMaxLength) maxlen = kMaxLength + 1;  // CnvCod refuses the long row below
  // One more column than the longest code leaves room for the -1 that ends it.
  const int width = maxlen + 1;
  std::vector<int8_t> matrix(size_t(n) * size_t(width), -2);
  std::vector<int32_t> symbols(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    int8_t* row = matrix.data() + size_t(i) * size_t(width);
    if (!CnvCod(row, kMaxLength < maxlen ? kMaxLength : maxlen, lengths[i], values[i])) {
      tree->nodes.clear();
      return 0;
    }
    row[lengths[i]] = -1;
    symbols[size_t(i)] = i;
  }
  // The root must be node 0, where decoding starts.
  add_node(tree);
  if (!Mat2Arbre(tree, 0, matrix.data(), width, symbols, 0)) {
    tree->nodes.clear();
    tree->leaf_symbols.clear();
    return 0;
  }
  return 1;
}

int huffman_decode(const HuffTree& tree, const int16_t* bits, int* position, int limit) {
  if (tree.nodes.empty()) return -1;
  const HuffNode* node = &tree.nodes[0];
  while (node->count == 0) {
    if (*position >= limit) return -1;
    // An entry other than 1 counts as a zero bit.
    const int32_t next = bits[(*position)++] == 1 ? node->one : node->zero;
    if (next < 0) return -1;
    node = &tree.nodes[size_t(next)];
  }
  return tree.leaf_symbols[size_t(node->first)];
}

namespace {
// Tree count, then per tree: n, n values, n lengths (and with `symbols`, n
// symbols, with the entries of length 0 left out of the tree).
int parse_trees(const char* text, int64_t size, std::vector<HuffTree>* trees, bool symbols) {
  TextTokens t{text, text + size};
  int64_t count;
  trees->clear();
  if (!t.integer(&count) || count < 0 || count > 4096) return 0;
  trees->resize(size_t(count));
  for (HuffTree& tree : *trees) {
    int64_t n;
    if (!t.integer(&n)) return 0;
    // The empty tree keeps its place, so later trees keep their index.
    if (n < 1) continue;
    if (n > 1 << 20) return 0;
    std::vector<int64_t> values(static_cast<size_t>(n)), given(symbols ? static_cast<size_t>(n) : 0);
    std::vector<int32_t> lengths(static_cast<size_t>(n));
    for (auto& v : values)
      if (!t.integer(&v)) return 0;
    for (auto& l : lengths) {
      int64_t v;
      if (!t.integer(&v) || v < 0 || v > kMaxLength + 1) return 0;
      l = int32_t(v);
    }
    for (auto& s : given)
      if (!t.integer(&s) || s < INT32_MIN || s > INT32_MAX) return 0;
    if (symbols) {
      // Unused symbols carry length 0; a used code may well be all zeros.
      size_t kept = 0;
      for (size_t i = 0; i < size_t(n); ++i) {
        if (lengths[i] == 0) continue;
        // kept never passes i, so packing in place overwrites no unread entry. Lengths 2, 0, 2
        // leave positions 0 and 1, and table[1] holds the third symbol.
        values[kept] = values[i];
        lengths[kept++] = lengths[i];
        tree.table.push_back(int32_t(given[i]));
      }
      n = int64_t(kept);
    }
    // A failure leaves the earlier trees in the list, so callers must check the result.
    if (!huffman_build(&tree, values.data(), lengths.data(), int(n))) return 0;
  }
  return 1;
}
}  // namespace

int huffman_parse_mlt(const char* text, int64_t size, std::vector<HuffTree>* trees) {
  return parse_trees(text, size, trees, false);
}

int huffman_parse_rms(const char* text, int64_t size, std::vector<HuffTree>* trees) {
  return parse_trees(text, size, trees, true);
}
