// The process's table of object handles, shared by objects.cpp and
// mapping.cpp. Internal to the platform layer.
#pragma once
#include <memory>

#include "platform/base.h"

namespace plat::detail {

enum class Kind { mutex, event, thread, process, mapping };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  const Kind kind;
};

// Enters an object and answers its handle, 0 when all slots are taken.
HANDLE table_add(std::shared_ptr<Object> object);
// The object of a handle of this process, null when unknown.
std::shared_ptr<Object> table_get(HANDLE h);
// Removes a handle; false when unknown.
bool table_remove(HANDLE h);

// Handles and window handles carry the owning process id above 10 bits.
constexpr unsigned slot_bits = 10;
constexpr unsigned slot_count = 1u << slot_bits;
inline DWORD owner_pid(uint32_t h) { return h >> slot_bits; }

}  // namespace plat::detail
