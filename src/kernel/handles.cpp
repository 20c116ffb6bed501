/*
 * Keeps registered pointers in one growing vector and hands out slot numbers plus one, so that 0
 * can mean no handle.
 */
#include "kernel/handles.h"
#include <cstddef>
#include <vector>

namespace {
// Slot i holds handle i + 1; freed slots are null and reused first.
std::vector<void*>& slots() {
  static std::vector<void*> table;
  return table;
}
}  // namespace

int32_t handle_new(void* pointer) {
  if (pointer == nullptr) return 0;
  std::vector<void*>& table = slots();
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i] == nullptr) {
      table[i] = pointer;
      return static_cast<int32_t>(i + 1);
    }
  }
  if (table.size() >= 0x7FFFFFFE) return 0;
  table.push_back(pointer);
  return static_cast<int32_t>(table.size());
}

void* handle_get(int32_t handle) {
  const std::vector<void*>& table = slots();
  // With three slots, handle 3 reads slot 2 and handle 4 gives null.
  if (handle < 1 || static_cast<size_t>(handle) > table.size()) return nullptr;
  return table[handle - 1];
}

void handle_free(int32_t handle) {
  std::vector<void*>& table = slots();
  if (handle < 1 || static_cast<size_t>(handle) > table.size()) return;
  // The slot is emptied, not erased, so higher handles keep their numbers; the object pointed to
  // is left alone.
  table[handle - 1] = nullptr;
}
