// Stress rows fitted to the stress masks of the entries that use them.
#include <algorithm>
#include <cstddef>
#include <map>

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

namespace {

// Total weight of the mismatches of the masks with the rows that serve them.
double total_cost(const std::vector<MaskUse>& uses, const std::vector<std::string>& rows) {
  double cost = 0;
  for (const MaskUse& u : uses) {
    int r = nearest_row(u, rows);
    if (r >= 0) cost += u.weight * mismatches(u.mask, rows[r]);
  }
  return cost;
}

// The uses with equal masks and allowed rows as one, their weights added.
std::vector<MaskUse> grouped(const std::vector<MaskUse>& uses) {
  std::map<std::pair<std::string, std::vector<char>>, double> sums;
  for (const MaskUse& u : uses) sums[{u.mask, u.allowed}] += u.weight;
  std::vector<MaskUse> out;
  for (auto& [key, w] : sums) {
    MaskUse u;
    u.mask = key.first;
    u.allowed = key.second;
    u.weight = w;
    out.push_back(u);
  }
  return out;
}

// Each mask to its nearest row, each column of a row that is not pinned to
// the weightier mark of its users; until nothing changes (at most rounds
// times). Returns the columns changed.
int fit_columns(const std::vector<MaskUse>& uses, std::vector<std::string>* rows, const std::vector<char>& pinned,
                int rounds) {
  int changed_total = 0;
  for (int round = 0; round < rounds; round++) {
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

}  // namespace

int fit_rows(const std::vector<MaskUse>& uses_in, std::vector<std::string>* rows, const std::vector<char>& pinned,
             int rounds) {
  std::vector<MaskUse> uses = grouped(uses_in);
  int changed_total = 0;
  for (int swap = 0; swap < rounds; swap++) {
    changed_total += fit_columns(uses, rows, pinned, rounds);
    // A row that is not pinned gives way to the mask ('?' read as '+') that
    // saves most, among the worst served masks.
    double best = total_cost(uses, *rows);
    std::vector<std::pair<double, size_t>> served;
    for (size_t i = 0; i < uses.size(); i++) {
      int r = nearest_row(uses[i], *rows);
      if (r >= 0) served.push_back({-uses[i].weight * mismatches(uses[i].mask, (*rows)[r]), i});
    }
    std::sort(served.begin(), served.end());
    // Mismatches of every mask with every row; a trial changes one row.
    std::vector<std::vector<int>> mis(uses.size(), std::vector<int>(rows->size()));
    for (size_t u = 0; u < uses.size(); u++)
      for (size_t i = 0; i < rows->size(); i++) mis[u][i] = mismatches(uses[u].mask, (*rows)[i]);
    auto cost_with = [&](size_t row, const std::string& mask) {
      double cost = 0;
      for (size_t u = 0; u < uses.size(); u++) {
        int trial = mismatches(uses[u].mask, mask);
        int best_cost = 1 << 30;
        for (int strict = 1; strict >= 0 && best_cost == 1 << 30; strict--)
          for (size_t i = 0; i < rows->size(); i++) {
            if (strict && !uses[u].allowed[i]) continue;
            best_cost = std::min(best_cost, i == row ? trial : mis[u][i]);
          }
        if (best_cost != 1 << 30) cost += uses[u].weight * best_cost;
      }
      return cost;
    };
    size_t best_row = 0;
    std::string best_mask;
    for (size_t k = 0; k < served.size() && k < 40 && served[k].first < 0; k++) {
      std::string mask = uses[served[k].second].mask;
      for (char& c : mask)
        if (c == '?') c = '+';
      for (size_t i = 0; i < rows->size(); i++) {
        if (pinned[i]) continue;
        double cost = cost_with(i, mask);
        if (cost < best - 1e-9) {
          best = cost;
          best_row = i;
          best_mask = mask;
        }
      }
    }
    if (best_mask.empty()) break;
    (*rows)[best_row] = best_mask;
    changed_total++;
  }
  return changed_total + fit_columns(uses, rows, pinned, rounds);
}

}  // namespace rusdata
