/*
 * Checks a chain's plain item output as text. The end of the stream is tested first, which also
 * ensures that each later line has a line end to cut at. Lines are then matched against the
 * kernel's item type names, and the first fault found is returned.
 */
#include "item_lines.h"
#include <set>
#include "kernel/item.h"

namespace testsup {

const char* const kEndOfStream = "SYC_FIN          STREAM \n";

std::string item_lines_fault(const std::string& out) {
  const std::string end = kEndOfStream;
  if (out.size() < end.size() || out.compare(out.size() - end.size(), end.size(), end) != 0)
    return "the output does not end with the end of the stream";
  static const std::set<std::string> names = [] {
    std::set<std::string> s;
    for (unsigned t = 0; t < 65536; ++t)
      if (std::string n = item_type_name(t); n.rfind("SYC_?_", 0) != 0) s.insert(n);
    return s;
  }();
  std::string previous;
  size_t at = 0;
  for (int number = 1; at < out.size(); ++number) {
    const size_t cut = out.find('\n', at);
    const std::string line = out.substr(at, cut - at);
    at = cut + 1;
    const std::string name = line.substr(0, line.find(' '));
    // The value starts at column 17 or later; a line blank after its name passes too, since npos
    // is above 17.
    const bool item = line.size() > 16 && names.count(name) && line.find_first_not_of(' ', name.size()) >= 17;
    if (!item) {
      // Texts may hold line ends.
      if (previous == "SYC_TXT" || previous == "SYC_EXCEPT" || previous == "SYC_NOTIF") continue;
      return "line " + std::to_string(number) + " is no item: " + line;
    }
    // Skipped text lines leave previous alone, so one text may run over several lines.
    previous = name;
    if (name == "SYC_FIN" && at != out.size()) return "line " + std::to_string(number) + " ends the stream early";
    if (name == "SYC_RUS_HLP" && !property_list(line.substr(17)))
      return "line " + std::to_string(number) + " is no property list: " + line;
  }
  return "";
}

// Takes one entry a turn: {a=b:} passes, {a=b} fails for want of the colon, {} passes with no
// entry.
bool property_list(const std::string& s) {
  if (s.size() < 2 || s.front() != '{' || s.back() != '}') return false;
  size_t i = 1;
  while (i < s.size() - 1) {
    const size_t name = i;
    while (i < s.size() - 1 && s[i] >= 'a' && s[i] <= 'z') ++i;
    if (i == name || s[i] != '=') return false;
    for (++i; i < s.size() - 1 && s[i] != ':'; ++i)
      if (s[i] == '\\') ++i;
      else if (s[i] == '=') return false;
    if (i >= s.size() - 1) return false;
    ++i;
  }
  return true;
}

}  // namespace testsup
