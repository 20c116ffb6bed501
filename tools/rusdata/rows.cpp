// Stress rows fitted to the stress masks of the entries that use them.
#include <cstddef>

#include "rusdata.h"

namespace rusdata {

namespace {

// Mismatches of a mask with a row, over the mask's known columns.
int mismatches(const std::string& mask, const std::string& row) {
  int n = 0;
  for (size_t c = 0; c < mask.size() && c < row.size(); c++)
    if (mask[c] != '?' && mask[c] != row[c]) n++;
  return n;
}

}  // namespace

int nearest_row(const MaskUse& use, const std::vector<std::string>& rows) {
  int best = -1, best_cost = 1 << 30;
  for (int strict = 1; strict >= 0 && best < 0; strict--)
    for (size_t i = 0; i < rows.size(); i++) {
      if (strict && !use.allowed[i]) continue;
      int cost = mismatches(use.mask, rows[i]);
      if (cost < best_cost) {
        best_cost = cost;
        best = static_cast<int>(i);
      }
    }
  return best;
}

int fit_rows(const std::vector<MaskUse>& uses, std::vector<std::string>* rows, const std::vector<char>& pinned,
             int rounds) {
  int changed_total = 0;
  for (int round = 0; round < rounds; round++) {
    // Votes per row and column: weight of '+' and of '-' among its users.
    std::vector<std::vector<double>> plus(rows->size()), minus(rows->size());
    for (size_t i = 0; i < rows->size(); i++) {
      plus[i].assign((*rows)[i].size(), 0);
      minus[i].assign((*rows)[i].size(), 0);
    }
    for (const MaskUse& u : uses) {
      int r = nearest_row(u, *rows);
      if (r < 0) continue;
      for (size_t c = 0; c < u.mask.size() && c < plus[r].size(); c++) {
        if (u.mask[c] == '+') plus[r][c] += u.weight;
        if (u.mask[c] == '-') minus[r][c] += u.weight;
      }
    }
    int changed = 0;
    for (size_t i = 0; i < rows->size(); i++) {
      if (pinned[i]) continue;
      std::string& row = (*rows)[i];
      for (size_t c = 0; c < row.size(); c++) {
        char want = plus[i][c] > minus[i][c] ? '+' : minus[i][c] > plus[i][c] ? '-' : row[c];
        if (want != row[c]) {
          row[c] = want;
          changed++;
        }
      }
    }
    changed_total += changed;
    if (!changed) break;
  }
  return changed_total;
}

}  // namespace rusdata
