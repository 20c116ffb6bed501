/*
 * Drives one task from both ends: items put on `up` become its input, and what it puts out is
 * drained from `down` into strings a test can compare. Nothing here runs the task, so a test calls
 * its process step between send and received. A ring failure is thrown as a runtime_error.
 */
#include "task_chain.h"
#include <stdexcept>
#include "item_files.h"
#include "kernel/item_stream.h"

namespace testsup {

TaskChain::TaskChain() {
  if (ring_chain_open(this, "test", nullptr) != 1) throw std::runtime_error("rings could not be opened");
}

TaskChain::~TaskChain() { ring_chain_close(this); }

void TaskChain::send(uint16_t type, uint32_t value) {
  SycItem item = item_inline(type, value);
  if (SycPut(&up, &item) < 0) throw std::runtime_error("put failed");
}

void TaskChain::send(uint16_t type, const std::string& bytes) {
  // The length field is a signed 16-bit number, so bytes may hold at most 32767 characters.
  SycItem item{type, static_cast<int16_t>(bytes.size()), reinterpret_cast<uintptr_t>(bytes.data())};
  if (SycPut(&up, &item) < 0) throw std::runtime_error("put failed");
}

void TaskChain::text(const std::string& bytes) { send(SYC_TXT, bytes); }

std::vector<std::string> TaskChain::received() {
  std::vector<std::string> out;
  for (SycItem it = SycGet(&down); it.type != SYC_NULL; it = SycGet(&down)) {
    // Length 0 marks an inline item, whose value is in the item itself; otherwise the payload
    // still has to be read from the ring.
    if (it.length == 0) {
      out.push_back(std::string(item_name(it)) + "=" + std::to_string(item_value(it)));
      continue;
    }
    std::string bytes(item_bytes(it), '\0');
    if (SycRead(&down, bytes.data(), static_cast<int>(bytes.size())) !=
        static_cast<int>(bytes.size()))
      throw std::runtime_error("payload could not be read");
    if (it.type == SYC_PTM_WORD) out.push_back(bytes);
    else if (it.type == SYC_PTM_SEPR && bytes == " ") out.push_back("_");
    else out.push_back(std::string(item_name(it)) + "[" + bytes + "]");
  }
  return out;
}

}  // namespace testsup
