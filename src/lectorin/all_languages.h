// TLAnguage: the name of a language id, from a fixed table of 145 rows.
#pragma once
#include <cstdint>
#include <string>

namespace lectorin {

class TLAnguage {
 public:
  // Number of rows of the table.
  static constexpr int kRows = 145;
  // The id and name of row i (0..kRows-1).
  static uint16_t RowId(int i);
  static const char* RowName(int i);

  // The first row of id (Exact true); else the first row of id & 0x3FF, the
  // primary language alone (Exact false); else Index -1.
  void Lookup(uint16_t id);
  // The name of row Index; empty when Index is not a row.
  std::string GetName() const;

  int Index = -1;
  bool Exact = false;
};

}  // namespace lectorin
