// Damage to a saved static data base aimed at its descriptors and at the
// tables they name, shared by the descriptor fuzz target and the regular
// test that replays its seeds.
//
// An input is a list of changes, each 8 bytes and a zero-terminated name:
//   selector (u8), kind (u8), argument (u16 LE), value (u32 LE), name.
// The change goes to the first descriptor (segment 0's chain, then segment
// 1's) whose path ends with the name; when the name is empty or matches none,
// to descriptor number selector modulo their count. Kinds (modulo 10):
//   0 path byte [argument from the end] = value  5 table word [argument] = value
//   1 access = value                        6 table byte [argument] = value
//   2 state = value                         7 table word [argument] += value
//   3 data += value                         8 header word [argument % 4] = value
//   4 next += value                         9 cut the file at table word [argument]
// Table words and bytes count from the descriptor's data in its segment;
// nothing is written outside the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace testsup {
// The base bytes after the input's changes, without the base's table checks
// (as a base saved before them), so that the damage reaches the readers' own
// checks instead of the checksums.
std::string damage_base(const std::string& base, const uint8_t* input, size_t size);
// The base without the table checks after its signature: a base as saved
// before them, which loads with the readers' checks only.
std::string base_without_checks(const std::string& base);
}  // namespace testsup
