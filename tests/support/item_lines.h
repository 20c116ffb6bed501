// The plain item stream a chain writes, checked line by line: every line an
// item line (or the next line of a text holding line ends), rppr's tokens
// property lists, and one end of stream, as the last line.
#pragma once
#include <string>

namespace testsup {
// The end-of-stream line of a plain item file.
extern const char* const kEndOfStream;
// The empty string when out is such a stream, else what is wrong.
std::string item_lines_fault(const std::string& out);
// "{name=value:...}" with ':', '=' and '\' of a value escaped by '\'.
bool property_list(const std::string& s);
}  // namespace testsup
