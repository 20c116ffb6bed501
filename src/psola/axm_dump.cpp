// Listing of an access table block.
#include "psola/axm_dump.h"

#include <string>

namespace {

// Walks the trees through axm_view and adds up bytes and units as nodes are printed, so after a
// bad node the totals cover just the part listed before it.
struct Dump {
  FILE* out;
  const AxmBlock& t;
  const SycPhoneSet* set;
  int64_t bytes = 0;
  int units = 0;

  // Without a set, or for a phone at or past its count, the number itself is printed. A code
  // padded with a space loses the padding: "a " gives "a".
  std::string code(int p) const {
    if (!set || p >= set->count) return std::to_string(p);
    std::string c(set->code[p], 2);
    return c[1] == ' ' ? c.substr(0, 1) : c;
  }

  // The node at o, its children and its following siblings.
  bool node(int32_t o, int length) {
    // Starting last at -1 lets phone 0 come first. The strict ascent ends a looping sibling chain
    // after at most 256 nodes.
    for (int last = -1; o;) {
      AxmView v;
      if (!axm_view(t, o, &v) || v.length != length || v.phones[length - 1] <= last) {
        std::fprintf(out, "%*sbad node @%d\n", 2 * (length - 1), "", o);
        return false;
      }
      last = v.phones[length - 1];
      std::string phones;
      for (int k = 0; k < length; ++k) phones += (k ? " " : "") + code(v.phones[k]);
      std::fprintf(out, "%*s%s @%d child %d sibling %d", 2 * (length - 1), "", phones.c_str(), o, v.child,
                   v.sibling);
      bytes += axm_node_size(length);
      if (v.records) {
        ++units;
        bytes += axm_record_size(length, t.compression);
        if (t.compression) {
          std::fprintf(out, " part %d base %d deltas", v.record.part, v.record.base);
          for (int d = 0; d < length - 1; ++d) std::fprintf(out, " %d", v.record.deltas[d]);
        } else {
          std::fprintf(out, " part %d index %d", v.record.part, v.record.base);
        }
      }
      std::fprintf(out, "\n");
      // The length test comes before the recursion, so the depth stays bounded by UAC_MAX_PHONES.
      if (v.child && (length >= UAC_MAX_PHONES || !node(v.child, length + 1))) return false;
      o = v.sibling;
    }
    return true;
  }
};

}  // namespace

int axm_dump(FILE* out, const AxmBlock& t, const SycPhoneSet* set) {
  Dump d{out, t, set};
  // The entry table counts too: 40 phones take 4 x 40 x 40 = 6400 bytes before the first node.
  d.bytes = 4 * int64_t(t.n) * t.n;
  bool ok = t.base != nullptr;
  for (int i = 0; ok && i < t.n; ++i)
    for (int j = 0; ok && j < t.n; ++j) {
      int32_t o = axm_entry(t, i, j);
      if (o) ok = d.node(o, 2);
    }
  std::fprintf(out, "%d units, block %lld bytes\n", d.units, static_cast<long long>(d.bytes));
  return ok ? 1 : 0;
}
