#include "task_chain.h"
#include <stdexcept>
#include "item_files.h"
#include "kernel/item_stream.h"

namespace testsup {

TaskChain::TaskChain() {
  up = closed_task(SYC_ITF_NULL, SYC_ITF_BUFT);
  task = closed_task(SYC_ITF_BUFT, SYC_ITF_BUFT);
  down = closed_task(SYC_ITF_BUFT, SYC_ITF_NULL);
  up.set = task.set = down.set = SYC_SET_SYN;
  up.index = 0;
  task.index = 1;
  down.index = 2;
  if (SykOpenIn(&task, nullptr) != 1 || SykOpenIn(&down, nullptr) != 1)
    throw std::runtime_error("rings could not be opened");
  up.out_handle = task.in_handle;
  up.out_state = 0;
  task.out_handle = down.in_handle;
  task.out_state = 0;
  up.next_task = &task;
  task.next_task = &down;
}

TaskChain::~TaskChain() {
  SykCloseIn(&task);
  SykCloseIn(&down);
}

void TaskChain::send(uint16_t type, uint32_t value) {
  SycItem item = item_inline(type, value);
  if (SycPut(&up, &item) < 0) throw std::runtime_error("put failed");
}

void TaskChain::send(uint16_t type, const std::string& bytes) {
  SycItem item{type, static_cast<int16_t>(bytes.size()), reinterpret_cast<uintptr_t>(bytes.data())};
  if (SycPut(&up, &item) < 0) throw std::runtime_error("put failed");
}

void TaskChain::text(const std::string& bytes) { send(SYC_TXT, bytes); }

std::vector<std::string> TaskChain::received() {
  std::vector<std::string> out;
  for (SycItem it = SycGet(&down); it.type != SYC_NULL; it = SycGet(&down)) {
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
