// The process-wide handle table: a record that keeps an open stream or file
// in a 32-bit field stores a small index into this table, never a pointer.
#pragma once
#include <cstdint>

// Registers a non-null pointer and returns its handle (1 or more), 0 when
// the pointer is null or memory is short.
int32_t handle_new(void* pointer);
// The pointer of a handle, null for 0 or an unknown handle.
void* handle_get(int32_t handle);
// Forgets a handle (its slot may be reused); unknown handles are ignored.
void handle_free(int32_t handle);
