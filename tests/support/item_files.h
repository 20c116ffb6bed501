// Helpers for tests of item streams: binary item files built directly from
// items (any payload type, either byte order), hex fixtures, task contexts,
// and capture of the messages the kernel writes.
#pragma once
#include <string>
#include <vector>
#include "kernel/item.h"
#include "kernel/module.h"

namespace testsup {
// One item of a test file: an inline value, or a payload of bytes.
struct FileItem {
  uint16_t type;
  uint32_t value;
  std::string payload;  // non-empty: a payload item
};
// The bytes of a binary item file: the byte-order mark, then the items.
std::string item_file(const std::vector<FileItem>& items, bool big_endian = false);
// The payload of a two-segment phoneme item: "a " at pitch 120, segments
// (40, +5) and (60, -10).
std::string pho_payload();
// Bytes from a hex fixture: pairs of hex digits, blanks ignored, '#' to the
// end of a line is a comment.
std::string hex_bytes(const std::string& text);
// A closed task of the IN set with the given input and output methods.
SycTask closed_task(int in_method, int out_method);

// Routes the kernel's messages to a file for the life of the object.
class MessageCapture {
 public:
  MessageCapture();
  ~MessageCapture();
  // Everything written so far.
  std::string text() const;

 private:
  std::string path_;
};
}  // namespace testsup
